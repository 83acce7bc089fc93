/*
 * Edits a text with keyboard, pointer and clipboard, and draws its selection and caret. The
 * listeners added in OnCreated act on _buffer, which holds the text, caret and selection in bytes;
 * after a change Edited copies the text back, refreshes the field and dispatches Changed. The
 * field may show a prompt or password characters instead of the text, so DisplayOffset and
 * TextOffset convert between the two sets of offsets. InputTextField works in display offsets,
 * with Spans tying the laid-out lines to them. The int positions of TextInput count characters.
 */
#include "platform/toolkit/text_input.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/window.h"
#include "platform/toolkit/stage.h"
#include "platform/toolkit/renderer.h"

namespace gui {
namespace {

// Stands in for the system clipboard while SDL's video part is not running or does not take the
// text.
std::string& LocalClipboard() {
  static std::string s;
  return s;
}

// Where each laid-out line starts in the text it was laid out from: lines are the text's
// paragraphs, wrapped, with the spaces at a wrap dropped.
struct LineSpan {
  size_t start = 0, length = 0;
};
// Example: "hello world\nabc" laid out as "hello", "world" and "abc" gives the starts 0, 6 and 12.
std::vector<LineSpan> Spans(const std::string& text, const std::vector<TextField::Line>& lines) {
  std::vector<LineSpan> spans;
  size_t p = 0;
  for (auto& line : lines) {
    // A line normally begins right at p; the search runs when it does not, and p stays put when
    // nothing is found.
    if (text.compare(p, line.text.size(), line.text) != 0) {
      size_t found = text.find(line.text, p);
      if (found != std::string::npos) p = found;
    }
    spans.push_back({p, line.text.size()});
    // Kept within the text, because compare() throws when p is past the end.
    p = std::min(text.size(), p + line.text.size());
    while (p < text.size() && text[p] == ' ') ++p;
    // One line break per line, so an empty paragraph gets a span of its own: in "a\n\nb" the
    // starts are 0, 2 and 3.
    if (p < text.size() && text[p] == '\n') ++p;
  }
  // CaretAt reads the first span without a check, so there has to be one.
  if (spans.empty()) spans.push_back({0, 0});
  return spans;
}

// Measures as the field's layout does, so caret positions agree with the line widths; 0 without a
// font.
float Measure(TTF_Font* font, const std::string& s) {
  int w = 0, h = 0;
  if (font && !s.empty()) TTF_SizeUTF8(font, s.c_str(), &w, &h);
  return static_cast<float>(w);
}

}  // namespace

// The input's display object: the text, with the selection behind it and the caret over it
// while the input has the focus.
class InputTextField : public TextField {
 public:
  explicit InputTextField(TextInput* owner) : _input(owner) {}
  void Draw(Painter& painter, const DrawState& s) override {
    bool focused = _input && _input->hasFocus();
    bool prompt = _input && _input->showingPrompt();
    // Filled before the text is drawn, so the glyphs stay on top of it.
    if (focused && !prompt && _input->_buffer.hasSelection()) {
      for (const Rect& r : SelectionRects()) painter.FillRect(s, r, Color{0.25f, 0.5f, 1.0f, 0.4f});
    }
    if (prompt) {
      // The prompt is dimmed through a copy of the draw state, so the caller's state stays as it
      // was.
      DrawState half = s;
      half.alpha *= 0.5f;
      TextField::Draw(painter, half);
    } else {
      TextField::Draw(painter, s);
    }
    // A focused input that is not editable shows its selection but no caret.
    if (focused && _input->editable) painter.FillRect(s, _input->CaretRectAt(_input->_buffer.caret()), textFormat().color);
  }

  // The text's top-left corner in the field (as TextField::Draw places it).
  Vec2 Origin() {
    float tw = std::floor(textWidth()), th = std::floor(textHeight());
    float x = 0, y = 0;
    const TextFormat& f = textFormat();
    if (autoSize() != AutoSize::Both) {
      if (f.align == HAlign::Center) x = (_width - tw) / 2;
      else if (f.align == HAlign::Right) x = _width - tw;
      if (f.verticalAlign == VAlign::Middle) y = (_height - th) / 2;
      else if (f.verticalAlign == VAlign::Bottom) y = _height - th;
    }
    return {x, y};
  }
  // Where a line's text starts inside the text's box.
  float LineX(const Line& line) {
    // The same sums as in TextField::RenderedText, so the caret starts where the glyphs do.
    const TextFormat& f = textFormat();
    float inner = textWidth() - 2 * GUTTER - 2 * f.outline;
    float lx = GUTTER + f.outline;
    if (f.align == HAlign::Center) lx += (inner - line.width) / 2;
    else if (f.align == HAlign::Right) lx += inner - line.width;
    return lx;
  }
  // Display offset -> caret rectangle.
  Rect CaretAt(size_t offset) {
    const auto& ls = lines();
    const std::string& t = text();
    auto spans = Spans(t, ls);
    TTF_Font* font = Fonts::Get(textFormat());
    // Takes the first line that ends at or after the offset. With "hello world" wrapped after
    // "hello", offset 5 is the end of the first line and 6 the start of the second.
    size_t i = 0;
    while (i + 1 < spans.size() && offset > spans[i].start + spans[i].length) ++i;
    Vec2 o = Origin();
    const TextFormat& f = textFormat();
    float lineHeight = font ? static_cast<float>(TTF_FontHeight(font)) : static_cast<float>(f.size);
    if (ls.empty()) return {o.x + GUTTER + f.outline, o.y + GUTTER + f.outline, 1, lineHeight};
    // Bytes between the line's start and the offset. Limiting both terms keeps the unsigned
    // difference from wrapping when the offset lies in spaces dropped before this line: for "hello
    // world" and offset 6 it is 6 - 6 = 0.
    size_t within = std::min(offset, spans[i].start + spans[i].length) - std::min(offset, spans[i].start);
    float x = LineX(ls[i]) + Measure(font, t.substr(spans[i].start, within));
    return {o.x + x, o.y + ls[i].y + f.outline, 1, ls[i].height};
  }
  // A point in the field -> the nearest display offset.
  size_t OffsetAt(float px, float py) {
    const auto& ls = lines();
    const std::string& t = text();
    if (ls.empty() || t.empty()) return 0;
    auto spans = Spans(t, ls);
    Vec2 o = Origin();
    // Ends on the last line whose top is at or above the point; a point above the text gives the
    // first line, one below it the last.
    size_t i = 0;
    while (i + 1 < ls.size() && py - o.y >= ls[i + 1].y) ++i;
    TTF_Font* font = Fonts::Get(textFormat());
    float x = px - o.x - LineX(ls[i]);
    size_t best = spans[i].start;
    float bestDist = std::abs(x);
    // Steps by whole characters, so the result is a character boundary. With edges at 0, 10 and 20
    // and x = 14 the distances are 14, 4 and 6, so the offset after the first character wins. On a
    // tie the earlier one stays.
    for (size_t k = spans[i].start; k < spans[i].start + spans[i].length;) {
      size_t n = EditBuffer::OffsetOf(t.substr(k), 1);
      k += n;
      float d = std::abs(x - Measure(font, t.substr(spans[i].start, k - spans[i].start)));
      if (d < bestDist) {
        bestDist = d;
        best = k;
      }
    }
    return best;
  }
  std::vector<Rect> SelectionRects() {
    std::vector<Rect> out;
    size_t s = _input->DisplayOffset(_input->_buffer.selectionStart());
    size_t e = _input->DisplayOffset(_input->_buffer.selectionEnd());
    auto spans = Spans(text(), lines());
    for (const auto& span : spans) {
      size_t a = std::max(s, span.start), b = std::min(e, span.start + span.length);
      // Skips lines outside the selection but keeps an empty line the selection runs across. With
      // "a\n\nb" fully selected the middle line has a = b = 2 and still gets a mark 4 pixels wide.
      if (a > b || (a == b && !(s <= span.start && e > span.start + span.length))) continue;
      Rect ra = CaretAt(a), rb = CaretAt(b);
      // Carets on different lines have no useful distance in x, so the mark falls back to 4
      // pixels.
      if (ra.y != rb.y) rb = {ra.x + 4, ra.y, 1, ra.height};
      out.push_back({ra.x, ra.y, std::max(rb.x - ra.x, 4.0f), ra.height});
    }
    return out;
  }

  // Not owned: the TextInput holds this field through _textField, so a shared pointer back would
  // keep both alive.
  TextInput* _input;
};

TextInput::TextInput() {
  _touchable = true;
  set_focusable(true);
}

void TextInput::CreateDisplayObject() {
  // PositionAt and CaretRectAt cast _textField to InputTextField without a check, so a subclass
  // that makes another field type has to replace them too.
  _textField = std::make_shared<InputTextField>(this);
  set_displayObject(_textField);
}

void TextInput::OnCreated() {
  Text::OnCreated();
  // One line unless asked (packages and set_multiline say otherwise).
  set_singleLine(true);
  _buffer.multiline = false;
  AddEventListener(Events::KeyDown, [this](EventContext* c) {
    if (const InputEvent* e = c->inputEvent(); e && hasFocus()) HandleKey(e->keyCode, e->ctrl, e->shift);
  });
  AddEventListener(Events::FocusIn, [this](EventContext*) {
    if (eng::Window::open()) SDL_StartTextInput();
    // Whether the prompt shows depends on the focus, so the field's text is refreshed here and
    // again on FocusOut.
    SetTextFieldText();
  });
  AddEventListener(Events::FocusOut, [this](EventContext*) {
    if (eng::Window::open()) SDL_StopTextInput();
    _selecting = false;
    SetTextFieldText();
  });
  AddEventListener(Events::TouchBegin, [this](EventContext* c) {
    const InputEvent* e = c->inputEvent();
    if (!e || !_displayObject || !Stage::exists()) return;
    Vec2 local = _displayObject->GlobalToLocal({e->x, e->y});
    int pos = PositionAt(local.x, local.y);
    size_t offset = EditBuffer::OffsetOf(_buffer.text(), static_cast<size_t>(pos));
    // With shift the old anchor stays and the selection grows to the click; without it both ends
    // land on the click.
    _buffer.SetSelection(e->shift ? _buffer.anchor() : offset, offset);
    _selecting = true;
    Stage::Inst()->CapturePointer(this);
  });
  AddEventListener(Events::TouchMove, [this](EventContext* c) {
    const InputEvent* e = c->inputEvent();
    if (!e || !_selecting || !_displayObject || !Stage::exists()) return;
    Vec2 local = _displayObject->GlobalToLocal({e->x, e->y});
    int pos = PositionAt(local.x, local.y);
    _buffer.SetSelection(_buffer.anchor(), EditBuffer::OffsetOf(_buffer.text(), static_cast<size_t>(pos)));
  });
  AddEventListener(Events::TouchEnd, [this](EventContext*) { _selecting = false; });
}

void TextInput::set_promptText(const std::string& text) {
  _promptText = text;
  SetTextFieldText();
  UpdateSize();
}

void TextInput::set_displayAsPassword(bool v) {
  if (v == _password) return;
  _password = v;
  SetTextFieldText();
  UpdateSize();
}

void TextInput::set_passwordChar(const std::string& c) {
  std::string one = c.substr(0, EditBuffer::OffsetOf(c, 1));
  // An empty character would make DisplayOffset map all offsets to 0, so "*" takes its place.
  _passwordChar = one.empty() ? "*" : one;
  SetTextFieldText();
  UpdateSize();
}

void TextInput::set_multiline(bool v) {
  _buffer.multiline = v;
  set_singleLine(!v);
}

bool TextInput::hasFocus() const { return Stage::exists() && Stage::Inst()->focus() == this; }

void TextInput::RequestFocus() {
  if (Stage::exists() || onStage()) Stage::Inst()->set_focus(this);
}

bool TextInput::showingPrompt() const { return _text.empty() && !_promptText.empty() && !hasFocus(); }

std::string TextInput::displayText() const {
  if (showingPrompt()) return _promptText;
  if (!_password) return _text;
  std::string out;
  // One per character, not per byte: "né" has 3 bytes and shows two.
  for (size_t n = EditBuffer::Length(_text); n > 0; --n) out += _passwordChar;
  return out;
}

size_t TextInput::DisplayOffset(size_t textOffset) const {
  if (!_password || showingPrompt()) return textOffset;
  // Example: for "né" shown with a 3-byte password character, text offset 3 is 2 characters, so
  // display offset 6.
  return EditBuffer::Length(_text.substr(0, textOffset)) * _passwordChar.size();
}

size_t TextInput::TextOffset(size_t displayOffset) const {
  if (!_password) return displayOffset;
  // The division rounds down, so an offset inside a password character goes back to that
  // character's start.
  return EditBuffer::OffsetOf(_text, displayOffset / std::max<size_t>(1, _passwordChar.size()));
}

void TextInput::SetTextFieldText() {
  // A program's text replaces the buffer's (the caret goes to its end).
  if (_text != _buffer.text()) _buffer.SetText(_text);
  // Read back from the field's mode, so a direct set_singleLine() reaches the buffer at the next
  // refresh.
  _buffer.multiline = !singleLine();
  if (_textField) _textField->set_text(displayText());
}

void TextInput::Edited() {
  // Must come before SetTextFieldText(), which would otherwise see two different texts and put the
  // old one back into the buffer, undoing the edit.
  _text = _buffer.text();
  SetTextFieldText();
  UpdateSize();
  // Sent last, so listeners find the new text and size in place.
  DispatchEvent(Events::Changed);
}

int TextInput::caretPosition() const {
  return static_cast<int>(EditBuffer::Length(_buffer.text().substr(0, _buffer.caret())));
}

void TextInput::set_caretPosition(int characters) {
  size_t at = EditBuffer::OffsetOf(_buffer.text(), static_cast<size_t>(std::max(0, characters)));
  _buffer.SetSelection(at, at);
}

int TextInput::selectionStart() const {
  return static_cast<int>(EditBuffer::Length(_buffer.text().substr(0, _buffer.selectionStart())));
}

int TextInput::selectionEnd() const {
  return static_cast<int>(EditBuffer::Length(_buffer.text().substr(0, _buffer.selectionEnd())));
}

// Counts in characters; a negative start becomes 0 and a negative length selects to the end. In
// "héllo", SetSelection(1, 2) gives bytes 1 to 4, "él".
void TextInput::SetSelection(int start, int length) {
  const std::string& t = _buffer.text();
  size_t a = EditBuffer::OffsetOf(t, static_cast<size_t>(std::max(0, start)));
  size_t b = length < 0 ? t.size() : EditBuffer::OffsetOf(t, static_cast<size_t>(std::max(0, start) + length));
  _buffer.SetSelection(a, b);
}

void TextInput::SelectAll() { _buffer.SelectAll(); }

bool TextInput::ReplaceSelection(const std::string& typed) {
  if (!editable) return false;
  // An insertion the buffer turns down leaves the text alone and sends no Changed event.
  if (!_buffer.Insert(typed)) return false;
  Edited();
  return true;
}

void TextInput::Copy() const {
  // A password is never copied out.
  if (_buffer.hasSelection() && !_password) SetClipboard(_buffer.selectedText());
}

bool TextInput::Cut() {
  // A password is refused altogether, so it is not removed without having been copied.
  if (!_buffer.hasSelection() || _password || !editable) return false;
  SetClipboard(_buffer.selectedText());
  return ReplaceSelection("");
}

bool TextInput::Paste() { return ReplaceSelection(Clipboard()); }

// Returns true for a key it takes, even when nothing changed, such as Backspace in an input that
// is not editable. The letter keys count just with ctrl.
bool TextInput::HandleKey(int keyCode, bool ctrl, bool shift) {
  switch (keyCode) {
    case SDLK_LEFT: _buffer.MoveLeft(shift); break;
    case SDLK_RIGHT: _buffer.MoveRight(shift); break;
    case SDLK_HOME: _buffer.MoveHome(shift); break;
    case SDLK_END: _buffer.MoveEnd(shift); break;
    case SDLK_UP:
    case SDLK_DOWN: {
      // With one line there is nowhere to go up or down, so the keys act as Home and End.
      if (!multiline()) {
        if (keyCode == SDLK_UP) _buffer.MoveHome(shift);
        else _buffer.MoveEnd(shift);
        break;
      }
      Rect r = CaretRect();
      // Picks a point 2 pixels inside the neighbouring line. For a caret at y = 21, 16 high with
      // spacing 3, down gives 42, past the next line's top at 40, and up gives 19. The column is
      // the caret's current x, so passing through a short line moves it left for good.
      float y = keyCode == SDLK_UP ? r.y - 2 : r.y + r.height + textFormat().lineSpacing + 2;
      if (y < 0) {
        _buffer.SetSelection(shift ? _buffer.anchor() : 0, 0);
        break;
      }
      size_t at = EditBuffer::OffsetOf(_buffer.text(), static_cast<size_t>(PositionAt(r.x, y)));
      _buffer.SetSelection(shift ? _buffer.anchor() : at, at);
      break;
    }
    case SDLK_BACKSPACE:
      if (editable && _buffer.Backspace()) Edited();
      break;
    case SDLK_DELETE:
      if (editable && _buffer.Delete()) Edited();
      break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      // In a multiline input Enter breaks the line and ctrl+Enter submits; in a single-line one
      // both submit.
      if (multiline() && !ctrl) ReplaceSelection("\n");
      else DispatchEvent(Events::Submit);
      break;
    case SDLK_a:
      if (!ctrl) return false;
      _buffer.SelectAll();
      break;
    case SDLK_c:
      if (!ctrl) return false;
      Copy();
      break;
    case SDLK_x:
      if (!ctrl) return false;
      Cut();
      break;
    case SDLK_v:
      if (!ctrl) return false;
      Paste();
      break;
    default: return false;
  }
  return true;
}

int TextInput::PositionAt(float x, float y) {
  auto* field = static_cast<InputTextField*>(_textField.get());
  // The prompt's characters are not part of the text, so a click on it counts as position 0.
  if (!field || showingPrompt()) return 0;
  size_t offset = TextOffset(field->OffsetAt(x, y));
  return static_cast<int>(EditBuffer::Length(_buffer.text().substr(0, std::min(offset, _buffer.text().size()))));
}

Rect TextInput::CaretRectAt(size_t textOffset) {
  auto* field = static_cast<InputTextField*>(_textField.get());
  if (!field) return {};
  if (showingPrompt()) return field->CaretAt(0);
  return field->CaretAt(DisplayOffset(textOffset));
}

Rect TextInput::CaretRect() { return CaretRectAt(_buffer.caret()); }

void TextInput::SetClipboard(const std::string& text) {
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_SetClipboardText(text.c_str()) == 0) return;
  LocalClipboard() = text;
}

std::string TextInput::Clipboard() {
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_HasClipboardText()) {
    // SDL allocates this string and the caller must release it with SDL_free, hence the copy
    // first.
    char* s = SDL_GetClipboardText();
    std::string out = s ? s : "";
    SDL_free(s);
    return out;
  }
  return LocalClipboard();
}

}  // namespace gui
