// Asset archives (.qvx): named assets of a few kinds in one file, guarded by a CRC-32.
//
// Layout (little-endian; docs/formats.md has the byte table):
//   header  "QVXA", u16 format version, u16 flags (0), u32 CRC-32 of the body, u32 body size
//   body    u32 asset count; per asset: u16 name length, UTF-8 name, u8 kind, u32 offset,
//           u32 size (offset from the start of the body); then the payloads.
// The archive's checksum is the header's CRC. Opening with a non-zero expected checksum that
// differs yields no archive and an engine log error containing "CRC Mismatch"; so does a body
// whose CRC differs from its header's.
//
// Archives and what is loaded from them are main thread only; the asynchronous opens read and
// check on the worker pool and finish when the main thread next asks them (isDone), at the
// latest at the start of the next frame.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/asset.h"
#include "platform/engine/task.h"
#include "platform/engine/texture.h"

namespace eng {

enum class ArchiveAssetKind : uint8_t { Text = 0, Texture = 1, Skeleton = 2, UiPackage = 3 };

// "text", "texture", "skeleton", "ui".
const char* ArchiveAssetKindName(ArchiveAssetKind kind);
std::optional<ArchiveAssetKind> ArchiveAssetKindFromName(std::string_view name);

// CRC-32 (the zlib / PNG polynomial).
uint32_t Crc32(std::span<const uint8_t> bytes);

struct ArchiveEntry {
  std::string name;
  ArchiveAssetKind kind = ArchiveAssetKind::Text;
  uint32_t offset = 0;  // from the start of the body
  uint32_t size = 0;
};

// A text asset: its bytes, and the same bytes read as UTF-8 text.
class TextFile : public Asset {
 public:
  TextFile(std::string name, std::vector<uint8_t> bytes) : _bytes(std::move(bytes)) {
    set_name(std::move(name));
  }
  const std::vector<uint8_t>& bytes() const { return _bytes; }
  std::string text() const { return std::string(_bytes.begin(), _bytes.end()); }

 protected:
  void OnDestroyed() override { std::vector<uint8_t>().swap(_bytes); }

 private:
  std::vector<uint8_t> _bytes;
};

class ArchiveRequest;

class Archive {
 public:
  static constexpr char Magic[4] = {'Q', 'V', 'X', 'A'};
  static constexpr uint16_t FormatVersion = 1;
  static constexpr size_t HeaderSize = 16;

  struct Header {
    uint16_t version = 0;
    uint16_t flags = 0;
    uint32_t crc = 0;
    uint32_t bodySize = 0;
  };
  // The header of archive bytes, or none (with the reason in `error`).
  static std::optional<Header> ReadHeader(std::span<const uint8_t> bytes, std::string* error = nullptr);

  struct Input {
    std::string name;
    ArchiveAssetKind kind = ArchiveAssetKind::Text;
    std::vector<uint8_t> bytes;
  };
  // The bytes of an archive holding `assets` in this order.
  static std::vector<uint8_t> Write(const std::vector<Input>& assets);

  // Opens archive bytes. `expectedCrc` 0 checks nothing beyond the archive's own CRC. None on
  // failure, with an engine log error naming `source`.
  static std::shared_ptr<Archive> LoadFromMemory(std::vector<uint8_t> bytes, uint32_t expectedCrc = 0,
                                                 std::string source = "memory");
  // Opens the archive file at a path or a "file://" URL (synchronously).
  static std::shared_ptr<Archive> LoadFromFile(const std::string& pathOrFileUrl, uint32_t expectedCrc = 0);
  // The same, asynchronously: done once the worker has read and checked it (see above).
  static std::shared_ptr<ArchiveRequest> LoadFromMemoryAsync(std::vector<uint8_t> bytes,
                                                             uint32_t expectedCrc = 0);
  static std::shared_ptr<ArchiveRequest> LoadFromFileAsync(const std::string& pathOrFileUrl,
                                                           uint32_t expectedCrc = 0);
  // Opens from a URL: "file://" URLs and plain paths are read from the file system; http(s)
  // URLs are fetched with a web request. Done once fetched, read and checked (see above).
  static std::shared_ptr<ArchiveRequest> LoadFromUrl(const std::string& url, uint32_t expectedCrc = 0);

  // Parses `bytes` without logging; none with the reason in `error`. Any thread.
  static std::unique_ptr<Archive> Parse(std::vector<uint8_t> bytes, uint32_t expectedCrc, std::string source,
                                        std::string* error);

  ~Archive();

  const std::string& source() const { return _source; }
  uint32_t crc() const { return _crc; }
  const std::vector<ArchiveEntry>& entries() const { return _entries; }
  const ArchiveEntry* Find(std::string_view name) const;
  // An asset's bytes; empty once unloaded.
  std::span<const uint8_t> Payload(const ArchiveEntry& entry) const;

  // Every asset of a kind, in archive order. Each asset is made once: later calls return the
  // same objects. Textures that do not decode are left out (with a warning). Empty once
  // unloaded.
  std::vector<std::shared_ptr<Texture>> LoadAllTextures();
  std::vector<std::shared_ptr<TextFile>> LoadAllTextFiles();
  // Skeleton and UI package assets as raw bytes (their libraries read them).
  std::vector<std::shared_ptr<TextFile>> LoadAllOfKind(ArchiveAssetKind kind);
  // One texture by its asset name, or none.
  std::shared_ptr<Texture> LoadTexture(std::string_view name);

  // An object built from this archive's contents by another library (skeleton data, a UI
  // package's images); Unload(true) destroys it with the archive's own assets.
  void Track(std::shared_ptr<Asset> object);

  // Frees the archive's bytes; with `unloadAllLoadedObjects`, destroys at once everything
  // loaded from it. Later calls do nothing.
  void Unload(bool unloadAllLoadedObjects);
  bool unloaded() const { return _unloaded; }

  // Archives open (not unloaded) in this process.
  static int LiveCount();

 private:
  Archive() = default;
  std::shared_ptr<Asset> LoadAt(size_t index);

  std::string _source;
  uint32_t _crc = 0;
  std::vector<uint8_t> _bytes;  // the whole file
  std::vector<ArchiveEntry> _entries;
  std::map<size_t, std::shared_ptr<Asset>> _loaded;
  std::vector<std::shared_ptr<Asset>> _tracked;
  bool _unloaded = false;
};

// An archive open in progress. Polled by frame tasks (co_await *request).
class ArchiveRequest : public Operation {
 public:
  bool isDone() const override {
    if (!_done && _poll) _poll();
    return _done;
  }
  // The archive, or none when the open failed.
  const std::shared_ptr<Archive>& archive() const { return _archive; }
  // Why there is no archive (empty when there is one).
  const std::string& error() const { return _error; }
  // The bytes could not be read or fetched (no file, a network failure, an abort).
  bool isNetworkError() const { return _networkError; }
  // The server answered with an HTTP error status.
  bool isHttpError() const { return _httpError; }
  long responseCode() const { return _responseCode; }
  // Ends the open: it finishes as a network error, without an archive, unless it had already
  // finished.
  void Abort();

 private:
  friend class Archive;
  friend struct ArchiveRequestAccess;
  bool _done = false;
  bool _aborted = false;
  bool _networkError = false;
  bool _httpError = false;
  long _responseCode = 0;
  std::shared_ptr<Archive> _archive;
  std::string _error;
  std::shared_ptr<void> _keep;  // whatever the open needs until it ends (a web request)
  std::function<void()> _poll;  // advances an open that waits on something polled (a download)
};

}  // namespace eng
