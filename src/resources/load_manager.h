// LoadManager: the one way the host and the scripts obtain resources.
#pragma once

#include <cstdint>

#include "host/singleton.h"
#include "platform/engine/task.h"

namespace Zarvo {

class LoadManager : public Singleton<LoadManager> {
 public:
  static constexpr const char* FullName = "Zarvo.LoadManager";
  static constexpr int32_t MaxCount = 6;
  static constexpr int32_t ClearLoadTime = 60;
  static constexpr int32_t ClearTime = 30;

  // Switches off the compression of the engine's download cache.
  void Init();
  // The per-frame release step.
  void FrameStep();
};

// A frame task's wait for its turn in the per-frame budget of load completions.
class LoadCbLimitYield : public eng::YieldInstruction {
 public:
  static inline int16_t LimitCount = 1;
  bool keepWaiting() override;
};

}  // namespace Zarvo
