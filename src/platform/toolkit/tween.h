// Tweens: values of one to four floats (a number, a vector, a colour) moving from a start to an
// end over a duration, driven by the stage's frame clock (Stage::Update calls Tween::UpdateAll
// once per frame with the frame's time). Each tween has a delay, a repeat count (−1: forever)
// with an optional yoyo (every other run backwards), a time scale, an ease, snapping to whole
// numbers, a pause switch and start/update/complete callbacks. A tween may drive a property of
// a UI object (TweenProperty) and may be keyed by a target, so that every tween of a target can
// be found or killed at once.
//
// Tweens are owned by the engine while they run (a script or a gear may keep a handle too): a
// tween that completed or was killed is dropped from the running list; a tween on a UI object
// that was disposed or destroyed is killed without its callbacks.
// Main thread only.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/toolkit/ease.h"
#include "platform/toolkit/types.h"

namespace gui {

class Object;

// Up to four floats; a colour is r, g, b, a and a vector x, y.
struct TweenVector {
  float x = 0, y = 0, z = 0, w = 0;
  bool operator==(const TweenVector&) const = default;
  float& operator[](int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
  float operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
  Vec2 vec2() const { return {x, y}; }
  Color color() const { return {x, y, z, w}; }
  static TweenVector Of(float v) { return {v, 0, 0, 0}; }
  static TweenVector Of(Vec2 v) { return {v.x, v.y, 0, 0}; }
  static TweenVector Of(Color c) { return {c.r, c.g, c.b, c.a}; }
};

// Properties of a UI object a tween can drive. Stored in package files: never renumber.
enum class TweenProperty : uint8_t {
  None = 0, X = 1, Y = 2, Position = 3, Width = 4, Height = 5, Size = 6, ScaleX = 7, ScaleY = 8,
  Scale = 9, Rotation = 10, Alpha = 11, Pivot = 12, Skew = 13, Color = 14,
};

class alignas(64) Tween : public std::enable_shared_from_this<Tween> {
  // What a frame reads and writes, first and together (two cache lines): the timing, the
  // switches, the ease and the values. Callbacks, the curve and the target come after.
  float _elapsed = 0, _delay = 0, _duration = 0, _timeScale = 1, _normalized = 0;
  int _repeat = 0;
  uint8_t _valueSize = 1;
  Easing _ease = Easing::QuadOut;
  bool _yoyo = false, _snapping = false, _paused = false;
  bool _started = false, _completed = false, _killed = false;
  bool _hasObject = false;
  bool _hasCallbacks = false;  // any of start, update and complete is set
  TweenProperty _property = TweenProperty::None;
  TweenVector _start, _end, _value, _delta;

 public:
  using Callback = std::function<void(Tween&)>;

  // A new running tween of 1, 2 or 4 floats.
  static std::shared_ptr<Tween> To(float start, float end, float duration);
  static std::shared_ptr<Tween> To(Vec2 start, Vec2 end, float duration);
  static std::shared_ptr<Tween> To(Color start, Color end, float duration);
  static std::shared_ptr<Tween> To(TweenVector start, TweenVector end, int valueSize, float duration);
  // A tween of an object's property from its current value to `end`, keyed by the object; or
  // from `start` when given. Null for None or a null object.
  static std::shared_ptr<Tween> ToProperty(Object* object, TweenProperty property, TweenVector end, float duration);
  static std::shared_ptr<Tween> FromToProperty(Object* object, TweenProperty property, TweenVector start,
                                               TweenVector end, float duration);
  // A tween that only waits (a delayed call: its complete callback).
  static std::shared_ptr<Tween> DelayedCall(float delay);

  // The tweens keyed by `target` (and driving `property`, unless None): killed, with the end
  // values and complete callbacks when `complete`.
  static void Kill(const void* target, bool complete = false, TweenProperty property = TweenProperty::None);
  static bool IsTweening(const void* target, TweenProperty property = TweenProperty::None);
  // The first running tween of a target (and property), or null.
  static std::shared_ptr<Tween> GetTween(const void* target, TweenProperty property = TweenProperty::None);
  // Advances every running tween by `dt` seconds of the frame clock.
  static void UpdateAll(float dt);
  // Drops every running tween (without callbacks).
  static void Clear();
  static size_t runningCount();
  // No tween is listed at all (a cheap test for hot paths).
  static bool idle() { return s_listed == 0; }

  // Settings; each returns the tween.
  Tween& SetDelay(float seconds);
  Tween& SetDuration(float seconds);
  // `times` extra runs after the first (−1: forever); yoyo runs every other one backwards.
  Tween& SetRepeat(int times, bool yoyo = false);
  Tween& SetTimeScale(float scale);
  Tween& SetEase(Easing ease);
  Tween& SetEaseCurve(const EaseCurve& curve);  // also sets Easing::Custom
  Tween& SetSnapping(bool snap);
  Tween& SetPaused(bool paused);
  // Keys the tween by a target (Kill/IsTweening find it by that); with a UI object and a
  // property the tween also drives that property.
  Tween& SetTarget(const void* target);
  Tween& SetTarget(Object* object, TweenProperty property);
  Tween& OnStart(Callback cb);
  Tween& OnUpdate(Callback cb);
  Tween& OnComplete(Callback cb);
  std::any userData;

  float delay() const { return _delay; }
  float duration() const { return _duration; }
  int repeat() const { return _repeat; }
  bool yoyo() const { return _yoyo; }
  float timeScale() const { return _timeScale; }
  Easing ease() const { return _ease; }
  bool snapping() const { return _snapping; }
  bool paused() const { return _paused; }
  const void* target() const { return _target; }
  TweenProperty property() const { return _property; }
  int valueSize() const { return _valueSize; }

  const TweenVector& startValue() const { return _start; }
  const TweenVector& endValue() const { return _end; }
  // The value now, and how far it moved in the last update.
  const TweenVector& value() const { return _value; }
  const TweenVector& deltaValue() const { return _delta; }
  // Seconds since the tween began (delay included, time scale applied).
  float elapsed() const { return _elapsed; }
  // Progress 0..1 of the current run, before the ease (after yoyo).
  float normalizedTime() const { return _normalized; }
  bool started() const { return _started; }
  bool completed() const { return _completed; }
  bool killed() const { return _killed; }
  bool running() const { return !_completed && !_killed; }

  // Ends the tween; with `complete` it takes its end value and calls complete first.
  void Kill(bool complete = false);
  // Jumps to `time` seconds after the delay (the callbacks run as in an update).
  void Seek(float time);

  Tween() = default;

 private:
  void Advance(float dt);
  // The value at `normalized` (the run's progress after yoyo), from the start and end.
  void Compute(float normalized);
  void ApplyToTarget();
  bool TargetGone() const;
  void Finish(bool callComplete);
  static std::shared_ptr<Tween> Start(TweenVector start, TweenVector end, int size, float duration);
  static inline size_t s_listed = 0;  // the running list's length

  EaseCurve _curve;
  const void* _target = nullptr;
  std::weak_ptr<Object> _object;
  Callback _onStart, _onUpdate, _onComplete;
};

// Reads and writes an object's tweenable property (gears and transitions use these too).
TweenVector GetProperty(Object& object, TweenProperty property);
void SetProperty(Object& object, TweenProperty property, const TweenVector& value);
int PropertySize(TweenProperty property);

}  // namespace gui
