#include "version/version_manager.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "base/global.h"
#include "base/loom.h"
#include "base/settings.h"
#include "base/timer.h"
#include "log/logger.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/web_request.h"
#include "resources/crash_point.h"
#include "resources/file_utils.h"
#include "resources/load_manager.h"
#include "resources/content_hash.h"
#include "resources/content_tls.h"
#include "version/content_root.h"
#include "manifest/app_version.h"
#include "manifest/signature.h"
#include "version/release_check.h"
#include "version/version_files.h"

namespace Zarvo {

namespace files = version_files;

namespace {

// The cached file of a manifest path: an archive (a path holding "res/") is stored with the
// archive suffix, a plain file under its own path.
std::string CachedFileOf(const std::string& root, const std::string& path) {
  return root + path + (path.find("res/") != std::string::npos ? Enum::SuffixAB : std::string());
}

// A stage of the check is done: the app's progress hook hears of it.
void Progress(int ceiling, const std::string& stage) {
  if (VersionManager::onProgress) VersionManager::onProgress(ceiling, stage);
}

// A step of an update at which a crash test may have the process killed (CrashPoint).
void UpdateStep(const char* name) {
  CrashPoint::Reach(name, {}, CrashPoint::WaitForSaves::Yes);
}

// The message box's restart offer after a version file could not be had: the check cannot go
// on in this run; the box's button restarts the game.
void OfferRestart(const std::string& report) {
  eng::Log::Warning("version check stopped (" + report + "); a restart is the way on");
  if (VersionManager::onStopped) VersionManager::onStopped();
}

// The package-update dialog, opened with the new package's size; the package it downloads is
// handed to the platform side only when its SHA-256 equals file.packageSha256.
void OpenPackageUpdate(const AppVersionFile& file) {
  eng::Log::Info("a newer app package is available: " + file.appVersion + " (" +
                 std::to_string(file.packageSize) + " bytes)");
  if (VersionManager::onNewPackage) VersionManager::onNewPackage(uint32_t(file.packageSize), file.packageSha256);
}

}  // namespace

// --- the loaders' questions -------------------------------------------------------------

bool VersionManager::hasVer(const std::string& realUrl) const { return _dic.count(realUrl) != 0; }

void VersionManager::SetVer(const std::string& url) { _dic.TryAdd(url, VersionObject::Empty()); }

bool VersionManager::LoadFromStreaming(const std::string& url) const {
  if (!_streamingDic) return false;
  const VersionObject* built = _streamingDic->Find(url);
  if (!built) return false;
  const VersionObject* current = _dic.Find(url);
  return current && current->crc == built->crc;
}

bool VersionManager::IsInvalid(const std::string& realUrl) const {
  std::lock_guard guard(_oldLock);
  if (!_oldDic) return false;
  const VersionObject* old = _oldDic->Find(realUrl);
  return old && old->waitRemove;
}

uint32_t VersionManager::GetCrc(const std::string& realUrl) const {
  const VersionObject* current = _dic.Find(realUrl);
  return current ? current->crc : 0;
}

bool VersionManager::HasOldTable() const {
  std::lock_guard guard(_oldLock);
  return _oldDic != nullptr;
}

// --- the check --------------------------------------------------------------------------

void VersionManager::Start() {
  eng::Log::Info("version check: start");
  _dic.clear();
  _failure.clear();
  _entered = false;
  _updating = false;
  // Listed, as the current table always holds this name; its attempts are the check's own.
  SetVer(_AppVersion);
  // A run killed in the middle of a cache write leaves its temporary file; nothing reads those,
  // they only take space.
  Loom::RunAsync([root = Global::LocalRoot] { FileUtils::RemoveLeftovers(root); });
  _publicKey = Settings::Get("manifest_public_key");
  ContentHash::Inst().Clear();  // the signed release in force comes with this run's manifest
  // The bound on an inflated manifest (manifest.h); not a number or below 1: the default.
  const double manifestMax = Settings::GetNumber("manifest_max_bytes", double(DefaultManifestBodyLimit));
  SetManifestBodyLimit(manifestMax >= 1 && manifestMax <= double(size_t(1) << 40) ? size_t(manifestMax) : 0);
  if (_publicKey.empty()) {
    eng::Log::Warning(
        "version check: no manifest_public_key is set, so the server's manifest is taken "
        "without a signature check");
  }
  // What the content root may be (content_root.h): plain HTTP only with a signed release.
  const auto root = content_root::Judge(Global::CdnRoot, !_publicKey.empty(), ContentCaFile());
  if (!root.allowed) {
    Fail("content root refused", root.line);
    return;
  }
  eng::Log::Info("version check: " + root.line);
  LoadAppVersion(1);
}

void VersionManager::LoadAppVersion(int attempt) {
  files::LoadTextOnce(_AppVersion, -1, [attempt](std::optional<std::string> text) {
    auto& self = VersionManager::Inst();
    // Deleted at once, so that every start asks the server again.
    files::DeleteFile(Global::LocalRoot + _AppVersion);
    if (!text) {
      // NOTE: without a bound a player with the content server out of reach would wait on the
      // update screen for ever; after the last attempt the restart offer shows instead.
      // Settings are outside input: bounded before they become counts and waits.
      const double wanted = Settings::GetNumber("version_check_attempts", DefaultAttempts);
      const int attempts = wanted >= 1 && wanted <= 1000 ? int(wanted) : (wanted > 1000 ? 1000 : 1);
      if (attempt >= attempts) {
        self.Fail("load app version fail", _AppVersion + " could not be had in " +
                                               std::to_string(attempts) + " attempts");
        return;
      }
      const double given = Settings::GetNumber("version_check_retry_delay", DefaultRetryDelay);
      const double first = given >= 0 ? std::min(given, 3600.0) : 0.0;  // NaN too
      const float delay = float(std::min(first * double(1u << std::min(attempt - 1, 20)), 3600.0));
      std::ostringstream line;
      line << "version check: " << _AppVersion << " could not be had (attempt " << attempt << " of "
           << attempts << "); trying again in " << delay << " s";
      eng::Log::Warning(line.str());
      Timer::Inst().StartTask(self.RetryAppVersion(delay, attempt + 1));
      return;
    }
    self.OnAppVersion(*text);
  });
}

eng::Task VersionManager::RetryAppVersion(float delay, int attempt) {
  co_await eng::WaitSeconds{delay};
  // The failed record holds no payload; cleared, it loads again.
  files::ClearAsset(_AppVersion);
  LoadAppVersion(attempt);
}

void VersionManager::OnAppVersion(const std::string& text) {
  std::string error;
  const auto file = ParseAppVersionFile(text, error);
  if (!file) {
    eng::Log::Warning("version check: app_version.txt: " + error + "; going on");
    CheckVersion();
    return;
  }
  if (CompareVersions(eng::Application::version(), file->appVersion) >= 0) {
    CheckVersion();
    return;
  }
  if (file->packageSize == 0 || file->packageSha256.empty()) {
    eng::Log::Warning("version check: app_version.txt names app " + file->appVersion +
                      " without a package size and SHA-256; no package update offered");
    CheckVersion();
    return;
  }
  if (_publicKey.empty()) {
    OpenPackageUpdate(*file);
    CheckVersion();
    return;
  }
  // NOTE: the package's SHA-256 comes from this file, and the file comes before the signed
  // release is read: a forged one would have the app install whatever package the server
  // sends. With a manifest key it is acted on only with that key's signature over its exact
  // bytes. A copy cached by an earlier run is never the one to check against.
  files::DeleteFile(Global::LocalRoot + _AppVersionSignature);
  files::LoadBuffer(_AppVersionSignature, -1, [file = *file, text](std::optional<std::string> signature) {
    auto& self = VersionManager::Inst();
    files::DeleteFile(Global::LocalRoot + _AppVersionSignature);
    files::ClearAsset(_AppVersionSignature);
    std::string why;
    if (!signature) {
      why = _AppVersionSignature + " could not be had";
    } else if (!VerifySignature(self._publicKey, text, *signature, why)) {
      why = _AppVersionSignature + ": " + why;
    }
    if (why.empty()) {
      OpenPackageUpdate(file);
    } else {
      const std::string refusal = "package update refused: app_version.txt names app " + file.appVersion +
                                  " but is not signed by the manifest key (" + why + ")";
      eng::Log::Warning("version check: " + refusal);
      Logger::Inst().ReportError(refusal);
    }
    self.CheckVersion();
  });
}

void VersionManager::CheckVersion() {
  if (!files::Exists(Global::LocalRoot + _Version)) {
    LoadVersionCode(std::nullopt);
    return;
  }
  files::LoadText(_Version, -1, [](std::optional<std::string> text) {
    files::DeleteFile(Global::LocalRoot + _Version);
    files::ClearAsset(_Version);
    VersionManager::Inst().LoadVersionCode(std::move(text));
  });
}

void VersionManager::LoadVersionCode(std::optional<std::string> oldVersion) {
  files::LoadText(_Version, LoadManager::ClearTime,
                  [oldVersion = std::move(oldVersion)](std::optional<std::string> text) {
                    VersionManager::Inst().OnServerVersion(oldVersion, std::move(text));
                  });
}

void VersionManager::OnServerVersion(std::optional<std::string> oldVersion,
                                     std::optional<std::string> text) {
  if (!text) {
    Fail("load version txt fail", "");
    return;
  }
  if (text->size() > MaxVersionTextBytes) {
    // Garbage: not kept as the version, so it goes into no report.
    Fail("load version txt fail", "version.txt is " + std::to_string(text->size()) + " bytes, more than " +
                                      std::to_string(MaxVersionTextBytes));
    return;
  }
  resVersion = *text;
  Progress(15, "version.txt read");
  const std::string root = Global::LocalRoot;
  const bool backup = files::Exists(root + _BakVersionBytes);
  const bool changed = !oldVersion || *oldVersion != *text;
  if (backup || changed) {
    _updating = true;
    // NOTE: until the update is complete the cache must not claim the new version text: a
    // start that finds it would skip the comparison for good. The download does not cache it
    // (CachesDownload); the cached copy of an earlier run goes here.
    files::DeleteFile(root + _Version);
    UpdateStep(CrashPoint::UpdateStarted);
    if (backup) {
      // An earlier update did not finish: its starting manifest comes back. Moved (a rename
      // needs no free space): "vs.bytes" without a cached version text makes a start after a
      // kill compare again just as the backup would.
      std::string why;
      if (!files::MoveFile(root + _BakVersionBytes, root + _VersionBytes, &why)) {
        eng::Log::Warning("version check: the manifest backup cannot be restored (" + why +
                          "); the cache is reset and this start counts as the first");
        ResetCacheAsFirstStart();
        LoadBytes(std::nullopt);
        files::ClearRef(_Version);
        return;
      }
      UpdateStep(CrashPoint::BackupRestored);
    }
    if (files::Exists(root + _VersionBytes)) {
      files::LoadBuffer(_VersionBytes, -1, [](std::optional<std::string> bytes) {
        VersionManager::Inst().OnOldBytes(std::move(bytes));
      });
    } else {
      // No manifest, so no cached archive can be trusted.
      files::DeleteDir(root + "/res");
      LoadBytes(std::nullopt);
    }
  } else {
    // Nothing to update: the cache agrees with the server's version text.
    files::WriteFileAtomic(root + _Version, *text);
    LoadBytes(std::nullopt);
  }
  files::ClearRef(_Version);
}

void VersionManager::OnOldBytes(std::optional<std::string> bytes) {
  const std::string root = Global::LocalRoot;
  const ManifestReadResult old = bytes ? ReadManifest(*bytes) : ManifestReadResult{};
  if (!old.ok) {
    eng::Log::Warning("version check: the cached manifest cannot be read (" +
                      (bytes ? old.error : std::string("no bytes")) +
                      "); the cache is reset and this start counts as the first");
    ResetCacheAsFirstStart();
    LoadBytes(std::nullopt);
    return;
  }
  // The backup is the cached manifest renamed: no free space needed, and at every moment one
  // of the two names holds it.
  std::string why;
  if (files::MoveFile(root + _VersionBytes, root + _BakVersionBytes, &why)) {
    UpdateStep(CrashPoint::BackupWritten);
  } else {
    // A read-only data folder, or a folder in the backup's place. The game still gets the new
    // release: the old manifest is held in memory, and whatever cannot be deleted is not read
    // (FileUtils::IsUndeletable). A kill now finds neither manifest and resets the cache, which
    // costs downloads but reads nothing stale.
    eng::Log::Warning("version check: the manifest backup vs1.bytes cannot be written (" + why +
                      "); this update goes on without it");
  }
  files::DeleteFile(root + _VersionBytes);
  files::DeleteFile(root + _VersionSignature);
  files::DeleteFile(root + _ReleaseRecord);
  files::ClearAsset(_VersionBytes);
  LoadBytes(std::move(bytes));
}

void VersionManager::ResetCacheAsFirstStart() {
  const std::string root = Global::LocalRoot;
  files::DeleteDir(root + "/res");
  files::DeleteFile(root + _VersionBytes);
  files::DeleteFile(root + _VersionSignature);
  files::DeleteFile(root + _ReleaseRecord);
  files::DeleteFile(root + _BakVersionBytes);
  files::DeleteFile(root + _Version);
  files::ClearAsset(_VersionBytes);
}

void VersionManager::LoadBytes(std::optional<std::string> oldBytes) {
  const std::string root = Global::LocalRoot;
  // A release record is only good for the manifest it was cached with.
  if (!files::Exists(root + _VersionBytes)) {
    files::DeleteFile(root + _VersionSignature);
    files::DeleteFile(root + _ReleaseRecord);
  }
  _manifestFromCache = !oldBytes && files::Exists(root + _VersionBytes) &&
                       !FileUtils::IsUndeletable(root + _VersionBytes);
  files::LoadBuffer(_VersionBytes, LoadManager::ClearTime,
                    [oldBytes = std::move(oldBytes)](std::optional<std::string> bytes) mutable {
                      auto& self = VersionManager::Inst();
                      if (!bytes || self._publicKey.empty()) {
                        self.OnNewBytes(std::move(oldBytes), std::move(bytes), std::nullopt);
                        return;
                      }
                      files::LoadBuffer(_ReleaseRecord, LoadManager::ClearTime,
                                        [oldBytes = std::move(oldBytes), bytes = std::move(bytes)](
                                            std::optional<std::string> record) mutable {
                                          VersionManager::Inst().OnNewBytes(
                                              std::move(oldBytes), std::move(bytes),
                                              std::move(record));
                                        });
                    });
}

void VersionManager::OnNewBytes(std::optional<std::string> oldBytes,
                                std::optional<std::string> bytes,
                                std::optional<std::string> record) {
  const std::string root = Global::LocalRoot;
  if (!bytes) {
    Fail("load version bytes fail", "");
    return;
  }
  // Signed release (release_check.h): checked before the manifest is inflated.
  ReleaseRecord release;
  if (!_publicKey.empty()) {
    const std::string why = release_check::Verify(_publicKey, *bytes, record, root, release);
    if (!why.empty()) {
      RefuseRelease(why);
      return;
    }
  }
  Progress(75, "vs.bytes read");
  files::ClearRef(_VersionBytes);
  ManifestBody current;
  std::string refused;
  if (!ReadManifestBody(*bytes, current, refused)) {
    files::DeleteFile(root + _VersionBytes);
    files::ClearAsset(_VersionBytes);
    if (_manifestFromCache) {
      // Garbage in the cache, not on the server: the server's copy is the one to have. The
      // cached archives are checked against it as they load.
      _manifestFromCache = false;
      eng::Log::Warning("version check: the cached vs.bytes is refused (" + refused +
                        "); the server's copy is loaded");
      LoadBytes(std::nullopt);
      return;
    }
    Fail("load version bytes fail", "vs.bytes refused: " + refused);
    return;
  }
  if (!_publicKey.empty()) {
    std::vector<ManifestEntry> entries;
    entries.reserve(current.rows.size());
    for (const auto& r : current.rows) entries.push_back({std::string(current.path(r)), r.crc, r.size});
    const std::string why = release_check::Accept(release, entries, root);
    if (!why.empty()) {
      RefuseRelease(why);
      return;
    }
  }
  if (oldBytes) {
    // Read and accepted once already, in OnOldBytes.
    ManifestBody old;
    ReadManifestBody(*oldBytes, old, refused);
    ApplyReadManifests(std::move(current), &old);
    std::shared_ptr<VersionManager> self = InstPtr();
    std::optional<std::string> version = resVersion;
    // The manifest is cached before the backup can go: a start after a kill must find one of
    // the two, or it would have to treat every cached archive as untrusted. When it cannot be
    // cached (a full disk) the backup stays and the version text is not written: the next
    // start compares again.
    if (!files::WriteFileAtomic(root + _VersionBytes, *bytes)) version.reset();
    eng::Log::Info("version check: " + std::to_string(_oldDic ? _oldDic->size() : 0) +
                   " stale files to remove");
    _removalRunning = true;
    Loom::RunAsync([self, root, version] {
      self->RemoveStaleFiles(root, version);
      self->_removalRunning = false;
    });
  } else {
    ApplyReadManifests(std::move(current), nullptr);
    // A first start, or a reset cache: nothing stale to remove, the update is complete.
    if (_updating && files::WriteFileAtomic(root + _VersionBytes, *bytes)) {
      files::WriteFileAtomic(root + _Version, resVersion);
    }
  }
  Progress(80, "the version manifest compared");
  if (files::Exists(Global::StreamPath + _VersionBytes)) {
    Timer::Inst().StartTask(loadVsFromStreaming());
  } else {
    EnterGame();
  }
}

void VersionManager::ApplyManifest(std::vector<ManifestEntry> entries,
                                   std::vector<ManifestEntry>* oldEntries) {
  if (!oldEntries) {
    ApplyReadManifests(ManifestBodyOf(entries), nullptr);
    return;
  }
  ManifestBody old = ManifestBodyOf(*oldEntries);
  ApplyReadManifests(ManifestBodyOf(entries), &old);
}

namespace {

// The rows of `m` in path order (they usually are: zarvo-pack writes them so).
void SortRows(ManifestBody& m) {
  if (m.sorted) return;
  const std::string_view body(m.bytes);
  std::sort(m.rows.begin(), m.rows.end(), [&](const ManifestRow& a, const ManifestRow& b) {
    return body.substr(a.at, a.length) < body.substr(b.at, b.length);
  });
  m.sorted = true;
}

}  // namespace

void VersionManager::ApplyReadManifests(ManifestBody current, ManifestBody* old) {
  SortRows(current);
  std::vector<VersionTable::Row> rows;
  rows.reserve(current.rows.size());
  for (const auto& r : current.rows) rows.push_back({r.at, r.length, VersionObject{r.crc, r.size, false}});
  if (!old) {
    _dic.Assign(std::move(current.bytes), std::move(rows));
    return;
  }
  // Both lists in path order, walked side by side. Left in the old table: the changed paths
  // (marked) and the paths the new manifest dropped (unmarked).
  SortRows(*old);
  std::vector<VersionTable::Row> left;
  const std::string_view now(current.bytes), before(old->bytes);
  size_t i = 0, j = 0;
  while (j < old->rows.size()) {
    const ManifestRow& o = old->rows[j];
    const std::string_view oldPath = before.substr(o.at, o.length);
    int order = 1;  // the old path comes first: the new manifest dropped it
    if (i < rows.size()) {
      const auto c = now.substr(rows[i].at, rows[i].length).compare(oldPath);
      order = c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (order < 0) {  // new
      ++i;
      continue;
    }
    if (order == 0) {
      if (rows[i].record.crc == o.crc) {
        // Unchanged: the old record (and its size) stays current.
        rows[i].record = VersionObject{o.crc, o.size, false};
      } else {
        left.push_back({o.at, o.length, VersionObject{o.crc, o.size, true}});
      }
      ++i;
    } else {
      left.push_back({o.at, o.length, VersionObject{o.crc, o.size, false}});
    }
    ++j;
  }
  _dic.Assign(std::move(current.bytes), std::move(rows));
  auto oldTable = std::make_unique<Table>();
  oldTable->Assign(std::move(old->bytes), std::move(left));
  std::lock_guard guard(_oldLock);
  _oldDic = std::move(oldTable);
}

void VersionManager::RemoveStaleFiles(const std::string& localRoot,
                                      std::optional<std::string> newVersion) {
  std::vector<std::string> paths;
  {
    std::lock_guard guard(_oldLock);
    if (_oldDic) {
      paths.reserve(_oldDic->size());
      _oldDic->ForEach([&](std::string_view path, const VersionObject&) { paths.emplace_back(path); });
    }
  }
  size_t removed = 0;
  for (const auto& path : paths) {
    files::DeleteFileNow(CachedFileOf(localRoot, path));
    {
      std::lock_guard guard(_oldLock);
      if (_oldDic) {
        if (VersionObject* old = _oldDic->Find(path)) old->waitRemove = false;
      }
    }
    if (++removed == 1) UpdateStep(CrashPoint::RemovalStarted);
  }
  {
    std::lock_guard guard(_oldLock);
    _oldDic.reset();
  }
  UpdateStep(CrashPoint::FilesRemoved);
  if (!newVersion) {
    // The new manifest did not reach the cache: the backup stays, so the next start compares
    // again (and finds nothing more to delete).
    eng::Log::Info("version check: " + std::to_string(paths.size()) +
                   " stale files removed; the update is recorded at the next start");
    return;
  }
  files::DeleteFileNow(localRoot + _BakVersionBytes);
  UpdateStep(CrashPoint::BackupRemoved);
  if (newVersion) files::WriteFileAtomic(localRoot + _Version, *newVersion);
  eng::Log::Info("version check: " + std::to_string(paths.size()) + " stale files removed");
}

eng::Task VersionManager::loadVsFromStreaming() {
  eng::WebRequest request(Enum::PrefixFile + Global::StreamPath + _VersionBytes);
  request.Send();
  co_await request;
  if (!request.isNetworkError() && !request.isHttpError()) {
    const std::string bytes(request.bytes().begin(), request.bytes().end());
    ManifestBody built;
    std::string refused;
    if (ReadManifestBody(bytes, built, refused)) {
      SortRows(built);
      std::vector<VersionTable::Row> rows;
      rows.reserve(built.rows.size());
      for (const auto& r : built.rows) rows.push_back({r.at, r.length, VersionObject{r.crc, r.size, false}});
      auto table = std::make_unique<Table>();
      table->Assign(std::move(built.bytes), std::move(rows));
      _streamingDic = std::move(table);
    } else {
      eng::Log::Warning("version check: the built-in manifest is refused (" + refused +
                        "); nothing is read from the built-in assets");
    }
  } else {
    eng::Log::Warning("version check: the built-in manifest cannot be read (" + request.error() + ")");
  }
  request.Dispose();
  EnterGame();
}

void VersionManager::EnterGame() {
  _entered = true;
  eng::Log::Info("version check: entering the game with resource version " + resVersion);
  Progress(85, "EnterGame");
  if (onEnterGame) onEnterGame();
}

void VersionManager::RefuseRelease(const std::string& why) {
  // Neither copy may be used again: the next start fetches both afresh.
  const std::string root = Global::LocalRoot;
  files::DeleteFile(root + _VersionBytes);
  files::DeleteFile(root + _ReleaseRecord);
  files::ClearAsset(_VersionBytes);
  files::ClearAsset(_ReleaseRecord);
  Fail("load version bytes fail", why);
}

void VersionManager::Fail(const std::string& report, const std::string& detail) {
  _failure = detail.empty() ? report : report + ": " + detail;
  Logger::Inst().ReportError(_failure);
  OfferRestart(_failure);
}

}  // namespace Zarvo
