// VersionObject: one entry of the version manifest, as the check keeps it.
#pragma once

#include <cstdint>

namespace Zarvo {

struct VersionObject {
  static constexpr const char* FullName = "Zarvo.VersionObject";
  uint32_t crc = 0;         // the archive checksum handed to the engine's archive loading
  uint32_t size = 0;        // byte size; carried, not used by the host
  bool waitRemove = false;  // old table only: the cached file is stale, waiting to be deleted
  static constexpr VersionObject Empty() { return {}; }
  bool operator==(const VersionObject&) const = default;
};

}  // namespace Zarvo
