// The version check's use of the signed release record (release_record.h): the record must be
// signed by the manifest_public_key, be the record of the manifest in hand, and carry a release
// number no lower than the highest this data folder has accepted (kept in "vs.release.held",
// which a cache reset leaves in place). An accepted record becomes the release the loaders
// check every file against (resources/content_hash.h). Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/manifest.h"
#include "manifest/release_record.h"

namespace Zarvo::release_check {

inline constexpr const char* RecordFile = "vs.release";
inline constexpr const char* HeldFile = "vs.release.held";

// The highest release number accepted in `localRoot`; 0 when none was.
uint64_t HeldRelease(const std::string& localRoot);

// Before the manifest is read: the record's signature, and that it is the record of
// `manifestBytes` (hash and size), so an unsigned manifest is never inflated; and that its
// release number is no lower than the one held in `localRoot`. Empty when good (`record`
// filled); otherwise the refusal, naming what was wrong.
std::string Verify(std::string_view publicKey, std::string_view manifestBytes,
                   const std::optional<std::string>& recordBytes, const std::string& localRoot,
                   ReleaseRecord& record);

// After the manifest is read: the record lists its entries. Empty when accepted (then it is in force and its number held);
// otherwise the refusal, and nothing changes.
std::string Accept(const ReleaseRecord& record, const std::vector<ManifestEntry>& entries,
                   const std::string& localRoot);

}  // namespace Zarvo::release_check
