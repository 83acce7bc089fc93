// Transition: a named timeline of items on a component's children or the component itself.
// Each item starts at a time and is either a tween of the target's property (from, to,
// duration, ease, repeat, yoyo), run by the tween engine on the frame clock and keyed by the
// target (so gears on that property hold still meanwhile), or an instant that takes effect
// when the timeline passes its time. Items may carry a label: hooks run at labelled items, and
// SetValue/SetTarget fill a transition at run time.
//
// Item kinds: position, size, scale, pivot, alpha, rotation, colour, skew (tweens or
// instants); visible, grayed, text, icon, animation (playing and frame), sound, a nested
// transition, a controller page (instants); shake (a decaying wobble of the position).
//
// Playing: Play(times, delay, onComplete) runs the timeline `times` times (0 or less: until
// stopped) after `delay` seconds; PlayReverse runs it from the end to the start (tweens go from
// `to` back to `from`). Stop(setToEnd) ends it, the items at their end values when set (the end
// callback runs only with `complete`). SetPaused holds the timeline and its tweens; timeScale
// speeds both. autoPlay plays the transition each time its component joins the stage.
// Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/ease.h"
#include "platform/toolkit/tween.h"

namespace gui {

class ByteBuffer;
class Component;
class Object;

// Stored in package files: never renumber.
enum class TransitionAction : uint8_t {
  XY = 0, Size = 1, Scale = 2, Pivot = 3, Alpha = 4, Rotation = 5, Color = 6, Skew = 7,
  Visible = 8, Grayed = 9, Text = 10, Icon = 11, Animation = 12, Sound = 13, Transition = 14,
  ControllerPage = 15, Shake = 16,
};
constexpr int kTransitionActionCount = 17;

struct TransitionStep {
  float time = 0;
  // The target: a child by index (−1: the component itself), unless `object` is set.
  int target = -1;
  std::weak_ptr<Object> object;
  TransitionAction action = TransitionAction::Alpha;
  std::string label;
  // A tween (numeric kinds and shake) or an instant taking `to`.
  bool tween = false;
  float duration = 0;
  Easing ease = Easing::QuadOut;
  EaseCurve curve;
  int repeat = 0;
  bool yoyo = false;
  TweenVector from, to;  // shake: to.x amplitude
  // Text and icon: the text; sound: the path; nested transition: its name (on the target
  // component); controller page: the controller's name (on the target component).
  std::string text;
  // Controller page: the page id.
  std::string page;
  // Visible, grayed, animation playing: the switch; animation frame and nested play times.
  bool flag = false;
  int number = 0;

  static TransitionStep Tween(float time, float duration, Object* target, TransitionAction action, TweenVector from,
                              TweenVector to);
  static TransitionStep Tween(float time, float duration, int childIndex, TransitionAction action, TweenVector from,
                              TweenVector to);
  static TransitionStep Instant(float time, int childIndex, TransitionAction action, TweenVector to = {});
};

class Transition : public std::enable_shared_from_this<Transition> {
 public:
  Transition(Component* owner, std::string name);
  ~Transition();

  const std::string& name() const { return _name; }
  Component* owner() const { return _owner; }
  void Detach() { _owner = nullptr; }

  std::vector<TransitionStep>& items() { return _items; }
  void AddItem(TransitionStep item) { _items.push_back(std::move(item)); }
  // The time the last item ends.
  float totalDuration() const;

  void Play(int times = 1, float delay = 0, std::function<void()> onComplete = {});
  void Play(std::function<void()> onComplete, int times = 1, float delay = 0) {
    Play(times, delay, std::move(onComplete));
  }
  void PlayReverse(int times = 1, float delay = 0, std::function<void()> onComplete = {});
  // With setToEnd every item takes its end value (the start values when playing in reverse);
  // the end callback runs when `complete` is set.
  void Stop(bool setToEnd = true, bool complete = false);
  bool playing() const { return _playing; }
  bool reversed() const { return _reversed; }
  bool paused() const { return _paused; }
  void SetPaused(bool paused);
  float timeScale() const { return _timeScale; }
  void set_timeScale(float scale);
  // Seconds into the current run (0 at the start; counts down while reversed).
  float time() const { return _time; }

  // Labelled items: hooks run when the timeline passes the item; values and targets filled at
  // run time. False when no item has the label.
  bool SetHook(const std::string& label, std::function<void()> hook);
  void ClearHooks() { _hooks.clear(); }
  bool SetValue(const std::string& label, TweenVector from, TweenVector to);
  bool SetValue(const std::string& label, TweenVector to);
  bool SetText(const std::string& label, const std::string& text);
  bool SetTarget(const std::string& label, Object* target);
  bool SetDuration(const std::string& label, float duration);
  float GetLabelTime(const std::string& label) const;

  // Plays on joining the stage.
  bool autoPlay = false;
  int autoPlayTimes = 1;
  float autoPlayDelay = 0;

  // Plays the sounds of sound items (the host sets it); none by default.
  static std::function<void(const std::string& path, float volume)> soundPlayer;

  // Reads one transition of a component description's section 2 (docs/formats.md); null
  // when it is malformed.
  static std::shared_ptr<Transition> Read(ByteBuffer& buffer, Component* owner);

  // Advances every playing transition by `dt` seconds (the stage calls it once per frame).
  static void UpdateAll(float dt);
  static void StopAll();

 private:
  void Start(bool reverse, int times, float delay, std::function<void()> onComplete);
  void Advance(float dt);
  // Items whose start lies in (from, to] forwards, or [to, from) backwards, start now.
  void Pass(float from, float to);
  void StartItem(size_t index, float late);
  void ApplyEnd(size_t index, bool atStart);
  Object* TargetOf(const TransitionStep& item) const;
  void KillTweens();
  Component* _owner;
  std::string _name;
  std::vector<TransitionStep> _items;
  std::map<std::string, std::function<void()>> _hooks;
  std::vector<std::shared_ptr<gui::Tween>> _tweens;
  std::function<void()> _onComplete;
  bool _playing = false, _reversed = false, _paused = false;
  int _times = 1, _played = 0;
  float _delay = 0, _time = 0, _timeScale = 1;
};

}  // namespace gui
