// SoundChannel: one playing sound. A pooled object that owns one engine audio source for its
// whole life; handed to the scripts so that they can change its volume or stop it. A script
// that keeps a channel after it went back to the pool controls whatever sound the pool hands it
// to next. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/pool.h"
#include "platform/engine/audio.h"

namespace Zarvo {

enum class SoundChannelState : int { Free = 0, Loading = 1, Playing = 2 };

class SoundChannel : public PoolBase {
 public:
  static constexpr const char* FullName = "Zarvo.SoundChannel";
  // The app's hidden holder object of audio sources ("Temp", App::temp); set by the app's
  // start-up. Unset or answering null, the channels make a hidden holder of their own.
  static inline std::function<eng::SceneObject*()> appHolder;

  // The sound's name below "sound/"; none while free.
  std::optional<std::string> path;
  // Plays still to come after the current one (the scripts may change it).
  int times = 0;

  // Adds a new audio source (bypassing effects) to the app's hidden holder object.
  SoundChannel();
  ~SoundChannel() override;

  // The audio source; null once the scene that held it is gone.
  eng::AudioPlayer* Source() const;
  float volume() const { return _volume; }
  // Clamps to 0..1, stores it, and sets the source's volume to it times the master volume.
  void set_volume(float value);
  SoundChannelState state() const { return _state; }

  // The same as SoundManager::Stop on this channel.
  void Stop();

  // Starts `clip` (none plays nothing); `times` <= 0 loops, n > 0 plays n times in all.
  void Play(const std::shared_ptr<eng::AudioSample>& clip, int times);
  void WaitLoad();
  // Ends or repeats a finished sound (the per-frame step of the manager).
  void CheckTimeEnd();
  // Stops and empties the source; volume 1, Free, no path.
  void OnRecycle() override;

  // Changes every time the channel goes back to the pool: a load started for an earlier use
  // of this channel knows it is stale even when the new use has the same path.
  int serial() const { return _serial; }

 private:
  eng::AudioPlayer* _source = nullptr;
  std::weak_ptr<void> _sourceLife;
  float _volume = 1;
  SoundChannelState _state = SoundChannelState::Free;
  int _serial = 0;
};

}  // namespace Zarvo
