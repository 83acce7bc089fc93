// BaseLoader: carries one AssetObject from request to payload.
//
// The source decision (Load): a stale cached copy is deleted; a file in the local cache wins,
// then a current built-in copy, then the content server. Each source is a frame task on Timer
// with three steps: transfer, a turn in the per-frame completion budget (LoadCbLimitYield), the
// result. Archives are checked against the manifest's checksum (OpenArchive, the one way an
// archive is opened). Every path ends in exactly one LoadComplete or LoadFail, which reports to
// the loader's completion callback (set by whoever started it, the load manager) and hands the
// loader back to the pool: after that the loader must not be touched.
//
// Subclasses build the payload in LoadComplete (reading the archive in the record's data, or the
// response through request()), then call the base LoadComplete. A download is saved to the cache
// (in the background) only there, once the subclass accepted it: content that a typed loader
// refuses never reaches the cache. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/pool.h"
#include "platform/engine/task.h"
#include "resources/asset_object.h"

namespace eng {
class WebRequest;
class ArchiveRequest;
class Archive;
}  // namespace eng

namespace Zarvo {

enum class LoadState : int32_t {
  Free = 0, LoadWeb = 1, SaveLocal = 2, LoadLocal = 3, LoadStreaming = 4, Abort = 5, WaitEval = 6
};

enum class LoadFailType : int32_t {
  LoadLocalFail = 0, LoadStreamingFail = 1, LoadWebFail = 2, Abort = 3, SaveFail = 4, CheckCrcFail = 5
};

class BaseLoader : public PoolBase {
 public:
  static constexpr const char* FullName = "Zarvo.BaseLoader";

  BaseLoader();
  ~BaseLoader() override;

  void OnRecycle() override;

  // Called once when the load ends: the loader and whether it loaded (LoadComplete) or failed
  // (LoadFail). The loader goes back to the pool right after.
  using Done = std::function<void(BaseLoader& loader, bool loaded)>;
  void set_onDone(Done done) { _onDone = std::move(done); }

  // Binds the loader to a record and forms its three locations.
  virtual void SetAsset(std::shared_ptr<AssetObject> record);
  virtual void SetPath();
  // Chooses the source and starts its frame task on Timer.
  virtual void Load();
  virtual eng::Task LoadLocal();
  virtual eng::Task LoadStreaming();
  virtual eng::Task LoadLocalAB();
  virtual eng::Task LoadWeb();
  // Tells the manager and returns to the pool.
  virtual void LoadComplete();
  virtual void LoadFail(LoadFailType kind);
  // Saves downloaded bytes to the local cache in the background (the base LoadComplete does, for
  // the download it completes).
  virtual void SaveToLocal(const std::vector<uint8_t>& bytes);
  // True when the downloaded `bytes` are an archive whose header checksum is not the manifest's
  // (logged once per url and run).
  bool StaleOnServer(const std::vector<uint8_t>& bytes) const;
  // Stops the transfer in flight (the load then ends as a failure of kind Abort); nothing when
  // no transfer runs.
  virtual void Abort();

  const std::shared_ptr<AssetObject>& asset() const { return _asset; }
  LoadState state() const { return _state; }
  // The web request whose result is being taken up (plain-file loads), or null.
  eng::WebRequest* request() const { return _request.get(); }
  // The response bytes of the registered request (empty when none).
  const std::vector<uint8_t>& responseBytes() const;
  std::string responseText() const;
  bool loadAb() const { return _loadAb; }
  const std::string& localPath() const { return _localPath; }
  const std::string& serverUrl() const { return _serverUrl; }
  const std::string& streamingPath() const { return _streamingPath; }
  // The archive in the record's data, or null.
  std::shared_ptr<eng::Archive> archive() const;

  // The address of a download: the server url, "?" and the local date and time; with the
  // setting cdn_query "version" the release's version text instead ("?v=..."; the version
  // files keep the time), with "none" no query.
  static std::string WithTimeStamp(const std::string& url);

 protected:
  // Ends the load as a failure that is not retried (content that will not become usable by
  // trying again: a plain file for an archive type, an archive without the expected asset).
  void LoadFailFinal(const std::string& why);
  // Saves the download this load completes into the cache (once; the base LoadComplete does it
  // too). For a subclass that accepts the content before it completes.
  void SaveDownload();

  std::shared_ptr<eng::WebRequest> _request;
  std::shared_ptr<AssetObject> _asset;
  std::string _localPath;
  std::string _serverUrl;
  std::string _streamingPath;  // empty: none
  LoadState _state = LoadState::Free;
  bool _loadAb = false;

 private:
  // The manifest path of the record: the archive's realUrl, a plain file's url.
  std::string ContentPath() const;
  // The signed release's verdict on downloaded bytes; a refusal ends the load (false).
  bool AcceptDownload(const std::vector<uint8_t>& bytes);
  // Hashes the cached copy on a worker, then reads it, or downloads it again when it is not the
  // release's file.
  eng::Task LoadCheckedLocal();
  static eng::Task FailSoon(std::shared_ptr<BaseLoader> self, std::string why);
  // How opening an archive ended.
  enum class Opened { Yes, Aborted, NotRead, Refused };
  // The one way an archive is opened: waits for `open` (Abort stops it), takes a turn in the
  // completion budget when `takeTurn`, and with an archive puts it in the record's data.
  // NotRead: the transfer failed; Refused: no archive (format or checksum).
  static eng::Task OpenArchive(std::shared_ptr<BaseLoader> self, std::shared_ptr<eng::ArchiveRequest> open,
                               bool takeTurn, Opened& result);
  // Reads a plain file through a "file://" request, takes its turn in the completion budget,
  // then completes or fails with `failKind`. The loader is held by `self` while it runs.
  static eng::Task ReadPlainFile(std::shared_ptr<BaseLoader> self, std::string path, LoadFailType failKind);
  // Transfers in flight (not yet registered in _request), for Abort.
  std::shared_ptr<eng::WebRequest> _transfer;
  std::shared_ptr<eng::ArchiveRequest> _abTransfer;
  bool _aborted = false;
  Done _onDone;
  // A download the record's payload is built from, saved to the cache once it is accepted.
  std::shared_ptr<eng::WebRequest> _download;
  // Frame tasks run on a coroutine of this object; it must stay alive until they end.
  std::shared_ptr<BaseLoader> Self();
  bool _pathRefused = false;
};

}  // namespace Zarvo
