// Timers: callbacks run by the frame loop. CallLater runs a callback once, at the start of a
// following frame (never in the frame that asked). With a key, asking again before it ran
// adds nothing.
//
// Interval timers: Add(interval, repeat, callback, key) calls back every `interval` seconds of
// the frame clock (at most once per frame; a long frame does not make up missed calls),
// `repeat` times (0: until removed). A key names the timer: adding under a key already in use
// replaces that timer; Remove(key) ends it (also from inside its own callback).
// Main thread only.
#pragma once

#include <functional>

#include "platform/toolkit/events.h"

namespace gui {

class Timers {
 public:
  static void CallLater(std::function<void()> callback, ListenerKey key = {});
  static void CancelCallLater(const ListenerKey& key);
  static bool hasCallLater(const ListenerKey& key);
  static size_t pendingCount();
  static void Add(float interval, int repeat, std::function<void()> callback, ListenerKey key = {});
  static void Remove(const ListenerKey& key);
  static bool Exists(const ListenerKey& key);
  static size_t timerCount();
  // Advances the interval timers by `dt` seconds (RunDue does it with the frame's time).
  static void Advance(float dt);
  // Runs the callbacks asked for before this call (the frame loop calls it).
  static void RunDue();
  static void Reset();
};

}  // namespace gui
