/*
 * Answers questions about the running program and its machine. Folders and version come straight
 * from the engine's options, while battery and network state are read from the system again on
 * every call.
 */
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/engine/engine.h"

namespace eng {

const std::string& Application::builtinFolder() { return Engine::options().assetsPath; }
const std::string& Application::dataFolder() { return Engine::options().dataPath; }
const std::string& Application::version() { return Engine::options().versionName; }

// The first battery whose capacity reads as a number decides: 57 gives 0.57, and 104 is clamped to
// 1. Without one the result is -1; the error code turns a missing folder into an empty loop.
float Application::batteryLevel() {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (auto& entry : fs::directory_iterator("/sys/class/power_supply", ec)) {
    std::ifstream type(entry.path() / "type");
    std::string kind;
    if (!(type >> kind) || kind != "Battery") continue;
    std::ifstream cap(entry.path() / "capacity");
    int percent = 0;
    if (cap >> percent) return float(std::clamp(percent, 0, 100)) / 100.0f;
  }
  return -1.0f;
}

Reachability Application::reachability() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return Reachability::None;
  Reachability result = Reachability::None;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // An interface without an address has a null ifa_addr, so that test must come before the
    // family is read.
    if (!a->ifa_addr || !(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
    const int family = a->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    // A desktop reaches the network over its local area network; mobile data has no analogue.
    result = Reachability::Local;
    break;
  }
  freeifaddrs(list);
  return result;
}

}  // namespace eng
