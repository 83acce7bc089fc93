/*
 * Reads and writes the binary manifest: a deflate stream whose body is an entry count followed by
 * entries of path, CRC and size. ReadManifest has InflateManifest unpack the whole body under a
 * size limit, then walks it with bounds checks, tests each path with IsSafeResourcePath and
 * finally looks for duplicates. A failed read returns an error text and no entries. WriteManifest
 * builds the same layout from a list of entries. The body limit is the one piece of shared state,
 * and it is atomic.
 */
#include "version/manifest.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace Zarvo {

namespace {

constexpr const char* kAppVersion = "app_version.txt";

// Built byte by byte, lowest first, so the result depends on neither the host's byte order nor
// alignment: 01 02 00 00 reads as 513.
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
  if (path.empty() || path.size() > 0xffff || path.front() == '/') return false;
  size_t start = 0;
  // Runs once more when start equals the size, so a trailing slash is caught: "a/" leaves start at
  // 2, where the segment is empty.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    start = end + 1;
  }
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7f || c == '\\' || c == ':') return false;
  }
  return true;
}

namespace {
std::atomic<size_t> g_bodyLimit{DefaultManifestBodyLimit};
// The most one entry takes: u16 length, a path of at most 65,535 bytes, u32 crc, u32 size.
constexpr uint64_t kMaxEntryBytes = 2 + 65535 + 4 + 4;
}  // namespace

size_t ManifestBodyLimit() { return g_bodyLimit.load(); }
void SetManifestBodyLimit(size_t bytes) { g_bodyLimit = bytes ? bytes : DefaultManifestBodyLimit; }

bool InflateManifest(std::string_view bytes, std::string& body, std::string& error) {
  body.clear();
  if (bytes.size() < 2) {
    error = "shorter than its 2-byte header";
    return false;
  }
  z_stream zs{};
  // Negative window bits mean raw deflate, which is why the two header bytes are stepped over
  // below instead of being parsed by zlib.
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
    if (body.size() >= 4) {
      const uint64_t count = U32(reinterpret_cast<const unsigned char*>(body.data()));
      // The claimed count caps the body as well: a count of 1 allows 4 + 65,545 = 65,549 bytes.
      // Testing after each chunk stops a small input from growing far beyond the limit in memory.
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
  if (rc != Z_STREAM_END) {
    error = rc == Z_DATA_ERROR ? "not a deflate stream" : "the deflate stream is cut short";
    body.clear();
    return false;
  }
  return true;
}

ManifestReadResult ReadManifest(std::string_view bytes) {
  ManifestReadResult r;
  std::string body;
  if (!InflateManifest(bytes, body, r.error)) return r;
  const auto* p = reinterpret_cast<const unsigned char*>(body.data());
  const size_t n = body.size();
  if (n < 4) {
    r.error = "truncated: no entry count";
    return r;
  }
  const uint32_t count = U32(p);
  // Each entry takes at least 10 bytes; a count beyond that is a truncated body, found below
  // without first reserving room for it.
  r.entries.reserve(std::min<size_t>(count, (n - 4) / 10));
  std::vector<std::string_view> paths;
  paths.reserve(r.entries.capacity());
  size_t at = 4;
  for (uint32_t i = 0; i < count; ++i) {
    // at never exceeds n, so the unsigned subtraction cannot wrap.
    if (n - at < 2) {
      r.error = "truncated at entry " + std::to_string(i) + " of " + std::to_string(count);
      r.entries.clear();
      return r;
    }
    const size_t len = size_t(p[at]) | size_t(p[at + 1]) << 8;
    at += 2;
    // The 8 covers the CRC and size behind the path, so the two reads below need no check of their
    // own.
    if (n - at < len + 8) {
      r.error = "truncated at entry " + std::to_string(i) + " of " + std::to_string(count);
      r.entries.clear();
      return r;
    }
    std::string_view path(body.data() + at, len);
    at += len;
    if (!IsSafeResourcePath(path)) {
      r.error = "entry " + std::to_string(i) + " has a path that is not a safe relative path";
      r.entries.clear();
      return r;
    }
    if (path == kAppVersion) {
      r.error = std::string("lists \"") + kAppVersion + "\"";
      r.entries.clear();
      return r;
    }
    // A view into body, which must stay unchanged until the duplicate search is done; the entry
    // gets its own copy.
    paths.push_back(path);
    ManifestEntry e;
    e.path.assign(path);
    e.crc = U32(p + at);
    e.size = U32(p + at + 4);
    at += 8;
    r.entries.push_back(std::move(e));
  }
  // A path listed twice: found among sorted views of the paths. zarvo-pack writes its entries
  // sorted, so the sort is usually skipped.
  if (!std::is_sorted(paths.begin(), paths.end())) std::sort(paths.begin(), paths.end());
  // Equal paths are side by side by now. Only the views were sorted; the entries keep the order of
  // the manifest.
  const auto twice = std::adjacent_find(paths.begin(), paths.end());
  if (twice != paths.end()) {
    r.error = "lists the path \"" + std::string(*twice) + "\" twice";
    r.entries.clear();
    return r;
  }
  r.ok = true;
  return r;
}

std::string WriteManifest(const std::vector<ManifestEntry>& entries) {
  std::string body;
  PutU32(body, uint32_t(entries.size()));
  for (const auto& e : entries) {
    PutU16(body, uint16_t(std::min<size_t>(e.path.size(), 0xffff)));
    body.append(e.path, 0, std::min<size_t>(e.path.size(), 0xffff));
    PutU32(body, e.crc);
    PutU32(body, e.size);
  }
  // Room for the worst case is made first and cut to the real length after compression. compress2
  // begins its output with the 2-byte zlib header that InflateManifest skips.
  uLongf outLen = compressBound(uLong(body.size()));
  std::string out(outLen, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &outLen,
            reinterpret_cast<const Bytef*>(body.data()), uLong(body.size()), Z_BEST_COMPRESSION);
  out.resize(outLen);
  return out;
}

}  // namespace Zarvo
