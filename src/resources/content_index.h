// ContentIndex: what the loaders ask of the current resource set (the version manifest) while
// they load a url. The resources declare it; the version check implements it and the app's
// start-up sets it. Until one is set, the empty index answers: nothing is listed, no built-in
// copy is known to be current, nothing is stale, no checksum is expected, every download is
// cached. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Zarvo {

class ContentIndex {
 public:
  virtual ~ContentIndex() = default;

  // Whether the current manifest lists `realUrl`.
  virtual bool hasVer(const std::string& realUrl) const = 0;
  // The built-in copy of `url` is current.
  virtual bool LoadFromStreaming(const std::string& url) const = 0;
  // The cached copy of `realUrl` is stale and waits to be deleted.
  virtual bool IsInvalid(const std::string& realUrl) const = 0;
  // The checksum the manifest gives `realUrl`; 0 when it is not listed.
  virtual uint32_t GetCrc(const std::string& realUrl) const = 0;
  // Whether a download of `url` goes into the cache.
  virtual bool CachesDownload(const std::string& url) const = 0;
  // The resource version the check has settled on ("" until it has one).
  virtual std::string ResourceVersion() const { return {}; }

  // The index the loaders ask: the one set, else the empty index.
  static const ContentIndex& Current();
  // Sets the index (nullptr: back to the empty one). A fresh process has none.
  static void Set(std::shared_ptr<const ContentIndex> index);
};

}  // namespace Zarvo
