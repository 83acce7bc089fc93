#include "sound/sound_manager.h"

namespace Zarvo {

void SoundManager::FrameStep() {}

}  // namespace Zarvo
