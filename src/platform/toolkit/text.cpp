/*
 * Shows a string through a TextField and keeps the size of the object and of the field in
 * agreement. The field holds the format, auto-size mode, width limit and markup, so setters pass
 * their value on and then call UpdateSize to measure again. The raw string and the template
 * variables stay here, and the field receives the expanded text. Clicks come back the other way:
 * the field finds the link under the pointer and a ClickLink event goes out.
 */
#include "platform/toolkit/text.h"

#include "platform/toolkit/stage.h"

namespace gui {

Text::Text() { _touchable = false; }

void Text::CreateDisplayObject() {
  _textField = std::make_shared<TextField>();
  set_displayObject(_textField);
}

void Text::OnCreated() {
  if (_textField) {
    TextFormat f = _textField->textFormat();
    f.size = 12;
    f.color = Color::Black();
    _textField->set_textFormat(f);
    _textField->set_autoSize(AutoSize::Both);
  }
  UpdateSize();
}

void Text::set_text(const std::string& text) {
  _text = text;
  SetTextFieldText();
  UpdateSize();
}

// Expansion runs as soon as a variable map exists, even an empty one. Without a map, braces in the
// text reach the field unchanged.
void Text::SetTextFieldText() {
  if (_textField) _textField->set_text(_templateVars ? ParseTemplate(_text) : _text);
}

TextFormat Text::textFormat() const { return _textField ? _textField->textFormat() : TextFormat{}; }

void Text::set_textFormat(const TextFormat& format) {
  if (!_textField) return;
  _textField->set_textFormat(format);
  UpdateSize();
}

Color Text::color() const { return textFormat().color; }

void Text::set_color(Color c) {
  TextFormat f = textFormat();
  // An unchanged colour skips setting the format and measuring again.
  if (f.color == c) return;
  f.color = c;
  set_textFormat(f);
}

AutoSize Text::autoSize() const { return _textField ? _textField->autoSize() : AutoSize::None; }

void Text::set_autoSize(AutoSize mode) {
  if (!_textField) return;
  _textField->set_autoSize(mode);
  UpdateSize();
}

float Text::maxWidth() const { return _textField ? _textField->maxWidth() : 0; }

void Text::set_maxWidth(float w) {
  if (!_textField) return;
  _textField->set_maxWidth(w);
  UpdateSize();
}

bool Text::singleLine() const { return _textField && _textField->singleLine(); }

void Text::set_singleLine(bool v) {
  if (!_textField) return;
  _textField->set_singleLine(v);
  UpdateSize();
}

HAlign Text::align() const { return textFormat().align; }
void Text::set_align(HAlign a) {
  TextFormat f = textFormat();
  f.align = a;
  set_textFormat(f);
}
VAlign Text::verticalAlign() const { return textFormat().verticalAlign; }
void Text::set_verticalAlign(VAlign a) {
  TextFormat f = textFormat();
  f.verticalAlign = a;
  set_textFormat(f);
}

// Stores the value without redrawing, so several variables can be set before one FlushVars. The
// first call creates the map and thereby turns expansion on.
void Text::SetVar(const std::string& name, const std::string& value) {
  if (!_templateVars) _templateVars.emplace();
  (*_templateVars)[name] = value;
}

void Text::FlushVars() {
  SetTextFieldText();
  UpdateSize();
}

void Text::set_templateVars(std::optional<std::map<std::string, std::string>> vars) {
  _templateVars = std::move(vars);
  FlushVars();
}

// Replaces {name} or {name=default}. With name set to Ann and n unset, "Hi {name}, {n=3} left"
// gives "Hi Ann, 3 left". An unknown name without a default becomes empty. Inserted values are not
// scanned again, so braces inside a value stay as they are.
std::string Text::ParseTemplate(const std::string& text) const {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t open = text.find('{', pos);
    if (open == std::string::npos) break;
    size_t close = text.find('}', open + 1);
    // An unclosed brace ends the scan, and the append after the loop copies the rest literally.
    if (close == std::string::npos) break;
    out.append(text, pos, open - pos);
    std::string body = text.substr(open + 1, close - open - 1);
    std::string name = body, def;
    // Only the first equals sign splits, so {a=b=c} has the default "b=c".
    if (size_t eq = body.find('='); eq != std::string::npos) {
      name = body.substr(0, eq);
      def = body.substr(eq + 1);
    }
    if (_templateVars) {
      auto it = _templateVars->find(name);
      out += it != _templateVars->end() ? it->second : def;
    } else {
      out.append(text, open, close - open + 1);
    }
    pos = close + 1;
  }
  out.append(text, pos, std::string::npos);
  return out;
}

TextMarkup Text::markup() const { return _textField ? _textField->markup() : TextMarkup::None; }

void Text::set_markup(TextMarkup markup) {
  if (!_textField) return;
  _textField->set_markup(markup);
  if (markup != TextMarkup::None) ListenForLinks();
  UpdateSize();
}

void Text::set_ubbEnabled(bool v) {
  // Switching UBB off must not cancel HTML markup that was chosen since, hence the check of the
  // current mode.
  if (v) set_markup(TextMarkup::Ubb);
  else if (markup() == TextMarkup::Ubb) set_markup(TextMarkup::None);
}

void Text::set_htmlEnabled(bool v) {
  if (v) set_markup(TextMarkup::Html);
  else if (markup() == TextMarkup::Html) set_markup(TextMarkup::None);
}

bool Text::emojiEnabled() const { return _textField && _textField->emojiEnabled(); }

void Text::set_emojiEnabled(bool v) {
  if (!_textField) return;
  _textField->set_emojiEnabled(v);
  if (v) ListenForLinks();
  UpdateSize();
}

std::vector<std::string> Text::linkTargets() {
  std::vector<std::string> out;
  if (const RichLayout* rich = _textField ? _textField->richLayout() : nullptr)
    for (const auto& l : rich->links) out.push_back(l.target);
  return out;
}

// Plain texts never listen: only a text that once enabled markup or emoji pays for the
// listener (and the host's own text classes, which never do, stay as they are).
void Text::ListenForLinks() {
  if (!_listensForLinks) {
    _listensForLinks = true;
    AddEventListener(
        Events::Click, [this](EventContext* c) { HandleLinkClick(c); },
        ListenerKey::Of(this, &Text::HandleLinkClick));
  }
  // The constructor turns touch off, and links need it on to be clicked. This runs on every call,
  // even when the listener is already there.
  set_touchable(true);
}

void Text::HandleLinkClick(EventContext* context) {
  const InputEvent* ev = context->inputEvent();
  if (!_textField || !ev || context->initiator() != this) return;
  // Input events carry screen pixels; the display list is in stage units.
  const float scale = Stage::Inst()->contentScale();
  // At scale 2, a click at pixel (300, 100) is stage point (150, 50), which is then converted to
  // the field's own space.
  const Vec2 local = _textField->GlobalToLocal({ev->x / scale, ev->y / scale});
  const RichLink* link = _textField->LinkAt(local);
  if (!link) return;
  // Copied before the event goes out, because a listener may change the text while the link still
  // points into the field's data.
  const std::string target = link->target;
  BubbleEvent(Events::ClickLink, target, ev);
}

void RichText::OnCreated() {
  Text::OnCreated();
  set_markup(TextMarkup::Html);
}

float Text::textWidth() { return _textField ? _textField->textWidth() : 0; }
float Text::textHeight() { return _textField ? _textField->textHeight() : 0; }

// SetSize can lead back here through HandleSizeChanged, and the flag stops that recursion.
void Text::UpdateSize() {
  if (_updatingSize) return;
  _updatingSize = true;
  AutoSize mode = autoSize();
  if (mode == AutoSize::Both) {
    SetSize(textWidth(), textHeight());
  } else {
    // The text field keeps the object's width (and its height, unless that follows the text):
    // it may still carry the size a previous auto-size mode gave it.
    if (_textField && (_textField->width() != _rawWidth ||
                       (mode != AutoSize::Height && _textField->height() != _rawHeight)))
      _textField->SetSize(_rawWidth, mode == AutoSize::Height ? _textField->height() : _rawHeight);
    // Measured only after the field has the object's width, since wrapping at that width decides
    // the height.
    if (mode == AutoSize::Height) SetSize(_rawWidth, textHeight());
  }
  _updatingSize = false;
}

void Text::HandleSizeChanged() {
  Object::HandleSizeChanged();
  // In Height mode a new width can wrap the text differently, so the height has to be worked out
  // again.
  if (!_updatingSize && autoSize() == AutoSize::Height) UpdateSize();
}

// Section 1 of a text child: the text, the format, the auto-size mode, the maximum width,
// single line. Format: font, size, colour, bold, italic, underline, outline, outline colour,
// line spacing, letter spacing, align, vertical align.
void Text::Setup_BeforeAdd(ByteBuffer& buffer, size_t beginPos) {
  Object::Setup_BeforeAdd(buffer, beginPos);
  if (!buffer.Seek(beginPos, 1)) return;
  std::string text = buffer.ReadString();
  // Starts from the current format, so whatever the buffer does not carry keeps its value.
  TextFormat f = textFormat();
  f.font = buffer.ReadString();
  f.size = buffer.ReadInt();
  f.color = buffer.ReadColor();
  f.bold = buffer.ReadBool();
  f.italic = buffer.ReadBool();
  f.underline = buffer.ReadBool();
  f.outline = buffer.ReadFloat();
  f.outlineColor = buffer.ReadColor();
  f.lineSpacing = buffer.ReadInt();
  f.letterSpacing = buffer.ReadInt();
  // The remainder keeps the byte within the range 0 to 2, so 5 becomes 2.
  f.align = static_cast<HAlign>(buffer.ReadByte() % 3);
  f.verticalAlign = static_cast<VAlign>(buffer.ReadByte() % 3);
  auto mode = static_cast<AutoSize>(buffer.ReadByte() % 4);
  float maxW = buffer.ReadFloat();
  bool single = buffer.ReadBool();
  // Everything was read into locals, so a failed read leaves the field and the text untouched.
  if (!buffer.ok()) return;
  if (_textField) {
    _textField->set_textFormat(f);
    _textField->set_autoSize(mode);
    _textField->set_maxWidth(maxW);
    _textField->set_singleLine(single);
  }
  // Comes last, so its single UpdateSize measures with the settings already applied directly to
  // the field.
  set_text(text);
}

}  // namespace gui
