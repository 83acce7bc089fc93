// ContentHash: the signed release in force (manifest/release_record.h) as the loaders see it.
// Every file the release lists is checked against its SHA-256 before use: a download in memory
// before it is opened or cached, a cached copy on a worker the first time it is read. A cached
// copy found good is entered in the verified state ("vs.verified" in the data folder: path,
// digest, size and modification time), so a later start takes it without reading it twice;
// a copy whose size or time changed since, or whose digest is not the release's, is checked
// again. Without a signed release (no manifest_public_key) nothing is checked here.
//
// The version files themselves ("version.txt", "vs.bytes", ...) are the version check's
// business and are not listed; with a release in force any other unlisted file from the
// content server is refused, as nothing vouches for it. Main thread, except HashFile.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "manifest/release_record.h"

namespace Zarvo {

class ContentHash {
 public:
  static ContentHash& Inst();

  enum class Verdict { NotChecked, Match, Mismatch, Unlisted };

  // Makes `record` the release in force and reads the verified state kept in `localRoot`
  // (entries for other digests are dropped, and the file rewritten without them).
  void Use(const ReleaseRecord& record, const std::string& localRoot);
  // No release in force (also forgets the verified state held in memory).
  void Clear();
  bool active() const { return _active; }
  uint64_t release() const { return _release; }

  // The verdict on the bytes of `path` (a manifest path: an archive without ".qvx").
  Verdict Check(const std::string& path, const void* data, size_t size) const;
  // The verdict on a digest and size already computed.
  Verdict CheckDigest(const std::string& path, const Sha256& digest, uint64_t size) const;
  // Whether the cached `file` of `path` is in the verified state with the release's digest and
  // has not changed since. True when nothing is checked (no release, a version file).
  bool IsVerified(const std::string& path, const std::string& file) const;
  // Enters the cached `file` of `path` in the verified state (its current size and time).
  void MarkVerified(const std::string& path, const std::string& file);
  // Whether `path` is one of the version check's own files, never listed in a release.
  static bool IsVersionFile(const std::string& path);

  // The SHA-256 and size of a file, read in pieces. False when it cannot be read. Any thread.
  static bool HashFile(const std::string& file, Sha256& digest, uint64_t& size);

  static constexpr const char* StateFile = "vs.verified";

 private:
  struct Expected {
    Sha256 sha256;
    uint64_t size;
  };
  struct Seen {
    uint64_t size;
    int64_t mtimeNs;
  };
  bool _active = false;
  uint64_t _release = 0;
  std::string _root;
  std::unordered_map<std::string, Expected> _expected;
  std::unordered_map<std::string, Seen> _verified;
};

}  // namespace Zarvo
