#include "platform/toolkit/transition.h"

#include <algorithm>
#include <map>

#include "platform/toolkit/component.h"

namespace gui {
namespace {
// Playing transitions. A transition removes itself when it stops or is destroyed.
std::vector<Transition*>& Active() {
  static std::vector<Transition*> active;
  return active;
}
}  // namespace

Transition::Transition(Component* owner, std::string name) : _owner(owner), _name(std::move(name)) {}

Transition::~Transition() { std::erase(Active(), this); }

float Transition::totalDuration() const {
  float d = 0;
  for (auto& k : _keyframes) d = std::max(d, k.time);
  return d;
}

void Transition::Play(std::function<void()> onComplete, int times, float delay) {
  Stop(false, false);
  _onComplete = std::move(onComplete);
  _times = times;
  _played = 0;
  _delay = delay;
  _elapsed = 0;
  _playing = true;
  Active().push_back(this);
  if (_delay <= 0) Apply(0);
}

void Transition::Stop(bool setToEnd, bool complete) {
  if (!_playing) return;
  _playing = false;
  std::erase(Active(), this);
  if (setToEnd) Apply(totalDuration());
  auto cb = std::move(_onComplete);
  _onComplete = nullptr;
  if (complete && cb) cb();
}

// Each property of each target moves linearly between the keyframes that set it.
void Transition::Apply(float t) {
  std::map<int, std::vector<const Keyframe*>> byTarget;
  for (auto& k : _keyframes) byTarget[k.target].push_back(&k);
  for (auto& entry : byTarget) {
    const int target = entry.first;
    auto& frames = entry.second;  // a plain reference: lambdas may not capture structured bindings
    Object* obj = target < 0 ? static_cast<Object*>(_owner) : _owner->GetChildAt(static_cast<size_t>(target));
    if (!obj) continue;
    std::stable_sort(frames.begin(), frames.end(), [](auto* a, auto* b) { return a->time < b->time; });
    auto value = [&](std::optional<float> Keyframe::*prop, float current) {
      const Keyframe *before = nullptr, *after = nullptr;
      for (auto* f : frames) {
        if (!(f->*prop)) continue;
        if (f->time <= t) before = f;
        else if (!after) after = f;
      }
      if (!before) return current;
      if (!after) return *(before->*prop);
      float span = after->time - before->time;
      float p = span > 0 ? (t - before->time) / span : 1;
      return *(before->*prop) + (*(after->*prop) - *(before->*prop)) * p;
    };
    float x = value(&Keyframe::x, obj->x()), y = value(&Keyframe::y, obj->y());
    obj->SetPosition(x, y);
    obj->set_alpha(value(&Keyframe::alpha, obj->alpha()));
    obj->SetScale(value(&Keyframe::scaleX, obj->scaleX()), value(&Keyframe::scaleY, obj->scaleY()));
  }
}

void Transition::Advance(float dt) {
  if (_delay > 0) {
    _delay -= dt;
    if (_delay > 0) return;
    dt = -_delay;
    _delay = 0;
  }
  _elapsed += dt;
  float total = totalDuration();
  while (_elapsed >= total) {
    ++_played;
    if (_times > 0 && _played >= _times) {
      Stop(true, true);
      return;
    }
    if (total <= 0) break;
    _elapsed -= total;
  }
  Apply(_elapsed);
}

void Transition::UpdateAll(float dt) {
  auto active = Active();  // callbacks may start or stop transitions, or dispose owners
  for (Transition* t : active)
    if (std::find(Active().begin(), Active().end(), t) != Active().end()) t->Advance(dt);
}

void Transition::StopAll() { Active().clear(); }

}  // namespace gui
