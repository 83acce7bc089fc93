/*
 * Turns presses and drags into a value between a minimum and a maximum, and lays out bar and grip
 * to show it. BindParts finds the children and measures the full bar; the listeners set up in
 * OnCreated map points to a fraction, then a value, and hand it to SetByUser, which stores and
 * announces it. Update goes the other way, from value to layout. As Update resizes the bar itself,
 * the pointer arithmetic relies on the kept _barStart and _barLength, not on the bar's current
 * size.
 */
#include "platform/toolkit/slider.h"

#include <algorithm>
#include <cmath>

#include "platform/toolkit/stage.h"

namespace gui {

Slider::Slider() = default;

void Slider::OnCreated() {
  ProgressBar::OnCreated();
  AddEventListener(Events::TouchBegin, [this](EventContext* c) {
    const InputEvent* e = c->inputEvent();
    if (!e || _barLength <= 0 || !Stage::exists()) return;
    bool onGrip = false;
    // Climbs from the object pressed up to the slider, so a press on something inside the grip
    // counts as the grip.
    for (auto* o = dynamic_cast<Object*>(c->initiator()); o && o != this && !onGrip; o = o->parent())
      onGrip = o == _grip;
    if (!onGrip && !changeOnClick) return;
    Vec2 p = Local(*e);
    // The jump comes before _dragFraction is read below, so the drag goes on from the new value.
    if (!onGrip) SetByUser(ValueAt(FractionAt(p)));
    _dragging = true;
    _dragStart = p;
    _dragFraction = Fraction();
    Stage::Inst()->CapturePointer(this);
  });
  AddEventListener(Events::TouchMove, [this](EventContext* c) {
    const InputEvent* e = c->inputEvent();
    if (!e || !_dragging || _barLength <= 0) return;
    Vec2 p = Local(*e);
    // Moves count from the press, so taking the grip off its centre does not make it jump. On a
    // bar of 200, 50 to the right adds 0.25: from 0.4 to 0.65, or to 0.15 when reversed.
    double delta = (_vertical ? p.y - _dragStart.y : p.x - _dragStart.x) / _barLength;
    if (_reverse) delta = -delta;
    SetByUser(ValueAt(std::clamp(_dragFraction + delta, 0.0, 1.0)));
  });
  AddEventListener(Events::TouchEnd, [this](EventContext*) { _dragging = false; });
}

Vec2 Slider::Local(const InputEvent& e) const {
  return _displayObject ? _displayObject->GlobalToLocal({e.x, e.y}) : Vec2{e.x, e.y};
}

void Slider::set_wholeNumbers(bool v) {
  _wholeNumbers = v;
  if (v) _value = std::round(_value);
  Update();
}

void Slider::set_reverse(bool v) {
  _reverse = v;
  Update();
}

// The bar must have its full length when this runs, because the Update at the end shrinks it to
// the value.
void Slider::BindParts() {
  _bar = GetChild("bar");
  _vertical = false;
  if (!_bar) {
    _bar = GetChild("bar_v");
    _vertical = _bar != nullptr;
  }
  _grip = GetChild("grip");
  if (_bar) {
    _barStart = _vertical ? _bar->y() : _bar->x();
    _barLength = _vertical ? _bar->height() : _bar->width();
    _barMaxWidth = _barLength;
    // The room beside the bar, kept for resizing: a 220 wide slider with a bar of 200 keeps 20, so
    // at 320 the bar gets 300.
    _lengthDelta = (_vertical ? _rawHeight : _rawWidth) - _barLength;
  }
  Update();
}

double Slider::Fraction() const {
  double span = _max - _min;
  return span > 0 ? std::clamp((_value - _min) / span, 0.0, 1.0) : 0.0;
}

double Slider::FractionAt(Vec2 local) const {
  if (_barLength <= 0) return 0;
  double f = std::clamp(static_cast<double>((_vertical ? local.y : local.x) - _barStart) / _barLength, 0.0, 1.0);
  return _reverse ? 1 - f : f;
}

double Slider::ValueAt(double fraction) const {
  double v = _min + std::clamp(fraction, 0.0, 1.0) * (_max - _min);
  if (_wholeNumbers) v = std::round(v);
  // Rounding can leave the range (2.5 becomes 3 with a maximum of 2.5), hence the clamp after it.
  // The bounds are sorted because std::clamp needs the lower one first.
  return std::clamp(v, std::min(_min, _max), std::max(_min, _max));
}

void Slider::SetByUser(double v) {
  // With whole numbers many small moves give the same value; they raise no Changed.
  if (v == _value) return;
  set_value(v);
  DispatchEvent(Events::Changed);
}

void Slider::Update() {
  if (_wholeNumbers) _value = std::round(_value);
  if (!_bar) return;
  float f = static_cast<float>(Fraction());
  float filled = f * _barLength;
  float end;
  if (_vertical) {
    _bar->set_height(filled);
    // Reversed, the start moves so the far end stays put: start 10, length 200 and a quarter
    // filled give position 160, which is also where the grip is centred.
    _bar->set_y(_reverse ? _barStart + _barLength - filled : _barStart);
    end = _reverse ? _barStart + _barLength - filled : _barStart + filled;
    if (_grip) _grip->set_y(end - _grip->height() / 2);
  } else {
    _bar->set_width(filled);
    _bar->set_x(_reverse ? _barStart + _barLength - filled : _barStart);
    end = _reverse ? _barStart + _barLength - filled : _barStart + filled;
    if (_grip) _grip->set_x(end - _grip->width() / 2);
  }
}

void Slider::HandleSizeChanged() {
  Component::HandleSizeChanged();
  if (_bar) {
    _barLength = std::max(0.0f, (_vertical ? _rawHeight : _rawWidth) - _lengthDelta);
    _barMaxWidth = _barLength;
    Update();
  }
}

// Extension: value, max (as a progress bar's), then min, whole numbers, reverse, change on click.
void Slider::ConstructWidget(ByteBuffer& buffer) {
  buffer.ReadByte();
  _value = buffer.ReadFloat();
  _max = buffer.ReadFloat();
  double min = buffer.ReadFloat();
  bool whole = buffer.ReadBool(), reverse = buffer.ReadBool(), onClick = buffer.ReadBool();
  // These four are taken over only when the whole block could be read; otherwise they keep their
  // earlier values.
  if (buffer.ok()) {
    _min = min;
    _wholeNumbers = whole;
    _reverse = reverse;
    changeOnClick = onClick;
  }
  BindParts();
}

void Slider::Setup_BeforeAdd(ByteBuffer& buffer, size_t beginPos) { ProgressBar::Setup_BeforeAdd(buffer, beginPos); }

}  // namespace gui
