// Audio: clips and sources over SDL2_mixer.
//
// The audio device is opened once per process on first use (SDL's dummy driver when there is
// no sound card: sounds then "play" silently at the device's pace). An AudioSample holds decoded
// samples; an AudioPlayer is a component that plays one clip at a time on a mixer channel of
// its own, kept for the source's whole life. A clip is loaded asynchronously: the file is read
// and decoded on a worker thread, and the request is done in a later frame than the one that
// started it, never inside the call. Main thread only, except where noted.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/engine/scene_object.h"
#include "platform/engine/task.h"

struct Mix_Chunk;

namespace eng {

class AudioSample {
 public:
  AudioSample(std::string name, Mix_Chunk* chunk);
  ~AudioSample();
  AudioSample(const AudioSample&) = delete;
  AudioSample& operator=(const AudioSample&) = delete;

  const std::string& name() const { return _name; }
  // Length in seconds at the device's rate.
  float length() const;
  Mix_Chunk* chunk() const { return _chunk; }

 private:
  std::string _name;
  Mix_Chunk* _chunk;
};

// An asynchronous clip load; `co_await *request` in a frame task waits for it.
class AudioSampleRequest : public Operation {
 public:
  bool isDone() const override { return _done; }
  // The clip, or null when the file is missing or is not audio the mixer can decode.
  const std::shared_ptr<AudioSample>& asset() const { return _asset; }

 private:
  friend class Audio;
  bool _done = false;  // main thread only
  std::shared_ptr<AudioSample> _asset;
};

class Audio {
 public:
  // Opens the device if it is not open yet. False (with one log line) when no device opens;
  // sources then play nothing and report that they are not playing.
  static bool Open();
  static bool available();

  // The file a built-in asset name stands for: `name` itself when it names a file, else the
  // first of `name` + ".ogg", ".wav", ".mp3" that exists under the built-in assets. Empty when
  // there is none, or when the name leaves the built-in folder (absolute, "..").
  static std::string ResolveBuiltin(const std::string& name);
  // Starts loading the built-in asset `name` (e.g. "sound/click") as a clip.
  static std::shared_ptr<AudioSampleRequest> LoadBuiltinAsync(const std::string& name);
  // Loads a file now (tools and tests).
  static std::shared_ptr<AudioSample> LoadFile(const std::string& path);
};

class AudioPlayer : public Component {
 public:
  AudioPlayer();
  ~AudioPlayer() override;

  const std::shared_ptr<AudioSample>& clip() const { return _clip; }
  // Setting a clip stops the source. Null removes it.
  void set_clip(std::shared_ptr<AudioSample> clip);
  float volume() const { return _volume; }
  void set_volume(float volume);  // clamped to 0..1
  bool loop() const { return _loop; }
  // NOTE: the mixer fixes a sound's repeat count when it starts; changing the flag while the
  // source plays starts the clip again from its beginning with the new flag.
  void set_loop(bool loop);
  bool bypassEffects() const { return _bypassEffects; }
  void set_bypassEffects(bool bypass) { _bypassEffects = bypass; }

  // Plays the clip from its beginning (a disabled source or one without a clip plays nothing).
  void Play();
  void Stop();
  // The clip is sounding now. Falls to false on its own when a non-looping clip ends.
  bool isPlaying() const;

  // Times Play() started the clip; for inspection.
  int playCount() const { return _playCount; }
  int mixerChannel() const { return _channel; }

  void OnDisable() override;

 private:
  void Start(int loops);

  std::shared_ptr<AudioSample> _clip;
  float _volume = 1;
  bool _loop = false;
  bool _bypassEffects = false;
  bool _started = false;  // Play() ran and Stop() has not
  int _channel = -1;
  int _playCount = 0;
};

}  // namespace eng
