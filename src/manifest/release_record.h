// The signed release record "vs.release", published beside "vs.bytes": the release number
// (it only grows from one release to the next), the SHA-256 and size of "vs.bytes" itself, and
// the SHA-256 and size of every file the manifest lists, archives and plain files alike. One
// Ed25519 signature covers it all, so a file that keeps its CRC-32 but not its bytes, a plain
// file the manifest's checksum never covered, and an older release served again are all told
// apart from the release as published. docs/formats.md gives the text form.
//
// Shared by the host's version check and by zarvo-pack. Any thread: no state.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/manifest.h"

namespace Zarvo {

using Sha256 = std::array<unsigned char, 32>;

// The SHA-256 of `bytes`.
Sha256 Sha256Of(std::string_view bytes);
// 64 lower-case hex digits.
std::string HexOf(const Sha256& digest);

struct ReleaseFile {
  std::string path;  // as the manifest lists it
  uint64_t size = 0;
  Sha256 sha256{};
  bool operator==(const ReleaseFile&) const = default;
};

struct ReleaseRecord {
  uint64_t release = 0;
  uint64_t manifestSize = 0;
  Sha256 manifestSha256{};
  std::vector<ReleaseFile> files;  // in record order
  bool operator==(const ReleaseRecord&) const = default;
};

struct ReleaseReadResult {
  bool ok = false;
  ReleaseRecord record;
  std::string error;  // names the problem when !ok
};

// The largest record read (a bound on what a content server can make the host hold).
constexpr size_t MaxReleaseRecordBytes = 64u << 20;

// The record's text without its signature line. The same record always gives the same bytes.
std::string WriteReleaseBody(const ReleaseRecord& record);

// The record's text with the signature line of `privateKeyPem` appended. False with `error`
// set when the key is unusable.
bool WriteSignedRelease(const ReleaseRecord& record, std::string_view privateKeyPem,
                        std::string& out, std::string& error);

// Parses a record's text without its signature line. Strict: lines out of their order, an
// unknown line, a number out of range, a digest that is not 64 hex digits, an unsafe path (IsSafeResourcePath) or a path
// listed twice refuses the whole record.
ReleaseReadResult ParseReleaseBody(std::string_view body);

// Checks the signature line against `publicKey`, then parses what it signs. Nothing that was
// not signed is read.
ReleaseReadResult ReadSignedRelease(std::string_view bytes, std::string_view publicKey);

// Whether `record` lists every one of the manifest's `entries` with the entry's size, and
// nothing else. False with `error` naming the first mismatch.
bool MatchesManifest(const ReleaseRecord& record, const std::vector<ManifestEntry>& entries,
                     std::string& error);

}  // namespace Zarvo
