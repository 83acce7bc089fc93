// MovieClip: an image that shows frames in turn. Each frame shows for the clip's interval
// plus its own added delay; a swinging clip plays forth and back; a repeat delay waits at the
// end of every pass; the time scale speeds it up or slows it down. Play settings limit the
// frames played (start to end), the passes (times; 0 plays on) and the frame it stops on
// (endAt); PlayEnd is dispatched when those passes are done. The stage advances clips that
// are on it and playing, once per frame. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/toolkit/component.h"

namespace gui {

namespace Events {
inline constexpr const char* PlayEnd = "onPlayEnd";
}  // namespace Events

class MovieClip : public Image {
 public:
  struct Frame {
    std::shared_ptr<Texture> texture;
    float addDelay = 0;  // seconds on top of the interval
  };
  MovieClip();
  ~MovieClip() override;

  void SetFrames(std::vector<Frame> frames, float frameInterval);
  size_t frameCount() const { return _frames.size(); }
  float interval = 0.1f;
  bool swing = false;
  float repeatDelay = 0;
  float timeScale = 1;

  bool playing() const { return _playing; }
  void set_playing(bool v) { _playing = v; }
  // The frame shown (kept as set while the clip has no frames).
  int frame() const { return _frame; }
  void set_frame(int f);
  // Plays frames start..end (-1: the last) `times` times (0: on and on), then stops on endAt
  // (-1: the end frame).
  void SetPlaySettings(int start = 0, int end = -1, int times = 0, int endAt = -1);
  bool ended() const { return _ended; }
  void Rewind();
  // Moves the clip on by `seconds` (times the time scale).
  void Advance(float seconds);
  static void UpdateAll(float dt);
  // A movie clip item of a package: its frames (the package's images, loading the atlases),
  // their added delays, the interval, swing and repeat delay.
  void ConstructFromResource() override;

 private:
  void Show();
  int Last() const;
  std::vector<Frame> _frames;
  bool _playing = true, _reversed = false, _ended = false;
  int _frame = 0, _start = 0, _end = -1, _times = 0, _endAt = -1, _passes = 0;
  float _elapsed = 0;
  bool _waitRepeat = false;
};

}  // namespace gui
