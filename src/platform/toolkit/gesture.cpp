/*
 * Turns the touches on a host object into long press, swipe, pinch and rotation events sent on
 * that same object. Listeners on the host keep _touches up to date and call OnBegin, OnMove and
 * OnEnd; a touch is entered before OnBegin and taken out after OnEnd, so the count in _touches
 * includes a finger that is just lifting. Each gesture also joins a global list, through which
 * UpdateAll gives it the passing time that long press and swipe speed need.
 */
#include "platform/toolkit/gesture.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/toolkit/stage.h"
#include "platform/toolkit/settings.h"

namespace gui {
namespace {

std::vector<Gesture*>& All() {
  static std::vector<Gesture*> all;
  return all;
}

constexpr float kPi = 3.14159265358979f;

}  // namespace

// The host must already be owned by a shared_ptr, or the weak pointer stays empty and no event
// goes out.
Gesture::Gesture(Object* host) : _host(host ? host->weak_from_this() : std::weak_ptr<Object>()) {
  All().push_back(this);
  if (!host) return;
  auto point = [](const InputEvent& e) {
    float s = Stage::exists() ? Stage::Inst()->contentScale() : 1;
    return Vec2{e.x / s, e.y / s};
  };
  _listeners[0] = host->AddEventListener(Events::TouchBegin, [this, point](EventContext* c) {
    const InputEvent* e = c->inputEvent();
    if (!e) return;
    Vec2 p = point(*e);
    _touches[e->touchId] = {p, p};
    OnBegin(e->touchId);
  });
  _listeners[1] = host->AddEventListener(Events::TouchMove, [this, point](EventContext* c) {
    const InputEvent* e = c->inputEvent();
    if (!e) return;
    auto it = _touches.find(e->touchId);
    if (it == _touches.end()) return;
    it->second.at = point(*e);
    OnMove(e->touchId);
  });
  _listeners[2] = host->AddEventListener(Events::TouchEnd, [this, point](EventContext* c) {
    const InputEvent* e = c->inputEvent();
    if (!e) return;
    auto it = _touches.find(e->touchId);
    if (it == _touches.end()) return;
    it->second.at = point(*e);
    OnEnd(e->touchId);
    _touches.erase(e->touchId);
  });
}

Gesture::~Gesture() {
  std::erase(All(), this);
  if (auto h = _host.lock()) {
    h->RemoveEventListener(Events::TouchBegin, _listeners[0]);
    h->RemoveEventListener(Events::TouchMove, _listeners[1]);
    h->RemoveEventListener(Events::TouchEnd, _listeners[2]);
  }
}

void Gesture::Dispatch(const char* type) {
  if (auto h = _host.lock()) h->DispatchEvent(type);
}

void Gesture::UpdateAll(float dt) {
  // Update runs listeners that may destroy or create gestures, so a copy is walked and each
  // pointer is looked up before use; a new gesture waits for the next call.
  auto all = All();
  for (Gesture* g : all)
    if (std::find(All().begin(), All().end(), g) != All().end()) g->Update(dt);
}

// ---- Long press

void LongPressGesture::OnBegin(int) {
  if (_touches.size() > 1) {  // a second finger is no long press
    OnEnd(0);
    return;
  }
  _holding = true;
  _began = false;
  _held = _sinceAction = 0;
}

void LongPressGesture::OnMove(int id) {
  const Touch& t = _touches[id];
  if (_holding && std::hypot(t.at.x - t.start.x, t.at.y - t.start.y) > holdRadius) OnEnd(id);
}

void LongPressGesture::OnEnd(int) {
  bool began = _began;
  _holding = _began = false;
  if (began) Dispatch(Events::LongPressEnd);
}

void LongPressGesture::Update(float dt) {
  if (!_holding) return;
  _held += dt;
  if (!_began) {
    if (_held + 1e-6f >= duration) {
      _began = true;
      _sinceAction = 0;
      Dispatch(Events::LongPressBegin);
    }
    return;
  }
  if (interval > 0) {
    _sinceAction += dt;
    // With an interval of 0.5 and 1.2 gathered, two actions go out and 0.2 is kept. _holding is
    // tested again because a listener may end the press.
    while (_holding && _sinceAction + 1e-6f >= interval) {
      _sinceAction -= interval;
      Dispatch(Events::LongPressAction);
    }
  }
}

// ---- Swipe

void SwipeGesture::OnBegin(int id) {
  if (_touches.size() > 1) return;
  _id = id;
  _swiping = false;
  _delta = _velocity = {};
  _lastFrame = {};
  _direction = 0;
}

void SwipeGesture::OnMove(int id) {
  if (id != _id) return;
  const Touch& t = _touches[id];
  _delta = {t.at.x - t.start.x, t.at.y - t.start.y};
  if (!_swiping) {
    // The sum of both axes counts: at a sensitivity of 10, an offset of 6 and 4 is not yet a
    // swipe, 6 and 5 is.
    if (std::abs(_delta.x) + std::abs(_delta.y) <= Settings::touchDragSensitivity) return;
    _swiping = true;
    Dispatch(Events::SwipeBegin);
  }
  Dispatch(Events::SwipeMove);
}

void SwipeGesture::Update(float dt) {
  if (!_swiping || dt <= 0) return;
  Vec2 v{(_delta.x - _lastFrame.x) / dt, (_delta.y - _lastFrame.y) / dt};
  // The new speed weighs 0.7: a jump of 10 in 0.1 s gives 70, and a still frame after it 21.
  _velocity = {_velocity.x * 0.3f + v.x * 0.7f, _velocity.y * 0.3f + v.y * 0.7f};
  _lastFrame = _delta;
}

void SwipeGesture::OnEnd(int id) {
  if (id != _id) return;
  _id = -99;
  if (!_swiping) return;
  _swiping = false;
  _direction = 0;
  // An offset of -80 and 30 gives 1; equal lengths count as horizontal. A swipe shorter than
  // actionDistance keeps 0 but still sends SwipeEnd.
  if (std::hypot(_delta.x, _delta.y) >= actionDistance) {
    if (std::abs(_delta.x) >= std::abs(_delta.y)) _direction = _delta.x < 0 ? 1 : 2;
    else _direction = _delta.y < 0 ? 3 : 4;
  }
  Dispatch(Events::SwipeEnd);
}

// ---- Pinch

float PinchGesture::Distance() const {
  if (_touches.size() < 2) return 0;
  auto a = _touches.begin(), b = std::next(a);
  return std::hypot(a->second.at.x - b->second.at.x, a->second.at.y - b->second.at.y);
}

void PinchGesture::OnBegin(int) {
  if (_touches.size() == 2) {
    _startDistance = Distance();
    _scale = 1;
    _delta = 0;
    _pinching = false;
  }
}

void PinchGesture::OnMove(int) {
  if (_touches.size() != 2 || _startDistance <= 0) return;
  float scale = Distance() / _startDistance;
  if (!_pinching) {
    // From a start of 100, a distance of 104 does nothing; 106 sends PinchBegin with the scale
    // still 1, then PinchMove with 1.06.
    if (std::abs(Distance() - _startDistance) < 5) return;
    _pinching = true;
    Dispatch(Events::PinchBegin);
  }
  _delta = scale - _scale;
  _scale = scale;
  Dispatch(Events::PinchMove);
}

void PinchGesture::OnEnd(int) {
  if (!_pinching) return;
  _pinching = false;
  Dispatch(Events::PinchEnd);
}

// ---- Rotation

float RotationGesture::Angle() const {
  if (_touches.size() < 2) return 0;
  auto a = _touches.begin(), b = std::next(a);
  return std::atan2(b->second.at.y - a->second.at.y, b->second.at.x - a->second.at.x) * 180 / kPi;
}

void RotationGesture::OnBegin(int) {
  if (_touches.size() == 2) {
    _startAngle = _lastAngle = Angle();
    _rotation = _delta = 0;
    _rotating = false;
  }
}

void RotationGesture::OnMove(int) {
  if (_touches.size() != 2) return;
  float angle = Angle();
  // The angle jumps at 180 degrees: from 179 to -179 the raw step is -358, which the loops turn
  // into 2.
  float step = angle - _lastAngle;
  while (step > 180) step -= 360;
  while (step < -180) step += 360;
  _lastAngle = angle;
  _rotation += step;
  if (!_rotating) {
    // Small steps add up even before the start, so the first RotateMove has the whole turn in
    // _rotation but just the last step in _delta.
    if (std::abs(_rotation) < 2) return;
    _rotating = true;
    Dispatch(Events::RotateBegin);
  }
  _delta = step;
  Dispatch(Events::RotateMove);
}

void RotationGesture::OnEnd(int) {
  if (!_rotating) return;
  _rotating = false;
  Dispatch(Events::RotateEnd);
}

}  // namespace gui
