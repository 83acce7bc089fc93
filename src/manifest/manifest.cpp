/*
 * Reads and writes the binary list of resources with their crc and size. Reading inflates the
 * bytes under a size bound, then walks the body once, checking each entry before recording it as
 * an offset into that body; ReadManifest adds only a copy into separate strings. Any failure
 * empties the result, so a caller gets a whole manifest or none. Writing builds the same body
 * layout and compresses it. The one piece of shared state is the atomic body limit.
 */
#include "manifest/manifest.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <optional>

namespace Zarvo {

namespace {

constexpr const char* kAppVersion = "app_version.txt";

// Built byte by byte, so neither the host's byte order nor the alignment of p matters. The caller
// must have checked that 4 bytes are there.
uint32_t U32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutU16(std::string& out, uint16_t v) {
  out.push_back(char(v & 0xff));
  out.push_back(char(v >> 8));
}

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
}

}  // namespace

bool IsSafeResourcePath(std::string_view path) {
  if (path.empty() || path.size() > 0xffff) return false;
  // One pass: each segment ends at a '/' or at the end; a leading '/' is an empty segment.
  // Bytes are looked up in a table: 0 plain, 1 '/', 2 refused.
  static constexpr auto kKind = [] {
    // Bytes from 0x80 up stay 0, so UTF-8 text passes without being decoded.
    std::array<uint8_t, 256> kind{};
    for (int c = 0; c < 0x20; ++c) kind[c] = 2;
    kind[0x7f] = kind['\\'] = kind[':'] = 2;
    kind['/'] = 1;
    return kind;
  }();
  const auto* p = reinterpret_cast<const unsigned char*>(path.data());
  const size_t n = path.size();
  size_t start = 0;
  for (size_t i = 0;; ++i) {
    // The end counts as a '/', so the last segment gets the same test as the others and a trailing
    // '/' is refused as an empty segment.
    const uint8_t kind = i == n ? 1 : kKind[p[i]];
    if (kind == 0) continue;
    if (kind == 2) return false;
    const size_t len = i - start;
    // For "a/../b" the '/' at i = 4 closes the segment that starts at 2: len is 2, both bytes are
    // dots, and the path is refused. A name such as "..." or ".x" passes.
    if (len == 0 || (p[start] == '.' && (len == 1 || (len == 2 && p[start + 1] == '.')))) return false;
    if (i == n) return true;
    start = i + 1;
  }
}

namespace {
std::atomic<size_t> g_bodyLimit{DefaultManifestBodyLimit};
// The most one entry takes: u16 length, a path of at most 65,535 bytes, u32 crc, u32 size.
constexpr uint64_t kMaxEntryBytes = 2 + 65535 + 4 + 4;
}  // namespace

size_t ManifestBodyLimit() { return g_bodyLimit.load(); }
// Zero restores the default instead of refusing every manifest.
void SetManifestBodyLimit(size_t bytes) { g_bodyLimit = bytes ? bytes : DefaultManifestBodyLimit; }

bool InflateManifest(std::string_view bytes, std::string& body, std::string& error) {
  body.clear();
  if (bytes.size() < 2) {
    error = "shorter than its 2-byte header";
    return false;
  }
  z_stream zs{};
  // Negative window bits tell zlib to expect raw deflate without a header, which is why the input
  // starts 2 bytes in.
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) {
    error = "inflate could not start";
    return false;
  }
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + 2));
  zs.avail_in = uInt(bytes.size() - 2);
  char chunk[64 * 1024];
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    body.append(chunk, sizeof chunk - zs.avail_out);
    // The bound is tested after every chunk, as soon as the count is readable, so the body
    // overshoots it by less than one chunk. A count of 2 allows 4 + 2 * 65,545 = 131,094 bytes; a
    // count of 0 allows just the 4 bytes of the count itself.
    if (body.size() >= 4) {
      const uint64_t count = U32(reinterpret_cast<const unsigned char*>(body.data()));
      const uint64_t limit = std::min<uint64_t>(ManifestBodyLimit(), 4 + count * kMaxEntryBytes);
      if (body.size() > limit) {
        inflateEnd(&zs);
        body.clear();
        error = "the body inflates past " + std::to_string(limit) + " bytes, more than " +
                (limit == ManifestBodyLimit() ? std::string("manifest_max_bytes allows")
                                              : std::to_string(count) + " entries can hold");
        return false;
      }
    }
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;  // input ended before the final block
  }
  inflateEnd(&zs);
  // Only Z_STREAM_END proves that the final block was read. Input that stops earlier leaves
  // another code here, and the partial body is dropped.
  if (rc != Z_STREAM_END) {
    error = rc == Z_DATA_ERROR ? "not a deflate stream" : "the deflate stream is cut short";
    body.clear();
    return false;
  }
  return true;
}

bool ReadManifestBody(std::string_view bytes, ManifestBody& out, std::string& error) {
  out.rows.clear();
  out.sorted = true;
  if (!InflateManifest(bytes, out.bytes, error)) return false;
  auto refuse = [&](std::string why) {
    error = std::move(why);
    out.bytes.clear();
    out.rows.clear();
    return false;
  };
  // Pointers and views into out.bytes are used from here on, so the string must not change until
  // the walk is over. The rows store offsets and so stay valid when the ManifestBody is copied or
  // moved.
  const auto* p = reinterpret_cast<const unsigned char*>(out.bytes.data());
  const size_t n = out.bytes.size();
  if (n < 4) return refuse("truncated: no entry count");
  const uint32_t count = U32(p);
  // Each entry takes at least 10 bytes; a count beyond that is a truncated body, found below
  // without first reserving room for it.
  out.rows.reserve(std::min<size_t>(count, (n - 4) / 10));
  const std::string_view body(out.bytes);
  std::string_view previous;
  std::optional<std::string_view> twice;  // reported once the whole body has been read
  size_t at = 4;
  for (uint32_t i = 0; i < count; ++i) {
    // The subtraction cannot wrap: at starts at 4, n is at least 4, and at moves forward only
    // after a check that the bytes are there.
    if (n - at < 2) return refuse("truncated at entry " + std::to_string(i) + " of " + std::to_string(count));
    const size_t len = size_t(p[at]) | size_t(p[at + 1]) << 8;
    at += 2;
    // The 8 bytes are the crc and the size behind the path; one test covers all three reads.
    if (n - at < len + 8) return refuse("truncated at entry " + std::to_string(i) + " of " + std::to_string(count));
    const std::string_view path = body.substr(at, len);
    if (!IsSafeResourcePath(path))
      return refuse("entry " + std::to_string(i) + " has a path that is not a safe relative path");
    if (path == kAppVersion) return refuse(std::string("lists \"") + kAppVersion + "\"");
    // A path listed twice, in sorted rows: the same path as the one before.
    if (out.sorted && i > 0) {
      // Equal paths are neighbours only while the order holds, so this test stops at the first row
      // that goes backwards, and the sorted views below take over the search.
      const int order = path.compare(previous);
      if (order == 0 && !twice) twice = path;
      if (order < 0) out.sorted = false;
    }
    previous = path;
    out.rows.push_back({at, uint32_t(len), U32(p + at + len), U32(p + at + len + 4)});
    at += len + 8;
  }
  if (out.sorted && twice) return refuse("lists the path \"" + std::string(*twice) + "\" twice");
  if (!out.sorted) {
    // Rows out of path order (not as zarvo-pack writes them): a path listed twice is found
    // among sorted views of the paths.
    std::vector<std::string_view> paths;
    // Views are sorted rather than the rows, which must keep file order.
    paths.reserve(out.rows.size());
    for (const auto& r : out.rows) paths.push_back(out.path(r));
    std::sort(paths.begin(), paths.end());
    const auto dup = std::adjacent_find(paths.begin(), paths.end());
    if (dup != paths.end()) return refuse("lists the path \"" + std::string(*dup) + "\" twice");
  }
  return true;
}

// Here bytes holds the paths back to back, without the count, lengths or numbers of an inflated
// body; path() works alike on both because it goes by offset and length. Duplicates and unsafe
// paths are not refused.
ManifestBody ManifestBodyOf(const std::vector<ManifestEntry>& entries) {
  ManifestBody out;
  size_t total = 0;
  for (const auto& e : entries) total += e.path.size();
  out.bytes.reserve(total);
  out.rows.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    // The row is added before the path is appended, while the size of bytes is still the offset at
    // which this path will start.
    out.rows.push_back({out.bytes.size(), uint32_t(e.path.size()), e.crc, e.size});
    out.bytes += e.path;
    // Strictly ascending is required, so two equal neighbours also clear the flag.
    if (i > 0 && !(entries[i - 1].path < e.path)) out.sorted = false;
  }
  return out;
}

ManifestReadResult ReadManifest(std::string_view bytes) {
  ManifestReadResult r;
  ManifestBody body;
  if (!ReadManifestBody(bytes, body, r.error)) return r;
  r.entries.reserve(body.rows.size());
  for (const auto& row : body.rows) r.entries.push_back({std::string(body.path(row)), row.crc, row.size});
  r.ok = true;
  return r;
}

std::string WriteManifest(const std::vector<ManifestEntry>& entries) {
  std::string body;
  PutU32(body, uint32_t(entries.size()));
  for (const auto& e : entries) {
    // Length and path are cut at the same 65,535 bytes, so a reader still finds the next field
    // where it expects it.
    PutU16(body, uint16_t(std::min<size_t>(e.path.size(), 0xffff)));
    body.append(e.path, 0, std::min<size_t>(e.path.size(), 0xffff));
    PutU32(body, e.crc);
    PutU32(body, e.size);
  }
  // compressBound gives the worst-case size as room for the output; compress2 then sets outLen to
  // the length really used, and the resize drops the rest.
  uLongf outLen = compressBound(uLong(body.size()));
  std::string out(outLen, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &outLen,
            reinterpret_cast<const Bytef*>(body.data()), uLong(body.size()), Z_BEST_COMPRESSION);
  out.resize(outLen);
  return out;
}

}  // namespace Zarvo
