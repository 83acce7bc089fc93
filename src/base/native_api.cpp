/*
 * Forwards install and restart requests by name to the platform's support class, each after a
 * check of the handle's state.
 */
#include "base/native_api.h"

#include "platform/device/device.h"
#include "platform/engine/log.h"

namespace Zarvo {

bool AndroidApi::Reachable() {
  if (jc == Handle::Released) {
    eng::Log::Warning("native api: released after a restart request");
    return false;
  }
  jc = Handle::Open;
  return true;
}

bool AndroidApi::InitNewApk(const std::string& url) {
  if (!Reachable()) return false;
  return device::Support::Call("InstallApk", url);
}

bool AndroidApi::Restart() {
  if (!Reachable()) return false;
  const bool ok = device::Support::Call("RestartApp", "");
  // Released even when the call returned false, so a second request is refused.
  jc = Handle::Released;
  return ok;
}

}  // namespace Zarvo
