#include "version/version_manager.h"

#include "platform/engine/log.h"

namespace Zarvo {

void VersionManager::Start() { eng::Log::Info("version check: start"); }

bool VersionManager::hasVer(const std::string&) const { return false; }

}  // namespace Zarvo
