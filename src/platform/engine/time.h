// Frame time. The clock is advanced only by the engine's frame: constant within a frame.
#pragma once

namespace eng {

class Time {
 public:
  // Seconds of game time since the engine started, as of the current frame.
  static float time() { return s_time; }
  // Seconds the current frame advanced the clock by.
  static float frameDelta() { return s_delta; }
  // Frames begun since the engine started (the first frame is 1).
  static int frameCount() { return s_frames; }
  // Wall-clock seconds since the engine started (not tied to frames).
  static double realSeconds();

 private:
  friend class Engine;
  static inline float s_time = 0;
  static inline float s_delta = 0;
  static inline int s_frames = 0;
};

}  // namespace eng
