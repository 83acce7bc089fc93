/*
 * Checks a signed release in two steps and keeps the highest accepted release number in a file
 * under the local root. Verify works on the raw manifest bytes and hands out the record; Accept
 * then compares that record with the parsed entries, raises the held number and passes the record
 * to ContentHash. Both return an empty string on success and the reason otherwise.
 */
#include "version/release_check.h"

#include <charconv>

#include "platform/engine/log.h"
#include "resources/content_hash.h"
#include "resources/file_utils.h"
#include "manifest/release_record.h"

namespace Zarvo::release_check {

// Zero means that no number is held, so no release counts as older. Once trailing newlines and
// spaces are cut, the whole text must be digits: "42\n" gives 42, "42x" gives 0.
uint64_t HeldRelease(const std::string& localRoot) {
  std::vector<uint8_t> bytes;
  if (!FileUtils::Exists(localRoot + HeldFile) || !FileUtils::ReadAllBytes(localRoot + HeldFile, bytes) ||
      bytes.size() > 32) {
    return 0;
  }
  const char* begin = reinterpret_cast<const char*>(bytes.data());
  const char* end = begin + bytes.size();
  while (end > begin && (end[-1] == '\n' || end[-1] == ' ')) --end;
  uint64_t n = 0;
  const auto [at, ec] = std::from_chars(begin, end, n);
  if (ec != std::errc() || at != end) {
    // Not written by us. Taken as no number rather than as a wall that no release can pass.
    eng::Log::Warning(std::string("version check: ") + HeldFile + " is unreadable; no release number is held");
    return 0;
  }
  return n;
}

std::string Verify(std::string_view publicKey, std::string_view manifestBytes,
                   const std::optional<std::string>& recordBytes, const std::string& localRoot,
                   ReleaseRecord& record) {
  if (!recordBytes) return std::string("the signed release record ") + RecordFile + " is missing";
  ReleaseReadResult read = ReadSignedRelease(*recordBytes, publicKey);
  if (!read.ok) return read.error;
  // Sizes are compared first, so the hash is computed only when they agree.
  if (read.record.manifestSize != manifestBytes.size() ||
      read.record.manifestSha256 != Sha256Of(manifestBytes)) {
    return "vs.bytes is not the manifest release " + std::to_string(read.record.release) +
           " was signed with";
  }
  const uint64_t held = HeldRelease(localRoot);
  // Strictly less, so the same release can be checked again: with 7 held, 7 passes and 6 is
  // refused.
  if (read.record.release < held) {
    return "rollback refused: the server offers release " + std::to_string(read.record.release) +
           ", older than release " + std::to_string(held) + " already accepted here";
  }
  record = std::move(read.record);
  return {};
}

std::string Accept(const ReleaseRecord& record, const std::vector<ManifestEntry>& entries,
                   const std::string& localRoot) {
  std::string why;
  // Must come before the write: a record that fails here leaves the held number and ContentHash as
  // they were.
  if (!MatchesManifest(record, entries, why)) return why;
  const uint64_t held = HeldRelease(localRoot);
  if (record.release > held) {
    const std::string text = std::to_string(record.release) + "\n";
    if (!FileUtils::WriteFileAtomic(localRoot + HeldFile, text.data(), text.size())) {
      // The release is still the one to use; only a later rollback check is weaker.
      eng::Log::Warning(std::string("version check: ") + HeldFile + " cannot be written");
    }
  }
  ContentHash::Inst().Use(record, localRoot);
  eng::Log::Info("version check: signed release " + std::to_string(record.release) + " with " +
                 std::to_string(record.files.size()) + " files, each checked by SHA-256 before use");
  return {};
}

}  // namespace Zarvo::release_check
