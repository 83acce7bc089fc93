// The version manifest "vs.bytes": a 2-byte zlib header (skipped, not validated), then a raw
// deflate stream whose body is, little-endian:
//   u32 count, then count x { u16 path length L, L bytes UTF-8 path, u32 crc, u32 size }.
// Whatever follows the deflate stream's final block (the zlib Adler-32) and whatever follows the
// last entry in the body is ignored.
//
// Shared by the host's version check and by zarvo-pack. Any thread: no state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Zarvo {

struct ManifestEntry {
  std::string path;  // the resource's realUrl; an archive without ".qvx"
  uint32_t crc = 0;
  uint32_t size = 0;
  bool operator==(const ManifestEntry&) const = default;
};

struct ManifestReadResult {
  bool ok = false;
  std::vector<ManifestEntry> entries;  // in file order
  std::string error;                   // names the problem when !ok
};

// A manifest entry as a place in the inflated body it was read from: the path is
// body.substr(at, length).
struct ManifestRow {
  size_t at = 0;
  uint32_t length = 0;
  uint32_t crc = 0;
  uint32_t size = 0;
};

// A read manifest as its inflated body and one row per entry, in file order.
struct ManifestBody {
  std::string bytes;
  std::vector<ManifestRow> rows;
  bool sorted = true;  // the rows are in path order (zarvo-pack writes them so)
  std::string_view path(const ManifestRow& r) const { return std::string_view(bytes).substr(r.at, r.length); }
};

// Reads `bytes` into `out` with ReadManifest's checks, without a string per entry. False with
// `error` set (and `out` empty) when ReadManifest would refuse the bytes.
bool ReadManifestBody(std::string_view bytes, ManifestBody& out, std::string& error);

// The same entries as a body (the rows in the order given), for callers holding entries.
ManifestBody ManifestBodyOf(const std::vector<ManifestEntry>& entries);

// Strict: refuses (whole) a manifest that is not a complete deflate stream, whose body is
// shorter than its count says, that lists a path twice, lists "app_version.txt", or holds a path
// that could leave the folder it is joined to (see IsSafeResourcePath).
ManifestReadResult ReadManifest(std::string_view bytes);

// The body inflated from `bytes` (2-byte header skipped) up to the end of the deflate stream.
// False with `error` set when the bytes are not a complete deflate stream, or when the body
// inflates past what its declared entry count can hold (4 bytes, then at most 65,545 bytes an
// entry) or past ManifestBodyLimit(): a few bytes of zeros cannot make the host inflate gigabytes.
bool InflateManifest(std::string_view bytes, std::string& body, std::string& error);

// The bound on an inflated manifest body (default DefaultManifestBodyLimit); the host sets it
// from the setting manifest_max_bytes. Any thread.
constexpr size_t DefaultManifestBodyLimit = 64u << 20;
size_t ManifestBodyLimit();
void SetManifestBodyLimit(size_t bytes);

// A zlib stream (header, deflate at the best level, Adler-32) of the body of `entries`, in the
// order given. The same entries always give the same bytes.
std::string WriteManifest(const std::vector<ManifestEntry>& entries);

// A relative path of '/'-separated, non-empty segments, none "." or "..", without backslashes,
// colons, NUL or other control characters, not starting with '/', at most 65535 bytes.
bool IsSafeResourcePath(std::string_view path);

}  // namespace Zarvo
