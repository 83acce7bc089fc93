// Timers: callbacks run by the frame loop. CallLater runs a callback once, at the start of a
// following frame (never in the frame that asked). With a key, asking again before it ran
// adds nothing.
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
  // Runs the callbacks asked for before this call (the frame loop calls it).
  static void RunDue();
  static void Reset();
};

}  // namespace gui
