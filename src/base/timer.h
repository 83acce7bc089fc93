// Timer: the host's per-frame driver and the component every frame task of the host runs on.
//
// The driver names none of the subsystems: each subsystem registers its per-frame step with an
// order (FrameStepOrder) when its library is loaded, and Timer runs the registered steps in that
// order, with the scripts' hook `updateAction` in its own place among them.
#pragma once

#include <functional>

#include "base/mono_singleton.h"

namespace Zarvo {

// Where a step runs within Timer's frame: sockets, the scripts' hook, loads, sounds.
enum class FrameStepOrder : int { Sockets = 10, Script = 20, Loads = 30, Sounds = 40 };

class Timer : public MonoSingleton<Timer> {
 public:
  static constexpr const char* FullName = "Zarvo.Timer";
  using Step = std::function<void()>;

  // Hook: called every frame with the frame's elapsed time in milliseconds.
  std::function<void(float)> updateAction;

  // Registers a per-frame step (any time, also before the first Timer exists); steps of the
  // same order run in the order they were registered. Returns true (for static registration).
  // The order Script is the scripts' hook's own and is refused.
  static bool AddFrameStep(FrameStepOrder order, Step step);
  // Registers a late-frame step (after the frame tasks).
  static bool AddLateStep(Step step);

  // The registered steps, with updateAction at FrameStepOrder::Script.
  void OnFrame() override;
  // The registered late steps (the load manager's refill of its per-frame budget).
  void OnLateFrame() override;
};

}  // namespace Zarvo
