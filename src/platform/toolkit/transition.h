// Transition: a named, keyframed animation of a component's children (position, alpha,
// scale), played by the stage's update pass, with an end callback.
// Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace gui {

class Component;
class Object;

struct Keyframe {
  int target = -1;  // child index; -1 = the owner itself
  float time = 0;   // seconds from the start
  std::optional<float> x, y, alpha, scaleX, scaleY;
};

class Transition {
 public:
  Transition(Component* owner, std::string name);
  ~Transition();

  const std::string& name() const { return _name; }
  Component* owner() const { return _owner; }
  std::vector<Keyframe>& keyframes() { return _keyframes; }
  float totalDuration() const;

  // Plays `times` times (0: forever) after `delay` seconds; onComplete runs once at the end.
  void Play(std::function<void()> onComplete = {}, int times = 1, float delay = 0);
  // Stops; with setToEnd the last keyframe's values are applied; the end callback runs when
  // `complete` is set.
  void Stop(bool setToEnd = true, bool complete = false);
  bool playing() const { return _playing; }

  // Advances every playing transition by `dt` seconds (the stage calls it once per frame).
  static void UpdateAll(float dt);
  static void StopAll();

 private:
  void Apply(float t);
  void Advance(float dt);
  Component* _owner;
  std::string _name;
  std::vector<Keyframe> _keyframes;
  std::function<void()> _onComplete;
  bool _playing = false;
  int _times = 1, _played = 0;
  float _delay = 0, _elapsed = 0;
};

}  // namespace gui
