#include "resources/load_manager.h"

namespace Zarvo {

void LoadManager::Init() {}

void LoadManager::FrameStep() {}

bool LoadCbLimitYield::keepWaiting() {
  if (LimitCount > 0) {
    --LimitCount;
    return false;
  }
  return true;
}

}  // namespace Zarvo
