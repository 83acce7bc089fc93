/*
 * Turns the data read from a package, and later input and setter calls, into what a label, a
 * button and a progress bar show. ConstructWidget finds the named children, keeps plain pointers
 * to them and reads the item's defaults; Setup_BeforeAdd then applies the overrides of one
 * instance through the same setters. For a button, pointer events and selection set flags, and
 * UpdateState turns the flags into a page of its state controller. For a progress bar, value,
 * range and size all end in Update, which sets the bar's width.
 */
#include "platform/toolkit/widgets.h"

#include <algorithm>

#include "platform/toolkit/controller.h"
#include "platform/toolkit/loader.h"
#include "platform/toolkit/stage.h"
#include "platform/toolkit/text.h"
#include "platform/toolkit/object_factory.h"
#include "platform/toolkit/package.h"
#include "platform/toolkit/tween.h"
#include "platform/toolkit/settings.h"

namespace gui {
namespace {

// The title child may be a text, or a label or button that passes the title on to its own title
// child. A null object or another kind is ignored, since the casts then give null.
void SetTitleOf(Object* obj, const std::string& text) {
  if (auto* t = dynamic_cast<Text*>(obj)) t->set_text(text);
  else if (auto* l = dynamic_cast<Label*>(obj)) l->set_title(text);
  else if (auto* b = dynamic_cast<Button*>(obj)) b->set_title(text);
}

void SetIconOf(Object* obj, const std::string& url) {
  if (auto* l = dynamic_cast<Loader*>(obj)) l->set_url(url);
  else if (auto* lb = dynamic_cast<Label*>(obj)) lb->set_icon(url);
  else if (auto* b = dynamic_cast<Button*>(obj)) b->set_icon(url);
}

}  // namespace

// ---- Label

std::string Label::title() const { return _title; }
// The text is kept even without a title child, so title() still answers with it.
void Label::set_title(const std::string& text) {
  _title = text;
  if (_titleObject) SetTitleOf(_titleObject, text);
}
std::string Label::icon() const { return _icon; }
void Label::set_icon(const std::string& url) {
  _icon = url;
  if (_iconObject) SetIconOf(_iconObject, url);
}

// Extension: title, icon.
void Label::ConstructWidget(ByteBuffer& buffer) {
  buffer.ReadByte();  // the extension's object type
  _titleObject = GetChild("title");
  _iconObject = GetChild("icon");
  std::string title = buffer.ReadString(), icon = buffer.ReadString();
  // An empty title in the data leaves the child's own text showing. For a text child that text is
  // copied to _title, so title() agrees with the screen. The icon follows the same rule with a
  // loader's URL.
  if (!title.empty()) set_title(title);
  else if (auto* t = dynamic_cast<Text*>(_titleObject)) _title = t->text();
  if (!icon.empty()) set_icon(icon);
  else if (auto* l = dynamic_cast<Loader*>(_iconObject)) _icon = l->url();
}

// Instance overrides in section 1: title and icon, each absent for "keep the item's".
void Label::Setup_BeforeAdd(ByteBuffer& buffer, size_t beginPos) {
  Component::Setup_BeforeAdd(buffer, beginPos);
  if (!buffer.Seek(beginPos, 1)) return;
  auto title = buffer.ReadNullableString();
  auto icon = buffer.ReadNullableString();
  // Both strings are read before this check, so a failed read applies neither of them.
  if (!buffer.ok()) return;
  // Present but empty counts as an override here and clears the title, while ConstructWidget takes
  // empty as "none given".
  if (title) set_title(*title);
  if (icon) set_icon(*icon);
}

// ---- Button

Button::Button() = default;

void Button::OnCreated() {
  Component::OnCreated();
  AddEventListener(Events::TouchBegin, [this](EventContext*) { _down = true; UpdateState(); });
  AddEventListener(Events::TouchEnd, [this](EventContext*) { _down = false; UpdateState(); });
  AddEventListener(Events::RollOver, [this](EventContext*) { _over = true; UpdateState(); });
  AddEventListener(Events::RollOut, [this](EventContext*) { _over = false; UpdateState(); });
  AddEventListener(Events::Click, [this](EventContext*) {
    // While bound to a living controller, a click only selects the page, whatever the mode; this
    // handler then leaves _selected alone.
    if (Controller* c = relatedController()) {
      c->set_selectedPageId(_relatedPageId);
      return;
    }
    if (_mode == Mode::Check) set_selected(!_selected);
    else if (_mode == Mode::Radio) set_selected(true);
  });
}

// The weak pointer tells whether the controller still lives, and the raw one is handed out only
// then. The controller may thus be destroyed before the button.
Controller* Button::relatedController() const { return _related.expired() ? nullptr : _relatedRaw; }

void Button::set_relatedController(Controller* c, const std::string& pageId) {
  if (Controller* old = relatedController()) old->InvalidateFollowers();
  if (c) c->InvalidateFollowers();
  _relatedRaw = c;
  _related = c ? c->weak_from_this() : std::weak_ptr<Controller>();
  _relatedPageId = c ? pageId : "";
  // Takes over the current page at once: bound to page "2" while "2" is selected, the button
  // becomes selected, and Changed goes out if it wasn't before. Unbinding with null leaves the
  // selection as it was.
  if (c) set_selected(c->selectedPageId() == _relatedPageId);
}

void Button::UpdateState() {
  Controller* c = GetController(StateController);
  if (!c) return;
  auto pick = [&](const char* name, const char* fallback) {
    c->set_selectedPage(c->HasPage(name) ? name : fallback);
  };
  // Pressed wins over selected, and selected over hovered. A selected button under the pointer
  // asks for "selectedOver" and gets "down" if the controller has no such page; an unselected one
  // asks for "over" and falls back to "up".
  if (_down) pick("down", "up");
  else if (_selected) pick(_over ? "selectedOver" : "down", "down");
  else pick(_over ? "over" : "up", "up");
}

// Section 4: the controller (of the parent) and page id the button is bound to.
void Button::Setup_AfterAdd(ByteBuffer& buffer, size_t beginPos) {
  Component::Setup_AfterAdd(buffer, beginPos);
  if (!buffer.Seek(beginPos, 4)) return;
  std::string controller = buffer.ReadString(), page = buffer.ReadString();
  // The controller is looked up in the parent, so without a parent or a name the button stays
  // unbound.
  if (!buffer.ok() || controller.empty() || !_parent) return;
  if (Controller* c = _parent->GetController(controller)) set_relatedController(c, page);
}

void Button::set_title(const std::string& text) {
  _title = text;
  if (_titleObject) SetTitleOf(_titleObject, text);
}

void Button::set_icon(const std::string& url) {
  _icon = url;
  if (_iconObject) SetIconOf(_iconObject, url);
}

void Button::set_selected(bool v) {
  // Keeps Changed to real changes. The look is updated before the event, so listeners see the new
  // state.
  if (v == _selected) return;
  _selected = v;
  UpdateState();
  DispatchEvent(Events::Changed);
}

// Extension: mode, title, icon.
void Button::ConstructWidget(ByteBuffer& buffer) {
  buffer.ReadByte();
  // The remainder folds larger numbers into the three modes: 4 becomes 1, Check.
  _mode = static_cast<Mode>(buffer.ReadByte() % 3);
  _titleObject = GetChild("title");
  _iconObject = GetChild("icon");
  std::string title = buffer.ReadString(), icon = buffer.ReadString();
  if (!title.empty()) set_title(title);
  else if (auto* t = dynamic_cast<Text*>(_titleObject)) _title = t->text();
  if (!icon.empty()) set_icon(icon);
  else if (auto* l = dynamic_cast<Loader*>(_iconObject)) _icon = l->url();
  set_opaque(true);
}

void Button::Setup_BeforeAdd(ByteBuffer& buffer, size_t beginPos) {
  Component::Setup_BeforeAdd(buffer, beginPos);
  if (!buffer.Seek(beginPos, 1)) return;
  auto title = buffer.ReadNullableString();
  auto icon = buffer.ReadNullableString();
  if (!buffer.ok()) return;
  if (title) set_title(*title);
  if (icon) set_icon(*icon);
}

// ---- ProgressBar

void ProgressBar::set_value(double v) {
  _value = v;
  Update();
}
void ProgressBar::set_min(double v) {
  _min = v;
  Update();
}
void ProgressBar::set_max(double v) {
  _max = v;
  Update();
}

void ProgressBar::AnimateTo(double value, float duration) {
  // The running tween goes first, even for an immediate jump; otherwise its next update would
  // overwrite the new value.
  Tween::Kill(this);
  if (duration <= 0) {
    set_value(value);
    return;
  }
  auto self = std::static_pointer_cast<ProgressBar>(shared_from_this());
  // The callbacks hold the bar weakly, so a tween neither keeps it alive nor touches it once it is
  // gone. shared_from_this needs the bar to be owned by a shared_ptr already.
  std::weak_ptr<ProgressBar> weak = self;
  Tween::To(static_cast<float>(_value), static_cast<float>(value), duration)
      ->SetTarget(this)
      .OnUpdate([weak](Tween& t) {
        if (auto bar = weak.lock()) bar->set_value(t.value().x);
      })
      .OnComplete([weak, value](Tween&) {
        // The tween works in floats, so the exact double is set at the end: 16777217 would
        // otherwise finish as 16777216.
        if (auto bar = weak.lock()) bar->set_value(value);
      });
}

void ProgressBar::Update() {
  if (!_bar) return;
  double span = _max - _min;
  // With min 0, max 200, value 50 and a full width of 300, p is 0.25 and the bar 75 wide. Only the
  // width is clamped; _value keeps what was set. An empty or reversed range shows an empty bar and
  // avoids dividing by zero.
  double p = span > 0 ? std::clamp((_value - _min) / span, 0.0, 1.0) : 0.0;
  _bar->set_width(static_cast<float>(p * _barMaxWidth));
}

// Extension: value, max.
void ProgressBar::ConstructWidget(ByteBuffer& buffer) {
  buffer.ReadByte();
  _bar = GetChild("bar");
  if (_bar) {
    _barMaxWidth = _bar->width();
    // The part of the widget's width that the bar doesn't use, kept constant on resize: a bar of
    // 180 in a widget of 200 gives 20, so at a width of 300 the full bar is 280.
    _barMaxWidthDelta = _rawWidth - _barMaxWidth;
  }
  _value = buffer.ReadFloat();
  _max = buffer.ReadFloat();
  Update();
}

void ProgressBar::HandleSizeChanged() {
  Component::HandleSizeChanged();
  if (_bar) {
    _barMaxWidth = std::max(0.0f, _rawWidth - _barMaxWidthDelta);
    Update();
  }
}

void ProgressBar::Setup_BeforeAdd(ByteBuffer& buffer, size_t beginPos) {
  Component::Setup_BeforeAdd(buffer, beginPos);
  if (!buffer.Seek(beginPos, 1)) return;
  bool has = buffer.ReadBool();
  float value = buffer.ReadFloat(), max = buffer.ReadFloat();
  if (!buffer.ok() || !has) return;
  // Set directly, so that the one Update in set_value already works with the new maximum.
  _max = max;
  set_value(value);
}

}  // namespace gui
