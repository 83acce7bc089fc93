/*
 * Keeps one shared list of tweens and moves them once per frame. The factory functions go through
 * Start, which appends to the list. UpdateAll calls Advance on the running ones: it turns elapsed
 * time into a run and a place in that run, Compute eases that into a value, and ApplyToTarget
 * writes it to the object through SetProperty. Ending a tween only sets a flag; UpdateAll erases
 * it after its loop, so indices hold while callbacks start or kill others. Code that changes the
 * list's length must also set s_listed, which idle() and GetTween rely on.
 */
#include "platform/toolkit/tween.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"
#include "platform/toolkit/object.h"
#include "platform/toolkit/object_values.h"

namespace gui {
namespace {

struct Running {
  std::vector<std::shared_ptr<Tween>> tweens;
  bool hooked = false;
};

Running& State() {
  static Running r;
  return r;
}

// Ended tweens can stay listed until the next sweep, so running() is tested as well. A property of
// None matches whatever the tween drives.
bool Matches(const Tween& t, const void* target, TweenProperty property) {
  return t.running() && t.target() == target && (property == TweenProperty::None || t.property() == property);
}

}  // namespace

// The number of lanes Compute moves for the property, starting from x.
int PropertySize(TweenProperty p) {
  switch (p) {
    case TweenProperty::Position:
    case TweenProperty::Size:
    case TweenProperty::Scale:
    case TweenProperty::Pivot:
    case TweenProperty::Skew: return 2;
    case TweenProperty::Color: return 4;
    case TweenProperty::None: return 0;
    default: return 1;
  }
}

TweenVector GetProperty(Object& o, TweenProperty p) {
  switch (p) {
    case TweenProperty::X: return TweenVector::Of(o.x());
    case TweenProperty::Y: return TweenVector::Of(o.y());
    case TweenProperty::Position: return {o.x(), o.y()};
    case TweenProperty::Width: return TweenVector::Of(o.rawWidth());
    case TweenProperty::Height: return TweenVector::Of(o.rawHeight());
    case TweenProperty::Size: return {o.rawWidth(), o.rawHeight()};
    case TweenProperty::ScaleX: return TweenVector::Of(o.scaleX());
    case TweenProperty::ScaleY: return TweenVector::Of(o.scaleY());
    case TweenProperty::Scale: return {o.scaleX(), o.scaleY()};
    case TweenProperty::Rotation: return TweenVector::Of(o.rotation());
    case TweenProperty::Alpha: return TweenVector::Of(o.alpha());
    case TweenProperty::Pivot: return {o.pivotX(), o.pivotY()};
    case TweenProperty::Skew: return {o.skewX(), o.skewY()};
    case TweenProperty::Color: return TweenVector::Of(ObjectColor(o));
    case TweenProperty::None: break;
  }
  return {};
}

// Single-axis cases read the other axis back from the object, so one tween on ScaleX and another
// on ScaleY can run together. Width and Height use the raw sizes, as GetProperty does.
void SetProperty(Object& o, TweenProperty p, const TweenVector& v) {
  switch (p) {
    case TweenProperty::X: o.set_x(v.x); break;
    case TweenProperty::Y: o.set_y(v.x); break;
    case TweenProperty::Position: o.SetPosition(v.x, v.y); break;
    case TweenProperty::Width: o.SetSize(v.x, o.rawHeight()); break;
    case TweenProperty::Height: o.SetSize(o.rawWidth(), v.x); break;
    case TweenProperty::Size: o.SetSize(v.x, v.y); break;
    case TweenProperty::ScaleX: o.SetScale(v.x, o.scaleY()); break;
    case TweenProperty::ScaleY: o.SetScale(o.scaleX(), v.x); break;
    case TweenProperty::Scale: o.SetScale(v.x, v.y); break;
    case TweenProperty::Rotation: o.set_rotation(v.x); break;
    case TweenProperty::Alpha: o.set_alpha(v.x); break;
    case TweenProperty::Pivot: o.SetPivot(v.x, v.y); break;
    case TweenProperty::Skew: o.SetSkew(v.x, v.y); break;
    case TweenProperty::Color: SetObjectColor(o, v.color()); break;
    case TweenProperty::None: break;
  }
}

std::shared_ptr<Tween> Tween::Start(TweenVector start, TweenVector end, int size, float duration) {
  auto& st = State();
  // Before the engine has started, hooked stays false and a later Start tries again. The hook
  // clears it on a reset, so the next Start after that registers anew.
  if (!st.hooked && eng::Engine::started()) {
    st.hooked = true;
    eng::Engine::AddResetHook([] {
      State().tweens.clear();
      State().hooked = false;
      s_listed = 0;
    });
  }
  auto t = std::make_shared<Tween>();
  t->_start = t->_value = start;
  t->_end = end;
  t->_valueSize = static_cast<uint8_t>(std::clamp(size, 1, 4));
  t->_duration = std::max(0.0f, duration);
  st.tweens.push_back(t);
  s_listed = st.tweens.size();
  return t;
}

std::shared_ptr<Tween> Tween::To(float start, float end, float duration) {
  return Start(TweenVector::Of(start), TweenVector::Of(end), 1, duration);
}
std::shared_ptr<Tween> Tween::To(Vec2 start, Vec2 end, float duration) {
  return Start(TweenVector::Of(start), TweenVector::Of(end), 2, duration);
}
std::shared_ptr<Tween> Tween::To(Color start, Color end, float duration) {
  return Start(TweenVector::Of(start), TweenVector::Of(end), 4, duration);
}
std::shared_ptr<Tween> Tween::To(TweenVector start, TweenVector end, int size, float duration) {
  return Start(start, end, size, duration);
}

std::shared_ptr<Tween> Tween::ToProperty(Object* o, TweenProperty p, TweenVector end, float duration) {
  if (!o || p == TweenProperty::None) return nullptr;
  return FromToProperty(o, p, GetProperty(*o, p), end, duration);
}

std::shared_ptr<Tween> Tween::FromToProperty(Object* o, TweenProperty p, TweenVector start, TweenVector end,
                                             float duration) {
  if (!o || p == TweenProperty::None) return nullptr;
  auto t = Start(start, end, PropertySize(p), duration);
  t->SetTarget(o, p);
  return t;
}

std::shared_ptr<Tween> Tween::DelayedCall(float delay) {
  auto t = Start({}, {}, 1, 0);
  // With a duration of 0 the tween ends in the first update that reaches the delay: for 0.5 s and
  // frames of 0.2 s, the third, at 0.6.
  t->SetDelay(delay);
  return t;
}

void Tween::Kill(const void* target, bool complete, TweenProperty property) {
  if (!target) return;
  auto list = State().tweens;  // complete callbacks may start or kill tweens
  for (auto& t : list)
    if (Matches(*t, target, property)) t->Kill(complete);
}

bool Tween::IsTweening(const void* target, TweenProperty property) { return GetTween(target, property) != nullptr; }

std::shared_ptr<Tween> Tween::GetTween(const void* target, TweenProperty property) {
  if (!target || s_listed == 0) return nullptr;
  for (auto& t : State().tweens)
    if (Matches(*t, target, property)) return t;
  return nullptr;
}

void Tween::Clear() {
  // The list is emptied before the tweens are marked. Marking them matters for handles kept
  // elsewhere, which then report that they no longer run.
  auto list = std::move(State().tweens);
  State().tweens.clear();
  s_listed = 0;
  for (auto& t : list) t->_killed = true;
}

size_t Tween::runningCount() {
  size_t n = 0;
  for (auto& t : State().tweens) n += t->running() ? 1 : 0;
  return n;
}

Tween& Tween::SetDelay(float s) { _delay = std::max(0.0f, s); return *this; }
Tween& Tween::SetDuration(float s) { _duration = std::max(0.0f, s); return *this; }
Tween& Tween::SetRepeat(int times, bool yoyo) { _repeat = times < -1 ? -1 : times; _yoyo = yoyo; return *this; }
Tween& Tween::SetTimeScale(float s) { _timeScale = std::max(0.0f, s); return *this; }
Tween& Tween::SetEase(Easing e) { _ease = e; return *this; }
Tween& Tween::SetEaseCurve(const EaseCurve& c) { _curve = c; _ease = Easing::Custom; return *this; }
Tween& Tween::SetSnapping(bool s) { _snapping = s; return *this; }
Tween& Tween::SetPaused(bool p) { _paused = p; return *this; }
Tween& Tween::SetTarget(const void* target) {
  _target = target;
  return *this;
}
Tween& Tween::SetTarget(Object* o, TweenProperty p) {
  _target = o;
  _property = o ? p : TweenProperty::None;
  _hasObject = o != nullptr;
  // The weak reference lets TargetGone notice a destroyed object, while _target serves only as a
  // key to compare. An object not owned by a shared_ptr gives an empty reference, and the next
  // Advance kills the tween.
  _object = o ? o->weak_from_this() : std::weak_ptr<Object>();
  return *this;
}
Tween& Tween::OnStart(Callback cb) {
  _onStart = std::move(cb);
  // Recomputed from all three, so setting one to an empty callback is counted correctly. UpdateAll
  // and Advance test this flag before they look at the callbacks.
  _hasCallbacks = _onStart || _onUpdate || _onComplete;
  return *this;
}
Tween& Tween::OnUpdate(Callback cb) {
  _onUpdate = std::move(cb);
  _hasCallbacks = _onStart || _onUpdate || _onComplete;
  return *this;
}
Tween& Tween::OnComplete(Callback cb) {
  _onComplete = std::move(cb);
  _hasCallbacks = _onStart || _onUpdate || _onComplete;
  return *this;
}

bool Tween::TargetGone() const {
  if (!_hasObject) return false;
  auto o = _object.lock();
  return !o || o->isDisposed();
}

void Tween::Kill(bool complete) {
  if (!running()) return;
  if (complete) {
    if (TargetGone()) {
      _killed = true;
      return;
    }
    // A tween completed before its delay has passed still gets its start callback ahead of the
    // complete one. The update callback does not run on this path.
    if (!_started) {
      _started = true;
      if (_onStart) _onStart(*this);
    }
    // The end of the last run: the start value when a yoyo ends backwards.
    bool backwards = _yoyo && _repeat > 0 && _repeat % 2 == 1;
    // With yoyo, a repeat of 1 ends on a backward run, at progress 0; a repeat of 2 ends forwards,
    // at 1. An endless tween (-1) also takes 1.
    _normalized = backwards ? 0 : 1;
    Compute(_normalized);
    ApplyToTarget();
    Finish(true);
  } else {
    _killed = true;
  }
}

void Tween::Seek(float time) {
  if (!running()) return;
  // A time past the last run completes the tween at once. While paused, only the clock moves, and
  // the value follows after resuming.
  _elapsed = _delay + std::max(0.0f, time);
  Advance(0);
}

// Inline: the frame's hot path (Advance) runs it for every tween. Only the value's lanes move;
// the others keep their value (and no delta).
inline void Tween::Compute(float normalized) {
  const float e = Ease::Evaluate(_ease, normalized, _curve);
  auto lane = [this, e](float start, float end) {
    float v = start + (end - start) * e;
    return _snapping ? std::round(v) : v;
  };
  TweenVector next = _value;
  switch (_valueSize) {
    case 4: next.w = lane(_start.w, _end.w); [[fallthrough]];
    case 3: next.z = lane(_start.z, _end.z); [[fallthrough]];
    case 2: next.y = lane(_start.y, _end.y); [[fallthrough]];
    default: next.x = lane(_start.x, _end.x);
  }
  // Taken before _value is overwritten; with snapping it is the difference of the rounded values.
  _delta = {next.x - _value.x, next.y - _value.y, next.z - _value.z, next.w - _value.w};
  _value = next;
}

// Inline: UpdateAll runs it for every tween, once a frame.
inline void Tween::Advance(float dt) {
  // Tested before the pause, so a paused tween whose object is gone is dropped too.
  if (_hasObject && TargetGone()) {
    _killed = true;
    return;
  }
  if (_paused) return;
  // The scale applies to the delay as well: at 2, a delay of 1 s passes in half a second.
  _elapsed += dt * _timeScale;
  if (_elapsed < _delay) return;
  if (!_started) {
    // Set before the callback, so a Seek made inside it does not call it again. The callback may
    // also kill the tween, hence the test after it.
    _started = true;
    if (_hasCallbacks && _onStart) _onStart(*this);
    if (!running()) return;
  }
  float t = _elapsed - _delay;
  bool ended = false;
  int run = 0;
  float local = 0;
  if (_duration <= 0) {
    // No division by a zero duration: the tween jumps to the end of its last run, whose number
    // still decides the yoyo direction. An endless one keeps running at that end and updates each
    // frame.
    ended = _repeat >= 0;
    run = _repeat >= 0 ? _repeat : 0;
    local = 1;
  } else {
    // The run as a float first: the place in the run does not wait for the integer.
    float runs = std::floor(t / _duration);
    local = (t - runs * _duration) / _duration;
    run = static_cast<int>(runs);
    // For a duration of 2 and a repeat of 1, t = 3 gives run 1 at 0.5, while t = 5 gives run 2,
    // past the last. It is pulled back to run 1 at 1, which yoyo then turns into progress 0.
    if (_repeat >= 0 && run > _repeat) {
      ended = true;
      run = _repeat;
      local = 1;
    } else if (_repeat >= 0 && run == _repeat && local >= 1) {
      ended = true;
      local = 1;
    }
  }
  bool backwards = _yoyo && run % 2 == 1;
  _normalized = backwards ? 1 - local : local;
  Compute(_normalized);
  if (_hasObject) ApplyToTarget();
  if (_hasCallbacks && _onUpdate) _onUpdate(*this);
  // The update callback may have killed the tween, and then complete must not run.
  if (ended && running()) Finish(true);
}

void Tween::UpdateAll(float dt) {
  auto& list = State().tweens;
  // Tweens started by callbacks join at the end and run from the next frame.
  const size_t n = list.size();
  bool ended = false;
  // The size is read again each time because a callback may empty the list. A callback may also
  // make the vector reallocate, but t points at the tween itself, not at its slot.
  for (size_t i = 0; i < n && i < list.size(); ++i) {
    Tween* t = list[i].get();
    if (!t->running()) {
      ended = true;
      continue;
    }
    // Callbacks may drop every tween (Clear): a tween with callbacks is held while it runs.
    std::shared_ptr<Tween> keep;
    if (t->_hasCallbacks) keep = list[i];
    t->Advance(dt);
    ended = ended || !t->running();
  }
  if (ended) std::erase_if(State().tweens, [](const std::shared_ptr<Tween>& t) { return !t->running(); });
  s_listed = State().tweens.size();
}

void Tween::ApplyToTarget() {
  if (!_hasObject || _property == TweenProperty::None) return;
  // The locked pointer keeps the object alive while its setter runs.
  if (auto o = _object.lock(); o && !o->isDisposed()) SetProperty(*o, _property, _value);
}

void Tween::Finish(bool callComplete) {
  // Set before the callback, so a Kill made inside it returns at once and GetTween no longer finds
  // this tween. The reference below keeps the tween alive if the callback drops the list's.
  _completed = true;
  auto keep = shared_from_this();
  if (callComplete && _onComplete) _onComplete(*this);
}

}  // namespace gui
