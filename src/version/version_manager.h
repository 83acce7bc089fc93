// VersionManager: the boot's resource check against the content server, and the answers the
// loaders ask of the current manifest.
#pragma once

#include <cstdint>
#include <string>

#include "host/singleton.h"

namespace Zarvo {

class VersionManager : public Singleton<VersionManager> {
 public:
  static constexpr const char* FullName = "Zarvo.VersionManager";
  // Starts the check; its last step enters the game.
  void Start();
  // Whether the current manifest lists `realUrl`.
  bool hasVer(const std::string& realUrl) const;
  // The cached copy of `realUrl` is stale and waits to be deleted.
  bool IsInvalid(const std::string& realUrl) const;
  // The built-in copy of `url` is current.
  bool LoadFromStreaming(const std::string& url) const;
  // The checksum the current manifest gives `realUrl`; 0 when it is not listed.
  uint32_t GetCrc(const std::string& realUrl) const;
};

}  // namespace Zarvo
