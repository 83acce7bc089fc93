#include "resources/base_loader.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <unordered_set>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

#include "base/global.h"
#include "base/loom.h"
#include "base/settings.h"
#include "base/timer.h"
#include "base/web_limits.h"
#include "platform/engine/archive.h"
#include "platform/engine/log.h"
#include "platform/engine/web_request.h"
#include "resources/content_hash.h"
#include "resources/content_index.h"
#include "resources/content_tls.h"
#include "resources/file_utils.h"
#include "resources/load_manager.h"

namespace Zarvo {

namespace {

const std::vector<uint8_t> kNoBytes;

std::string PercentEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

BaseLoader::BaseLoader() = default;
BaseLoader::~BaseLoader() = default;

std::shared_ptr<BaseLoader> BaseLoader::Self() {
  return std::static_pointer_cast<BaseLoader>(shared_from_this());
}

void BaseLoader::OnRecycle() {
  _state = LoadState::Free;
  _request.reset();
  _asset.reset();
  _transfer.reset();
  _abTransfer.reset();
  _aborted = false;
  _onDone = nullptr;
  _download.reset();
  _pathRefused = false;
  _localPath.clear();
  _serverUrl.clear();
  _streamingPath.clear();
  _loadAb = false;
}

void BaseLoader::SetAsset(std::shared_ptr<AssetObject> record) {
  _asset = std::move(record);
  _loadAb = _asset->url.find("res/") != std::string::npos;
  SetPath();
}

void BaseLoader::SetPath() {
  const std::string& relative = _loadAb ? _asset->realUrl : _asset->url;
  std::string why;
  _pathRefused = !FileUtils::IsSafeRelativePath(relative, &why);
  if (_pathRefused) {
    eng::Log::Error("LoadManager: refused " + _asset->url + ": " + why);
    _localPath.clear();
    _serverUrl.clear();
    _streamingPath.clear();
    return;
  }
  const std::string suffix = _loadAb ? Enum::SuffixAB : std::string();
  _localPath = Global::LocalRoot + relative + suffix;
  _serverUrl = Global::CdnRoot + relative + suffix;
  _streamingPath.clear();
  if (ContentIndex::Current().LoadFromStreaming(relative)) _streamingPath = Global::StreamPath + relative + suffix;
}

void BaseLoader::Load() {
  auto self = Self();
  if (_pathRefused) {
    Timer::Inst().StartTask(FailSoon(self, "the url leaves the resource folders"));
    return;
  }
  const AssetType type = _asset->type;
  if (!_loadAb && (type == AssetType::Fui || type == AssetType::Sk || type == AssetType::Atlas)) {
    Timer::Inst().StartTask(FailSoon(self, std::string("a plain file cannot be a resource of type ") + AssetTypeName(type)));
    return;
  }
  if (ContentIndex::Current().IsInvalid(_asset->realUrl)) FileUtils::DeleteFile(_localPath);
  // A cached copy that had to go and could not (a read-only data folder) is not read again.
  if (FileUtils::Exists(_localPath) && !FileUtils::IsUndeletable(_localPath)) {
    // Signed release: a cached copy not yet found good is hashed first (content_hash.h).
    if (!ContentHash::Inst().IsVerified(ContentPath(), _localPath)) Timer::Inst().StartTask(LoadCheckedLocal());
    else Timer::Inst().StartTask(_loadAb ? LoadLocalAB() : LoadLocal());
  } else if (!_streamingPath.empty() && FileUtils::Exists(_streamingPath)) {
    Timer::Inst().StartTask(LoadStreaming());
  } else {
    Timer::Inst().StartTask(LoadWeb());
  }
}

eng::Task BaseLoader::FailSoon(std::shared_ptr<BaseLoader> self, std::string why) {
  co_await eng::NextFrame{};
  self->LoadFailFinal(why);
}

void BaseLoader::LoadFailFinal(const std::string& why) {
  eng::Log::Error("LoadManager: " + _asset->url + ": " + why);
  _asset->retryCount = 0;
  LoadFail(LoadFailType::CheckCrcFail);
}

eng::Task BaseLoader::LoadLocal() {
  _state = LoadState::LoadLocal;
  return ReadPlainFile(Self(), _localPath, LoadFailType::LoadLocalFail);
}

eng::Task BaseLoader::ReadPlainFile(std::shared_ptr<BaseLoader> self, std::string path, LoadFailType failKind) {
  auto req = std::make_shared<eng::WebRequest>(Enum::PrefixFile + path);
  self->_transfer = req;
  req->Send();
  co_await *req;
  co_await LoadCbLimitYield::Inst();
  self->_transfer.reset();
  self->_request = req;
  if (req->isHttpError() || req->isNetworkError()) {
    self->LoadFail(self->_aborted ? LoadFailType::Abort : failKind);
  } else {
    self->LoadComplete();
  }
  // The loader may be back in the pool (or serving another record): only the local is touched.
  req->Dispose();
}

eng::Task BaseLoader::OpenArchive(std::shared_ptr<BaseLoader> self, std::shared_ptr<eng::ArchiveRequest> open,
                                  bool takeTurn, Opened& result) {
  self->_abTransfer = open;
  co_await *open;
  if (takeTurn) co_await LoadCbLimitYield::Inst();
  self->_abTransfer.reset();
  if (self->_aborted) {
    result = Opened::Aborted;
  } else if (open->isHttpError() || open->isNetworkError()) {
    result = Opened::NotRead;
  } else if (!open->archive()) {
    result = Opened::Refused;
  } else {
    self->_asset->data = open->archive();
    result = Opened::Yes;
  }
}

eng::Task BaseLoader::LoadLocalAB() {
  auto self = Self();
  _state = LoadState::LoadLocal;
  Opened opened = Opened::Refused;
  co_await OpenArchive(self, eng::Archive::LoadFromUrl(Enum::PrefixFile + _localPath, ContentIndex::Current().GetCrc(_asset->realUrl)),
                       true, opened);
  if (opened == Opened::Aborted) {
    LoadFail(LoadFailType::Abort);
  } else if (opened != Opened::Yes) {
    // A cached archive that does not open or fails its checksum goes, and this same load
    // downloads it: a broken cache entry is not a failed load (it must not cost a retry, nor a
    // script module its place in the evaluation order).
    eng::Log::Warning("cached archive " + _localPath + " does not open or fails its checksum; it is " +
                      "deleted and downloaded again");
    FileUtils::DeleteFile(_localPath);
    Timer::Inst().StartTask(LoadWeb());
  } else {
    LoadComplete();
  }
}

eng::Task BaseLoader::LoadStreaming() {
  auto self = Self();
  _state = LoadState::LoadStreaming;
  if (!_loadAb) {
    // A built-in plain file is read as the file it is.
    co_await ReadPlainFile(self, _streamingPath, LoadFailType::LoadStreamingFail);
    co_return;
  }
  Opened opened = Opened::Refused;
  co_await OpenArchive(self, eng::Archive::LoadFromUrl(_streamingPath, 0), true, opened);
  switch (opened) {
    case Opened::Aborted: LoadFail(LoadFailType::Abort); break;
    case Opened::NotRead: LoadFail(LoadFailType::LoadStreamingFail); break;
    case Opened::Refused: LoadFail(LoadFailType::CheckCrcFail); break;
    case Opened::Yes: LoadComplete(); break;
  }
}

eng::Task BaseLoader::LoadWeb() {
  auto self = Self();
  _state = LoadState::LoadWeb;
  auto req = std::make_shared<eng::WebRequest>(WithTimeStamp(_serverUrl));
  ApplyWebLimits(*req);
  ApplyContentTrust(*req);  // content_ca_file (content_tls.h)
  _transfer = req;
  req->Send();
  co_await *req;
  co_await LoadCbLimitYield::Inst();
  _transfer.reset();
  _request = req;
  // Only a 200 is the file: a redirect to another server (not followed) or an empty 204 is not.
  if (req->isHttpError() || req->isNetworkError() || req->responseCode() != 200) {
    // A warning, not an error: the load manager retries, and a server that is down must not
    // turn every attempt into an error report.
    if (!_aborted)
      eng::Log::Warning("download failed: " + _serverUrl + " (" +
                        (req->isNetworkError() || !req->error().empty()
                             ? req->error()
                             : "HTTP " + std::to_string(req->responseCode())) +
                        ")");
    LoadFail(_aborted ? LoadFailType::Abort : LoadFailType::LoadWebFail);
  } else if (!AcceptDownload(req->bytes())) {
    // refused, and the load has ended (AcceptDownload)
  } else if (!_loadAb) {
    _download = req;
    LoadComplete();
  } else if (StaleOnServer(req->bytes())) {
    LoadFail(LoadFailType::CheckCrcFail);  // retried: the server may be put right meanwhile
  } else {
    Opened opened = Opened::Refused;
    co_await OpenArchive(self, eng::Archive::LoadFromMemoryAsync(req->bytes(), ContentIndex::Current().GetCrc(_asset->realUrl)),
                         false, opened);
    if (opened == Opened::Aborted) {
      LoadFail(LoadFailType::Abort);
    } else if (opened != Opened::Yes) {
      LoadFail(LoadFailType::CheckCrcFail);  // nothing reaches the cache
    } else {
      _download = req;
      LoadComplete();
    }
  }
  req->Dispose();
}

bool BaseLoader::StaleOnServer(const std::vector<uint8_t>& bytes) const {
  const uint32_t expected = ContentIndex::Current().GetCrc(_asset->realUrl);
  const auto header = eng::Archive::ReadHeader(bytes);
  if (expected == 0 || !header || header->crc == expected) return false;
  // An archive of another release under this url (a CDN's old copy, an upload out of order):
  // said once per url and run, with the url, as an error, so that it reaches the report
  // collector; the retries that follow stay quiet.
  static std::unordered_set<std::string> told;  // main thread only
  if (told.insert(_serverUrl).second) {
    char text[96];
    std::snprintf(text, sizeof text, " has checksum %08x, the manifest lists %08x", unsigned(header->crc),
                  unsigned(expected));
    eng::Log::Error("stale archive on the content server: " + _serverUrl + text +
                    " (an old copy in a cache, or an upload out of order)");
  }
  return true;
}

void BaseLoader::LoadComplete() {
  auto self = Self();
  SaveDownload();
  if (auto done = std::move(_onDone)) done(*this, true);
  Recycle();
}

void BaseLoader::LoadFail(LoadFailType) {
  auto self = Self();
  // An archive this load opened is not handed on: it goes with everything loaded from it.
  if (_asset) {
    if (auto* ab = _asset->data.get<std::shared_ptr<eng::Archive>>()) {
      if (*ab) (*ab)->Unload(true);
      _asset->data.reset();
    }
  }
  _download.reset();
  if (auto done = std::move(_onDone)) done(*this, false);
  Recycle();
}

// The typed loader accepted the content: the download it came from goes into the cache.
void BaseLoader::SaveDownload() {
  if (auto download = std::move(_download)) SaveToLocal(download->bytes());
}

void BaseLoader::SaveToLocal(const std::vector<uint8_t>& bytes) {
  if (_asset && !ContentIndex::Current().CachesDownload(_asset->url)) return;
  // Saved only after AcceptDownload took the bytes: the cached copy starts out verified.
  FileUtils::SaveFileLocal(_localPath, bytes, [path = ContentPath(), file = _localPath](bool saved) {
    if (saved) ContentHash::Inst().MarkVerified(path, file);
  });
}

// --- the signed release's check (content_hash.h) -----------------------------------------

std::string BaseLoader::ContentPath() const {
  return _asset ? (_loadAb ? _asset->realUrl : _asset->url) : std::string();
}

bool BaseLoader::AcceptDownload(const std::vector<uint8_t>& bytes) {
  const auto verdict = ContentHash::Inst().Check(ContentPath(), bytes.data(), bytes.size());
  if (verdict == ContentHash::Verdict::Mismatch) {
    eng::Log::Warning("download refused: " + _serverUrl + " is not the file release " +
                      std::to_string(ContentHash::Inst().release()) + " signed (SHA-256 or size differs)");
    LoadFail(LoadFailType::CheckCrcFail);  // nothing reaches the cache
    return false;
  }
  if (verdict == ContentHash::Verdict::Unlisted) {
    LoadFailFinal("refused: signed release " + std::to_string(ContentHash::Inst().release()) +
                  " does not list it");
    return false;
  }
  return true;
}

eng::Task BaseLoader::LoadCheckedLocal() {
  auto self = Self();
  _state = LoadState::LoadLocal;
  struct Job {
    std::atomic<bool> done{false};
    bool read = false;
    Sha256 digest{};
    uint64_t size = 0;
  };
  auto job = std::make_shared<Job>();
  Loom::RunAsync([job, file = _localPath] {
    job->read = ContentHash::HashFile(file, job->digest, job->size);
    job->done = true;
  });
  while (!job->done.load()) co_await eng::NextFrame{};
  const std::string path = ContentPath();
  const auto verdict = job->read ? ContentHash::Inst().CheckDigest(path, job->digest, job->size)
                                 : ContentHash::Verdict::Mismatch;
  if (verdict == ContentHash::Verdict::Unlisted) {
    LoadFailFinal("refused: signed release " + std::to_string(ContentHash::Inst().release()) +
                  " does not list it");
  } else if (verdict == ContentHash::Verdict::Mismatch) {
    eng::Log::Warning("cached " + _localPath + " is not the file release " +
                      std::to_string(ContentHash::Inst().release()) +
                      " signed; it is deleted and downloaded again");
    FileUtils::DeleteFile(_localPath);
    Timer::Inst().StartTask(LoadWeb());
  } else {
    ContentHash::Inst().MarkVerified(path, _localPath);
    Timer::Inst().StartTask(_loadAb ? LoadLocalAB() : LoadLocal());
  }
}

void BaseLoader::Abort() {
  if (_request) {
    _request->Abort();
    _state = LoadState::Abort;
    return;
  }
  // A transfer still in flight is stopped too: the cancelled load then ends without a retry.
  if (_transfer && !_transfer->isDone()) {
    _aborted = true;
    _transfer->Abort();
    _state = LoadState::Abort;
  } else if (_abTransfer && !_abTransfer->isDone()) {
    _aborted = true;
    _abTransfer->Abort();
    _state = LoadState::Abort;
  }
}

const std::vector<uint8_t>& BaseLoader::responseBytes() const { return _request ? _request->bytes() : kNoBytes; }

std::string BaseLoader::responseText() const { return _request ? _request->text() : std::string(); }

std::shared_ptr<eng::Archive> BaseLoader::archive() const {
  if (!_asset) return nullptr;
  if (auto* ab = _asset->data.get<std::shared_ptr<eng::Archive>>()) return *ab;
  return nullptr;
}

std::string BaseLoader::WithTimeStamp(const std::string& url) {
  // The setting cdn_query: "timestamp" (the default) makes every request a new key for the
  // CDN; "version" keys everything but the version files by the release's version text, so that
  // a CDN may cache each release's files; "none" leaves caching to the CDN's own rules.
  const std::string mode = Settings::Get("cdn_query", "timestamp");
  if (mode == "none") return url;
  const bool versionFile = url.ends_with("/version.txt") || url.ends_with("/app_version.txt") ||
                           url.ends_with("/app_version.txt.sig") || url == "version.txt" ||
                           url == "app_version.txt" || url == "app_version.txt.sig";
  const std::string release = mode == "version" && !versionFile ? ContentIndex::Current().ResourceVersion() : "";
  if (!release.empty()) return url + "?v=" + PercentEncode(release);
  // The local date and time in the locale's general form; escaped, since it holds spaces and
  // slashes that a URL cannot carry as they are.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::ostringstream text;
  text.imbue(std::locale());
  text << std::put_time(&local, "%x %X");
  return url + "?" + PercentEncode(text.str());
}

}  // namespace Zarvo
