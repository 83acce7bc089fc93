// VersionManager: the boot's resource check against the content server.
#pragma once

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
};

}  // namespace Zarvo
