/*
 * Plays a timeline of steps on a component and its children. Start puts the transition on a shared
 * list, UpdateAll advances each one on it by frame time, and Advance hands the time window just
 * crossed to Pass, which starts the steps falling inside it. StartItem then runs the step's hook
 * and creates a tween, plays a sound or nested transition, or sets a value at once. Reverse play
 * mirrors the start times instead of running the clock backwards. Stop is the common end: it kills
 * the tweens and, when asked, writes the final values and calls the completion callback.
 */
#include "platform/toolkit/transition.h"

#include <algorithm>
#include <cmath>

#include "platform/toolkit/byte_buffer.h"
#include "platform/toolkit/controller.h"
#include "platform/toolkit/component.h"
#include "platform/toolkit/object_values.h"

namespace gui {
namespace {
// Playing transitions. A transition removes itself when it stops or is destroyed.
std::vector<Transition*>& Active() {
  // Plain pointers that own nothing, so Stop and the destructor must both take the transition out.
  static std::vector<Transition*> active;
  return active;
}

TweenProperty PropertyOf(TransitionAction a) {
  switch (a) {
    case TransitionAction::XY: return TweenProperty::Position;
    case TransitionAction::Size: return TweenProperty::Size;
    case TransitionAction::Scale: return TweenProperty::Scale;
    case TransitionAction::Pivot: return TweenProperty::Pivot;
    case TransitionAction::Alpha: return TweenProperty::Alpha;
    case TransitionAction::Rotation: return TweenProperty::Rotation;
    case TransitionAction::Color: return TweenProperty::Color;
    case TransitionAction::Skew: return TweenProperty::Skew;
    default: return TweenProperty::None;
  }
}

float Span(const TransitionStep& it) {
  if (!it.tween && it.action != TransitionAction::Shake) return 0;
  if (it.action == TransitionAction::Shake) return it.duration;
  // Repeats come on top of the first run: duration 0.5 with repeat 2 spans 1.5, and a negative
  // repeat counts as one run.
  return it.duration * static_cast<float>(std::max(0, it.repeat) + 1);
}
}  // namespace

std::function<void(const std::string&, float)> Transition::soundPlayer;

TransitionStep TransitionStep::Tween(float time, float duration, Object* target, TransitionAction action,
                                     TweenVector from, TweenVector to) {
  TransitionStep it = Tween(time, duration, -1, action, from, to);
  if (target) it.object = target->weak_from_this();
  return it;
}

TransitionStep TransitionStep::Tween(float time, float duration, int childIndex, TransitionAction action,
                                     TweenVector from, TweenVector to) {
  TransitionStep it;
  it.time = time;
  it.duration = duration;
  it.target = childIndex;
  it.action = action;
  it.tween = true;
  it.from = from;
  it.to = to;
  return it;
}

TransitionStep TransitionStep::Instant(float time, int childIndex, TransitionAction action, TweenVector to) {
  TransitionStep it;
  it.time = time;
  it.target = childIndex;
  it.action = action;
  it.to = to;
  return it;
}

Transition::Transition(Component* owner, std::string name) : _owner(owner), _name(std::move(name)) {}

Transition::~Transition() {
  std::erase(Active(), this);
  KillTweens();
}

float Transition::totalDuration() const {
  float d = 0;
  for (auto& k : _items) d = std::max(d, k.time + Span(k));
  return d;
}

void Transition::Play(int times, float delay, std::function<void()> onComplete) {
  Start(false, times, delay, std::move(onComplete));
}

void Transition::PlayReverse(int times, float delay, std::function<void()> onComplete) {
  Start(true, times, delay, std::move(onComplete));
}

void Transition::Start(bool reverse, int times, float delay, std::function<void()> onComplete) {
  Stop(false, false);
  _onComplete = std::move(onComplete);
  _reversed = reverse;
  _times = times;
  _played = 0;
  _delay = std::max(0.0f, delay);
  _time = 0;
  _paused = false;
  _playing = true;
  Active().push_back(this);
  // The window excludes its lower bound, so -1 is needed to catch steps at time 0. With a delay,
  // Advance makes this call once the delay is over.
  if (_delay <= 0) Pass(-1, 0);
}

void Transition::Stop(bool setToEnd, bool complete) {
  if (!_playing) return;
  // Cleared first, so a Stop made from anything called below returns at once.
  _playing = false;
  std::erase(Active(), this);
  KillTweens();
  if (setToEnd) {
    // In the order the items end (reversed: the order they start, from the last), so the
    // value that stays is the one the timeline would have left.
    std::vector<size_t> order(_items.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The last write wins: of two fades ending at 1 and 2 seconds, the second is applied last and
    // its value stays. Ties keep the list order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      if (_reversed) return _items[a].time > _items[b].time;
      return _items[a].time + Span(_items[a]) < _items[b].time + Span(_items[b]);
    });
    for (size_t i : order) ApplyEnd(i, _reversed);
  }
  // Taken out before the call, because the callback may start a new run that sets its own
  // callback, or may release this transition.
  auto cb = std::move(_onComplete);
  _onComplete = nullptr;
  if (complete && cb) cb();
}

void Transition::SetPaused(bool paused) {
  _paused = paused;
  for (auto& t : _tweens) t->SetPaused(paused);
}

void Transition::set_timeScale(float scale) {
  _timeScale = std::max(0.0f, scale);
  for (auto& t : _tweens) t->SetTimeScale(_timeScale);
}

void Transition::KillTweens() {
  // Moved out so nothing set off by Kill can change the vector being walked.
  auto list = std::move(_tweens);
  _tweens.clear();
  for (auto& t : list) t->Kill(false);
}

Object* Transition::TargetOf(const TransitionStep& item) const {
  // A bound object wins over the child index; if it is disposed but still held somewhere, the step
  // has no target and is not redirected to the owner.
  if (auto o = item.object.lock()) return o->isDisposed() ? nullptr : o.get();
  if (!_owner) return nullptr;
  if (item.target < 0) return _owner;
  return _owner->GetChildAt(static_cast<size_t>(item.target));
}

// Progress `p` runs 0..total in both directions; reversed, an item starts where it ends.
void Transition::Pass(float from, float to) {
  float total = totalDuration();
  std::vector<size_t> due;
  for (size_t i = 0; i < _items.size(); ++i) {
    const auto& it = _items[i];
    // With a total of 3, a step at time 1 that spans 0.5 starts at 3 - 1.5 = 1.5 in reverse.
    float s = _reversed ? total - (it.time + Span(it)) : it.time;
    // Open below and closed above, so a step on the border of two windows starts once.
    if (s > from && s <= to) due.push_back(i);
  }
  std::stable_sort(due.begin(), due.end(), [&](size_t a, size_t b) {
    float sa = _reversed ? total - (_items[a].time + Span(_items[a])) : _items[a].time;
    float sb = _reversed ? total - (_items[b].time + Span(_items[b])) : _items[b].time;
    return sa < sb;
  });
  for (size_t i : due) {
    if (!_playing) return;
    const auto& it = _items[i];
    float s = _reversed ? total - (it.time + Span(it)) : it.time;
    // A step at 1.0 found in a window ending at 1.1 is 0.1 late, and its tween is moved on by that
    // much.
    StartItem(i, std::max(0.0f, to - s));
  }
}

void Transition::StartItem(size_t index, float late) {
  TransitionStep& it = _items[index];
  if (!it.label.empty())
    if (auto h = _hooks.find(it.label); h != _hooks.end() && h->second) {
      // Copied because the hook may replace itself through SetHook. It runs before the target is
      // looked up, so it can still change this step's target or values.
      auto hook = h->second;
      hook();
      if (!_playing) return;
    }
  Object* obj = TargetOf(it);
  if (!obj) return;
  TweenProperty prop = PropertyOf(it.action);
  if (it.action == TransitionAction::Shake) {
    std::weak_ptr<Object> weak = obj->weak_from_this();
    Vec2 origin{obj->x(), obj->y()};
    float amp = it.to.x;
    auto t = Tween::To(0.0f, 1.0f, it.duration);
    t->SetEase(Easing::Linear).SetTarget(obj).SetTimeScale(_timeScale);
    auto place = [weak, origin, amp](float p, bool end) {
      auto o = weak.lock();
      if (!o || o->isDisposed()) return;
      if (end) return o->SetPosition(origin.x, origin.y);
      // The swing fades in a straight line: amplitude 10 at p 0.5 leaves 5. The end call puts back
      // the exact origin.
      float k = amp * (1 - p);
      o->SetPosition(origin.x + k * std::sin(p * 40.0f), origin.y + k * std::cos(p * 33.0f));
    };
    t->OnUpdate([place](Tween& tw) { place(tw.value().x, false); });
    t->OnComplete([place](Tween&) { place(1, true); });
    t->Seek(late);
    if (t->running()) _tweens.push_back(t);
    return;
  }
  if (prop != TweenProperty::None) {
    if (!it.tween) return SetProperty(*obj, prop, it.to);
    TweenVector a = _reversed ? it.to : it.from, b = _reversed ? it.from : it.to;
    auto t = Tween::FromToProperty(obj, prop, a, b, it.duration);
    if (it.ease == Easing::Custom) t->SetEaseCurve(it.curve);
    else t->SetEase(it.ease);
    t->SetRepeat(it.repeat, it.yoyo).SetTimeScale(_timeScale).SetPaused(_paused);
    t->Seek(late);
    if (t->running()) _tweens.push_back(t);
    std::erase_if(_tweens, [](auto& x) { return !x->running(); });
    return;
  }
  switch (it.action) {
    case TransitionAction::Sound:
      if (soundPlayer) soundPlayer(it.text, it.to.x > 0 ? it.to.x : 1.0f);
      break;
    case TransitionAction::Transition:
      // A nested transition plays forwards whatever the direction here, with a play count of at
      // least 1, so it is not started as endless; naming this same transition is ignored.
      if (auto* c = dynamic_cast<Component*>(obj))
        if (Transition* nested = c->GetTransition(it.text); nested && nested != this)
          nested->Play(it.number > 0 ? it.number : 1, 0);
      break;
    default: ApplyEnd(index, false); break;
  }
}

// The value an item leaves (`atStart`: the value it starts from, for a reversed end).
void Transition::ApplyEnd(size_t index, bool atStart) {
  const TransitionStep& it = _items[index];
  Object* obj = TargetOf(it);
  if (!obj) return;
  TweenProperty prop = PropertyOf(it.action);
  if (prop != TweenProperty::None) {
    bool backwards = it.tween && it.yoyo && it.repeat % 2 == 1;
    // A yoyo with an odd repeat ends where it began: from, to, from with repeat 1. So forward it
    // leaves `from` and reversed it leaves `to`; a step without a tween leaves `to` both ways.
    SetProperty(*obj, prop, (atStart && it.tween) != backwards ? it.from : it.to);
    return;
  }
  switch (it.action) {
    case TransitionAction::Visible: obj->set_visible(it.flag); break;
    case TransitionAction::Grayed: obj->set_grayed(it.flag); break;
    case TransitionAction::Text: SetObjectText(*obj, it.text); break;
    case TransitionAction::Icon: SetObjectIcon(*obj, it.text); break;
    case TransitionAction::Animation: SetObjectAnimation(*obj, it.flag, it.number); break;
    case TransitionAction::ControllerPage:
      if (auto* c = dynamic_cast<Component*>(obj))
        if (Controller* ctl = c->GetController(it.text)) ctl->SelectPage(it.page);
      break;
    default: break;
  }
}

bool Transition::SetHook(const std::string& label, std::function<void()> hook) {
  bool found = std::any_of(_items.begin(), _items.end(), [&](auto& i) { return i.label == label; });
  if (found) _hooks[label] = std::move(hook);
  return found;
}

bool Transition::SetValue(const std::string& label, TweenVector from, TweenVector to) {
  bool found = false;
  for (auto& i : _items)
    if (i.label == label) {
      i.from = from;
      i.to = to;
      found = true;
    }
  return found;
}

bool Transition::SetValue(const std::string& label, TweenVector to) {
  bool found = false;
  for (auto& i : _items)
    if (i.label == label) {
      i.to = to;
      found = true;
    }
  return found;
}

bool Transition::SetText(const std::string& label, const std::string& text) {
  bool found = false;
  for (auto& i : _items)
    if (i.label == label) {
      i.text = text;
      found = true;
    }
  return found;
}

bool Transition::SetTarget(const std::string& label, Object* target) {
  bool found = false;
  for (auto& i : _items)
    if (i.label == label) {
      // Null clears the binding, and the step goes back to its child index.
      i.object = target ? target->weak_from_this() : std::weak_ptr<Object>();
      found = true;
    }
  return found;
}

bool Transition::SetDuration(const std::string& label, float duration) {
  bool found = false;
  for (auto& i : _items)
    if (i.label == label) {
      // totalDuration is worked out anew on each use, so a change during play moves the end of the
      // run at once.
      i.duration = std::max(0.0f, duration);
      found = true;
    }
  return found;
}

float Transition::GetLabelTime(const std::string& label) const {
  for (auto& i : _items)
    if (i.label == label) return i.time;
  return -1;
}

void Transition::Advance(float dt) {
  if (_paused) return;
  dt *= _timeScale;
  if (_delay > 0) {
    _delay -= dt;
    if (_delay > 0) return;
    // The overshoot goes to the timeline: delay 0.1 less a dt of 0.25 leaves 0.15 to play this
    // frame.
    dt = -_delay;
    _delay = 0;
    Pass(-1, 0);
    if (!_playing) return;
  }
  float total = totalDuration();
  float before = _time;
  _time += dt;
  Pass(before, std::min(_time, total));
  while (_playing && _time >= total) {
    ++_played;
    if (_times > 0 && _played >= _times) {
      // Must be followed by the return: the callback may have started the transition again.
      Stop(true, true);
      return;
    }
    // Without this exit, an endless run of zero length would never leave the loop.
    if (total <= 0) {
      _time = 0;
      break;
    }
    // Surplus time carries into the next pass: 2.3 on a total of 2 restarts at 0.3. The old tweens
    // are killed before that pass so they cannot write over it.
    _time -= total;
    KillTweens();
    Pass(-1, std::min(_time, total));
  }
}

void Transition::UpdateAll(float dt) {
  auto active = Active();  // callbacks may start or stop transitions, or dispose owners
  // The copy may hold pointers to transitions destroyed by an earlier callback, so each is looked
  // up in the live list before use.
  for (Transition* t : active)
    if (std::find(Active().begin(), Active().end(), t) != Active().end()) {
      // A hook or the end callback may let go of the component and its transitions.
      auto keep = t->weak_from_this().lock();
      t->Advance(dt);
    }
}

void Transition::StopAll() { Active().clear(); }

// The reads must keep this order, as it is the record's layout. A short record, or an action or
// ease number beyond the known ones, gives null instead of a partial transition.
std::shared_ptr<Transition> Transition::Read(ByteBuffer& b, Component* owner) {
  auto t = std::make_shared<Transition>(owner, b.ReadString());
  t->autoPlay = b.ReadBool();
  t->autoPlayTimes = b.ReadInt();
  t->autoPlayDelay = b.ReadFloat();
  int count = b.ReadUshort();
  for (int i = 0; i < count && b.ok(); ++i) {
    TransitionStep it;
    it.time = b.ReadFloat();
    it.target = b.ReadShort();
    int action = b.ReadByte();
    if (action >= kTransitionActionCount) return nullptr;
    it.action = static_cast<TransitionAction>(action);
    it.label = b.ReadString();
    it.tween = b.ReadBool();
    it.duration = b.ReadFloat();
    int ease = b.ReadByte();
    if (ease >= kEaseTypeCount) return nullptr;
    it.ease = static_cast<Easing>(ease);
    // Curve points are in the record only for a custom ease; reading them otherwise would shift
    // each later field.
    if (it.ease == Easing::Custom) {
      it.curve.x1 = b.ReadFloat();
      it.curve.y1 = b.ReadFloat();
      it.curve.x2 = b.ReadFloat();
      it.curve.y2 = b.ReadFloat();
    }
    it.repeat = b.ReadInt();
    it.yoyo = b.ReadBool();
    for (int k = 0; k < 4; ++k) it.from[k] = b.ReadFloat();
    for (int k = 0; k < 4; ++k) it.to[k] = b.ReadFloat();
    it.text = b.ReadString();
    it.page = b.ReadString();
    it.flag = b.ReadBool();
    it.number = b.ReadInt();
    t->_items.push_back(std::move(it));
  }
  return b.ok() ? t : nullptr;
}

}  // namespace gui
