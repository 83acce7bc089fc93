// Timer: the host's per-frame driver and the component every frame task of the host runs on.
#pragma once

#include <functional>

#include "host/mono_singleton.h"

namespace Zarvo {

class Timer : public MonoSingleton<Timer> {
 public:
  static constexpr const char* FullName = "Zarvo.Timer";

  // Hook: called every frame with the frame's elapsed time in milliseconds.
  std::function<void(float)> updateAction;

  // Sockets, the scripts' hook, loads, sounds, in this order.
  void OnFrame() override;
  // Refills the per-frame budget of load completions.
  void OnLateFrame() override;
};

}  // namespace Zarvo
