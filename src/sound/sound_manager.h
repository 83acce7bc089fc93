// SoundManager: sound effects and one music track for the scripts.
//
// Sounds come from the built-in assets under "sound/": a name maps to the first of
// "sound/<name>.ogg", ".wav", ".mp3" (or to "sound/<name>" when it names a file itself). The
// first play of a sound loads it asynchronously as a frame task on Timer; later plays start at
// once from the clip cache, which is never emptied. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/singleton.h"
#include "platform/engine/task.h"
#include "sound/sound_channel.h"

namespace Zarvo {

class SoundManager : public Singleton<SoundManager> {
 public:
  static constexpr const char* FullName = "Zarvo.SoundManager";

  // The master volume; 0 until the scripts set it. Setting clamps to 0..1 and leaves channels
  // already playing as they are.
  float soundVolume() const { return _soundVolume; }
  void set_soundVolume(float value);

  // Starts an effect; `times` <= 0 loops, n > 0 plays n times in all.
  std::shared_ptr<SoundChannel> PlaySound(const std::string& path, int times);
  // Makes `path` the looping music; the same path again returns the playing channel untouched.
  std::shared_ptr<SoundChannel> PlayMusic(const std::string& path);
  // Stops a channel (effect or music) and returns it to the pool; null or pooled: nothing.
  void Stop(std::shared_ptr<SoundChannel> channel);
  // Stops every effect channel; the music goes on.
  void StopWithoutMain();
  // Stops the music, then every effect channel.
  void StopAll();

  // Ends or repeats effects that finished (Timer's last per-frame step).
  void FrameStep();

  std::shared_ptr<SoundChannel> Play(const std::string& path, int times);
  eng::Task PlaySync(std::shared_ptr<SoundChannel> channel, std::string path, int times);

  // For inspection.
  const std::shared_ptr<SoundChannel>& music() const { return _music; }
  const std::vector<std::shared_ptr<SoundChannel>>& effects() const { return _list; }
  bool HasClip(const std::string& path) const { return _clipDic.count(path) > 0; }

 private:
  float _soundVolume = 0;
  std::map<std::string, std::shared_ptr<eng::AudioSample>> _clipDic;
  std::shared_ptr<SoundChannel> _music;
  std::vector<std::shared_ptr<SoundChannel>> _list;
};

}  // namespace Zarvo
