/*
 * Drives the host's per-frame work in a fixed order and resets the load-callback budget in the
 * late step.
 */
#include "host/timer.h"

#include "host/global.h"
#include "net/socket_manager.h"
#include "platform/engine/time.h"
#include "resources/load_manager.h"
#include "sound/sound_manager.h"

namespace Zarvo {

void Timer::OnFrame() {
  SocketManager::Inst().FrameStep();
  // Converts seconds to milliseconds: 0.02 becomes 20.
  if (updateAction) updateAction(eng::Time::frameDelta() * 1000.0f);
  LoadManager::Inst().FrameStep();
  SoundManager::Inst().FrameStep();
}

void Timer::OnLateFrame() { LoadCbLimitYield::LimitCount = Config::LoadCallbackLimit; }

}  // namespace Zarvo
