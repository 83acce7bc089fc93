#include "version/version_manager.h"

#include "platform/engine/log.h"

namespace Zarvo {

// The manifest and the check come with the version subsystem; until then no url is listed.
void VersionManager::Start() { eng::Log::Info("version check: start"); }
bool VersionManager::hasVer(const std::string&) const { return false; }
bool VersionManager::IsInvalid(const std::string&) const { return false; }
bool VersionManager::LoadFromStreaming(const std::string&) const { return false; }
uint32_t VersionManager::GetCrc(const std::string&) const { return 0; }

}  // namespace Zarvo
