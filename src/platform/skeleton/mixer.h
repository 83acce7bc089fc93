// Animation state: which animations play on a skeleton, on numbered tracks, with queues,
// loops, speeds, mixes and callbacks.
//
// Each track plays one entry at a time; entries queued with AddAnimation follow it. Update(dt)
// moves time on; Apply(skeleton) puts the skeleton in the setup pose, poses it with every
// track in track order (a higher track wins where both key the same thing; an entry that mixes
// in cross-fades from the whole pose of the entry it replaced), and updates the world
// transforms. Callbacks (an entry's `complete`, `end` and `event`, and the state's own)
// run after the state has settled, so a callback may set or add animations; an exception that
// escapes a callback is logged as an Exception and the others still run.
//
//   complete  a looping entry finished a loop (at most once per Update), or a non-looping entry
//             reached its end (once); a non-looping entry then holds its last pose.
//   end       the entry stopped being current: replaced, cleared, or its queued follower took
//             over. It never plays again.
//   event     an event key of the animation was passed (name).
//
// Delays of queued entries count in the previous entry's animation time: a positive delay is
// that long after the previous entry started, zero or less is the previous entry's duration
// plus the delay. Bad input (an unknown animation, a track out of range, a time that is not a
// finite number) is refused with a log error and changes nothing.
// Main thread only.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/skeleton/model.h"

namespace skel {

class Skeleton;
class Rig;
class Mixer;

class Cue : public std::enable_shared_from_this<Cue> {
 public:
  static constexpr const char* FullName = "skel.Cue";
  using Callback = std::function<void(std::shared_ptr<Cue>)>;
  using EventCallback = std::function<void(std::shared_ptr<Cue>, std::string)>;

  const std::string& animationName() const { return _animation->name; }
  float animationDuration() const { return _animation->duration; }
  const std::shared_ptr<const Animation>& animation() const { return _animation; }
  int trackIndex() const { return _track; }

  bool loop = false;
  float timeScale() const { return _timeScale; }
  // Refused (logged) unless finite and not negative.
  void set_timeScale(float scale);
  // Seconds of animation time since the entry started (negative while a delay runs).
  float trackTime() const { return _trackTime; }
  void set_trackTime(float time);
  // The time within the animation that Apply poses: wrapped for loops, held at the end else.
  float animationTime() const;
  float delay() const { return _delay; }
  // Seconds over which this entry mixes in from the one it replaces (0: at once).
  float mixDuration() const { return _mixDuration; }
  void set_mixDuration(float seconds);
  // True while the replaced entry still mixes out.
  bool mixing() const { return _mixingFrom != nullptr; }
  // True once the entry completed at least one loop (or its end).
  bool isComplete() const { return _completions > 0; }
  int completions() const { return _completions; }
  // True once the entry ended.
  bool ended() const { return _ended; }

  Callback complete;
  Callback end;
  EventCallback event;

  Cue(std::shared_ptr<const Animation> animation, int track, bool loop);

 private:
  friend class Mixer;
  std::shared_ptr<const Animation> _animation;
  int _track = 0;
  float _timeScale = 1;
  float _trackTime = 0;
  float _delay = 0;
  float _startAt = 0;  // queued entries: the previous entry's animation time at which this starts
  float _mixDuration = 0;
  float _mixTime = 0;
  std::shared_ptr<Cue> _mixingFrom;
  int _completions = 0;
  bool _ended = false;
  bool _started = false;  // Update ran over it once (events at time 0 count then)
};

class Mixer : public std::enable_shared_from_this<Mixer> {
 public:
  static constexpr const char* FullName = "skel.Mixer";
  static constexpr int MaxTracks = 16;

  explicit Mixer(std::shared_ptr<Rig> data);

  const std::shared_ptr<Rig>& data() const { return _data; }

  // Plays `name` on `track` now; the current entry and the queued ones end. The new entry
  // mixes in over `defaultMix` seconds from a current entry. None (logged) when there is no
  // such animation or the track is out of range.
  std::shared_ptr<Cue> SetAnimation(int track, const std::string& name, bool loop);
  // Queues `name` after the last entry of `track` (see the delay rule above); on an empty
  // track it starts after `delay` seconds (at once for zero or less).
  std::shared_ptr<Cue> AddAnimation(int track, const std::string& name, bool loop, float delay);
  // The entry playing on `track`, or none.
  std::shared_ptr<Cue> GetCurrent(int track) const;
  // Ends every entry of every track (or of one); the skeleton goes back to the setup pose.
  void ClearTracks();
  void ClearTrack(int track);

  // Moves every track on by `dt` seconds (times the state's and each entry's time scale).
  // A `dt` that is negative or not a finite number is refused with a log error.
  void Update(float dt);
  // Poses `skeleton` (made from the same data) as the tracks stand now.
  void Apply(Skeleton& skeleton) const;

  float timeScale() const { return _timeScale; }
  void set_timeScale(float scale);
  // The mix duration new entries get when they replace a current one.
  float defaultMix = 0;

  // Called for every entry of this state, after the entry's own callback.
  Cue::Callback complete;
  Cue::Callback end;
  Cue::EventCallback event;

 private:
  struct Track {
    std::shared_ptr<Cue> current;
    std::deque<std::shared_ptr<Cue>> queue;
  };
  enum class Kind { Complete, End, Event };
  struct Pending {
    Kind kind;
    std::shared_ptr<Cue> entry;
    std::string name;
  };

  std::shared_ptr<Cue> Make(int track, const std::string& name, bool loop, const char* who);
  void EndEntry(const std::shared_ptr<Cue>& entry);
  void ClearTrackQuietly(int track);
  void Advance(Track& track, float dt);
  void CollectEvents(Cue& entry, float from, float to);
  void Drain();

  std::shared_ptr<Rig> _data;
  std::vector<Track> _tracks;
  std::vector<Pending> _pending;
  bool _draining = false;
  float _timeScale = 1;
};

}  // namespace skel
