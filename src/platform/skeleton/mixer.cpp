/*
 * Plays animation entries on tracks and blends them onto a skeleton. SetAnimation and AddAnimation
 * build entries through Make, Update moves their time on and hands over to queued followers, and
 * Apply reads that state to write a pose. Code that ends or passes something does not call user
 * callbacks itself: it appends to _pending, and Drain runs them once the tracks are consistent
 * again.
 */
#include "platform/skeleton/mixer.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "platform/engine/log.h"
#include "platform/skeleton/pose.h"
#include "platform/skeleton/skeleton.h"

namespace skel {

namespace {

// A runaway chain of callbacks (each end setting an animation whose end sets another, ...)
// stops here instead of hanging the frame.
constexpr size_t MaxCallbacksPerDrain = 10000;

bool Finite(float f) { return std::isfinite(f); }

}  // namespace

// ---- Cue ------------------------------------------------------------------------------

Cue::Cue(std::shared_ptr<const Animation> animation, int track, bool loop)
    : loop(loop), _animation(std::move(animation)), _track(track) {}

void Cue::set_timeScale(float scale) {
  if (!Finite(scale) || scale < 0) {
    eng::Log::Error("skeleton track entry " + animationName() + ": the time scale must be a finite number, 0 or more");
    return;
  }
  // Zero freezes the entry, and Advance checks for it before dividing by the scale. Barring
  // negative values keeps time moving forward, which the from/to windows of CollectEvents count
  // on.
  _timeScale = scale;
}

// A negative time is accepted and acts as a delay: until it reaches 0 the entry collects no events
// and Apply skips its track. Events jumped over by this call do not fire, because Advance starts
// its window at the time it finds here.
void Cue::set_trackTime(float time) {
  if (!Finite(time)) {
    eng::Log::Error("skeleton track entry " + animationName() + ": the track time must be a finite number");
    return;
  }
  _trackTime = time;
}

void Cue::set_mixDuration(float seconds) {
  if (!Finite(seconds) || seconds < 0) {
    eng::Log::Error("skeleton track entry " + animationName() + ": the mix duration must be a finite number, 0 or more");
    return;
  }
  _mixDuration = seconds;
}

// With a duration of 2, a track time of 5 poses 1 when looping and 2 otherwise. A running delay
// counts as 0, and an empty animation returns early because fmod by zero gives NaN.
float Cue::animationTime() const {
  const float d = _animation->duration;
  const float t = std::max(_trackTime, 0.0f);
  if (d <= 0) return 0;
  return loop ? std::fmod(t, d) : std::min(t, d);
}

// ---- Mixer --------------------------------------------------------------------------

Mixer::Mixer(std::shared_ptr<Rig> data) : _data(std::move(data)) {}

void Mixer::set_timeScale(float scale) {
  if (!Finite(scale) || scale < 0) {
    eng::Log::Error("skeleton animation state: the time scale must be a finite number, 0 or more");
    return;
  }
  _timeScale = scale;
}

// Holds the checks SetAnimation and AddAnimation share; `who` only names the caller in the log.
// The entry is not yet on a track: the caller places it.
std::shared_ptr<Cue> Mixer::Make(int track, const std::string& name, bool loop, const char* who) {
  const std::string skeleton = _data ? _data->name() : std::string("(none)");
  if (track < 0 || track >= MaxTracks) {
    eng::Log::Error("skeleton " + skeleton + ": " + who + ": track " + std::to_string(track) + " is not between 0 and " +
                    std::to_string(MaxTracks - 1));
    return nullptr;
  }
  auto animation = _data ? _data->FindAnimation(name) : nullptr;
  if (!animation) {
    eng::Log::Error("skeleton " + skeleton + ": " + who + ": there is no animation \"" + name + "\"");
    return nullptr;
  }
  // Grows only after all checks passed, so a refused call leaves the tracks alone. Resizing can
  // move the Track objects, so callers take their reference after Make returns.
  if (_tracks.size() <= static_cast<size_t>(track)) _tracks.resize(track + 1);
  return std::make_shared<Cue>(std::move(animation), track, loop);
}

// The _ended flag makes this harmless to repeat, so an entry gets a single End callback. The
// pending record shares ownership, which keeps the entry alive until that callback has run.
void Mixer::EndEntry(const std::shared_ptr<Cue>& entry) {
  if (!entry || entry->_ended) return;
  entry->_ended = true;
  entry->_mixingFrom.reset();
  _pending.push_back({Kind::End, entry, {}});
}

std::shared_ptr<Cue> Mixer::SetAnimation(int track, const std::string& name, bool loop) {
  auto entry = Make(track, name, loop, "SetAnimation");
  if (!entry) return nullptr;
  Track& t = _tracks[track];
  // Queued entries end before the current one, so their `end` callbacks also run first, even
  // though they never played.
  for (auto& queued : t.queue) EndEntry(queued);
  t.queue.clear();
  if (auto current = t.current) {
    // The old entry keeps moving while it mixes out; a mix duration set on the new entry
    // after this call still applies.
    if (current->_trackTime >= 0) {
      // Only one level of mixing is kept. Without this cut, quick replacements would build an ever
      // longer chain of old entries holding each other alive.
      current->_mixingFrom.reset();
      entry->_mixingFrom = current;
    }
    entry->_mixDuration = defaultMix;
    EndEntry(current);
  }
  // The new entry must be in place before Drain, so callbacks see it through GetCurrent. One of
  // them may replace it again, in which case the returned entry has already ended.
  t.current = entry;
  Drain();
  return entry;
}

std::shared_ptr<Cue> Mixer::AddAnimation(int track, const std::string& name, bool loop, float delay) {
  if (!Finite(delay)) {
    eng::Log::Error("skeleton AddAnimation: the delay must be a finite number");
    return nullptr;
  }
  auto entry = Make(track, name, loop, "AddAnimation");
  if (!entry) return nullptr;
  Track& t = _tracks[track];
  entry->_delay = delay;
  // With nothing to wait for, the delay becomes negative track time: 1.5 s starts the entry at
  // -1.5 and Update counts it up to 0. No callback is pending, so there is no Drain.
  if (!t.current) {
    entry->_delay = std::max(delay, 0.0f);
    entry->_trackTime = -entry->_delay;
    t.current = entry;
    return entry;
  }
  const bool afterCurrent = t.queue.empty();
  const Cue& last = afterCurrent ? *t.current : *t.queue.back();
  const float d = last.animationDuration();
  // A follower of a queued entry is measured from that entry's start, as it has not played yet.
  const float lastTime = afterCurrent ? std::max(last._trackTime, 0.0f) : 0.0f;
  if (delay > 0) {
    entry->_startAt = lastTime + delay;
  } else {
    // The end of the loop the previous entry is in (its end, for a non-looping one).
    float endAt = d;
    // Looping with duration 2 at time 5: floor(2.5) + 1 = 3 loops, so endAt is 6, and a delay of
    // -0.5 starts the follower at 5.5. A zero-length loop has no end to wait for and uses the
    // current time.
    if (last.loop && d > 0) endAt = (std::floor(lastTime / d) + 1) * d;
    else if (last.loop) endAt = lastTime;
    entry->_startAt = std::max(0.0f, endAt + delay);
  }
  // Copied now, so later changes to defaultMix do not reach entries already queued.
  entry->_mixDuration = defaultMix;
  t.queue.push_back(entry);
  return entry;
}

std::shared_ptr<Cue> Mixer::GetCurrent(int track) const {
  if (track < 0 || static_cast<size_t>(track) >= _tracks.size()) return nullptr;
  return _tracks[track].current;
}

// Leaves the callbacks to the caller, so ClearTracks can empty all tracks before user code runs.
// Draining per track would let a callback start an animation that the same loop then clears.
void Mixer::ClearTrackQuietly(int track) {
  if (track < 0 || static_cast<size_t>(track) >= _tracks.size()) return;
  Track& t = _tracks[track];
  if (t.current) EndEntry(t.current);
  for (auto& queued : t.queue) EndEntry(queued);
  t.current.reset();
  t.queue.clear();
}

void Mixer::ClearTrack(int track) {
  ClearTrackQuietly(track);
  Drain();
}

void Mixer::ClearTracks() {
  for (size_t i = 0; i < _tracks.size(); ++i) ClearTrackQuietly(static_cast<int>(i));
  Drain();
}

// Queues the events in the window after `from` up to and including `to`, so an event on the border
// of two updates fires once. The first window includes `from` as well, or events at time 0 would
// be missed; _started must therefore be set after this call.
void Mixer::CollectEvents(Cue& entry, float from, float to) {
  const auto& events = entry._animation->events;
  if (events.empty()) return;
  const bool first = !entry._started;
  const float d = entry._animation->duration;
  auto fire = [&](float lo, float hi, bool inclusiveLo) {
    for (auto& e : events)
      if ((e.time > lo || (inclusiveLo && e.time == lo)) && e.time <= hi) _pending.push_back({Kind::Event, entry.shared_from_this(), e.name});
  };
  if (d <= 0) {
    if (first) fire(0, 0, true);
    return;
  }
  if (!entry.loop) {
    if (from < d || first) fire(from, std::min(to, d), first);
    return;
  }
  // A step of a whole loop or more fires each event once, not once per loop passed.
  if (to - from >= d) {
    fire(0, d, true);
    return;
  }
  const float fw = std::fmod(from, d), tw = std::fmod(to, d);
  // The step crosses the loop point. With duration 2, going from 1.5 to 2.5 fires what lies after
  // 1.5 up to 2, then 0 up to 0.5.
  if (std::floor(to / d) > std::floor(from / d)) {
    fire(fw, d, first);
    fire(0, tw, true);
  } else {
    fire(fw, tw, first);
  }
}

void Mixer::Advance(Track& track, float dt) {
  auto cur = track.current;
  if (!cur) return;
  // The outgoing entry moves at its own speed but collects no events or completions. The mix time
  // ignores the entries' time scales, so a slowed entry still fades in on schedule.
  if (auto from = cur->_mixingFrom) {
    from->_trackTime += dt * from->_timeScale;
    cur->_mixTime += dt;
    if (cur->_mixTime >= cur->_mixDuration) cur->_mixingFrom.reset();
  }
  float old = cur->_trackTime;
  cur->_trackTime += dt * cur->_timeScale;
  // Each pass settles one entry; a follower that takes over gets the time left over. Bounded
  // by the queue, so zero-length entries cannot spin.
  for (size_t pass = 0, passes = track.queue.size() + 1; pass < passes; ++pass) {
    if (cur->_trackTime >= 0) {
      // An update that ends a delay starts its window at 0: going from -0.2 to 0.3 covers 0 to
      // 0.3.
      const float from = std::max(old, 0.0f), to = cur->_trackTime;
      CollectEvents(*cur, from, to);
      const float d = cur->_animation->duration;
      bool completed = false;
      // A zero-length animation has no end to cross, so it completes on its first pass, looping or
      // not.
      if (d <= 0) completed = !cur->_started;
      else if (cur->loop) completed = std::floor(to / d) > std::floor(from / d);
      else completed = from < d && to >= d;
      if (completed) {
        ++cur->_completions;
        _pending.push_back({Kind::Complete, cur, {}});
      }
      cur->_started = true;
    }
    if (track.queue.empty()) break;
    auto next = track.queue.front();
    if (cur->_trackTime < next->_startAt) break;
    const float overshootAnim = cur->_trackTime - next->_startAt;
    // Converts the surplus from the old entry's animation time back to seconds. At 2.5 with a
    // start at 2 and speed 2, 0.5 / 2 = 0.25 s is left; a follower at speed 0.5 begins at 0.125,
    // with 0.25 s of its mix done.
    const float overshoot = cur->_timeScale > 0 ? overshootAnim / cur->_timeScale : 0.0f;
    track.queue.pop_front();
    next->_trackTime = overshoot * next->_timeScale;
    cur->_mixingFrom.reset();
    next->_mixingFrom = cur;
    next->_mixTime = overshoot;
    track.current = next;
    EndEntry(cur);
    cur = next;
    // The follower's event window begins at its own start, not at the old entry's time.
    old = 0;
  }
}

void Mixer::Update(float dt) {
  if (!Finite(dt) || dt < 0) {
    eng::Log::Error("skeleton animation state: Update needs a time step that is a finite number, 0 or more");
    return;
  }
  const float scaled = dt * _timeScale;
  // Advance only queues callbacks. Running them inside this loop could let one resize _tracks
  // while it is being walked.
  for (auto& track : _tracks) Advance(track, scaled);
  Drain();
}

void Mixer::Apply(Skeleton& skeleton) const {
  // Discards bone and slot changes made by hand, so those belong after Apply and need another
  // UpdateWorldTransform.
  skeleton.SetToSetupPose();
  for (auto& track : _tracks) {
    const auto& cur = track.current;
    if (!cur || cur->_trackTime < 0) continue;
    const auto& from = cur->_mixingFrom;
    if (!from || cur->_mixDuration <= 0 || cur->_mixTime >= cur->_mixDuration) {
      cur->_animation->Apply(skeleton, cur->animationTime(), 1);
      continue;
    }
    // A cross-fade between the two whole poses, so what only the old entry keys fades out too.
    const float alpha = std::clamp(cur->_mixTime / cur->_mixDuration, 0.0f, 1.0f);
    // The base is the pose left by lower tracks. Both animations start from it, so a channel
    // neither one keys keeps that value. If only the old one keys a rotation, 40 over a base of 0,
    // alpha 0.25 gives 40 + (0 - 40) * 0.25 = 30.
    const std::vector<Bone> baseBones = skeleton.bones();
    const std::vector<Slot> baseSlots = skeleton.slots();
    from->_animation->Apply(skeleton, from->animationTime(), 1);
    const std::vector<Bone> fromBones = skeleton.bones();
    const std::vector<Slot> fromSlots = skeleton.slots();
    skeleton.bones() = baseBones;
    skeleton.slots() = baseSlots;
    cur->_animation->Apply(skeleton, cur->animationTime(), 1);
    auto mix = [alpha](float a, float b) { return a + (b - a) * alpha; };
    for (size_t i = 0; i < skeleton.bones().size(); ++i) {
      Bone& b = skeleton.bones()[i];
      const Bone& f = fromBones[i];
      b.x = mix(f.x, b.x);
      b.y = mix(f.y, b.y);
      b.rotation = mix(f.rotation, b.rotation);
      b.scaleX = mix(f.scaleX, b.scaleX);
      b.scaleY = mix(f.scaleY, b.scaleY);
    }
    for (size_t i = 0; i < skeleton.slots().size(); ++i) {
      Slot& s = skeleton.slots()[i];
      const Slot& f = fromSlots[i];
      // Regions cannot be blended, so the old one shows for the first half of the mix.
      if (alpha < 0.5f) s.attachment = f.attachment;
      s.color = {mix(f.color.r, s.color.r), mix(f.color.g, s.color.g), mix(f.color.b, s.color.b),
                 mix(f.color.a, s.color.a)};
    }
  }
  skeleton.UpdateWorldTransform();
}

// A call made from inside a callback returns at once, and the outer loop, which rereads the size
// on each pass, reaches the new records in order. Chained callbacks thus do not nest.
void Mixer::Drain() {
  if (_draining) return;
  _draining = true;
  size_t i = 0;
  for (; i < _pending.size() && i < MaxCallbacksPerDrain; ++i) {
    Pending p = _pending[i];  // a copy: callbacks may add to _pending
    auto call = [&](auto& fn, auto&&... args) {
      if (!fn) return;
      auto keep = fn;  // the callback may replace itself
      // An exception that got past here would leave _draining set, and no later callback would
      // run.
      try {
        keep(args...);
      } catch (const std::exception& e) {
        eng::Log::Exception(e.what(), "");
      } catch (...) {
        eng::Log::Exception("unknown exception in a skeleton animation callback", "");
      }
    };
    switch (p.kind) {
      case Kind::Complete:
        call(p.entry->complete, p.entry);
        call(complete, p.entry);
        break;
      case Kind::End:
        call(p.entry->end, p.entry);
        call(end, p.entry);
        break;
      case Kind::Event:
        call(p.entry->event, p.entry, p.name);
        call(event, p.entry, p.name);
        break;
    }
  }
  if (i < _pending.size())
    eng::Log::Error("skeleton animation state: more than " + std::to_string(MaxCallbacksPerDrain) +
                    " callbacks in a row; the rest were dropped");
  _pending.clear();
  _draining = false;
}

}  // namespace skel
