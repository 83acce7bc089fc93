// VersionManager: the boot's resource check against the content server, and the answers the
// loaders ask of the current manifest for the rest of the run.
//
// The check (main thread, one completion handler after another): Start -> CheckVersion ->
// LoadVersionCode -> LoadBytes -> loadVsFromStreaming (a frame task on Timer) -> EnterGame.
// Only the stale-file removal runs on a worker; it shares the old table with IsInvalid under
// one lock (_oldLock).
//
// Crash safety: "vs1.bytes" (the previous manifest) is written before the cached manifest is
// replaced and deleted only after every stale file is gone; while an update runs, the cached
// "version.txt" is absent, and it receives the new version text only after "vs1.bytes" is gone.
// A start that finds "vs1.bytes", or no cached version text, compares again.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/singleton.h"
#include "platform/engine/task.h"
#include "resources/content_index.h"
#include "manifest/manifest.h"
#include "version/version_object.h"
#include "version/version_table.h"

namespace Zarvo {

class VersionManager : public Singleton<VersionManager>, public ContentIndex {
 public:
  static constexpr const char* FullName = "Zarvo.VersionManager";
  // The message box's text when a version file cannot be had: its button restarts the game.
  static constexpr const char* RestartOfferText = "资源检查失败，请刷新游戏！";
  // "app_version.txt", the check's first request, is tried this many times (setting
  // version_check_attempts) before the check stops with the restart offer; the first retry
  // waits version_check_retry_delay seconds of game time, each later one twice as long.
  static constexpr int DefaultAttempts = 6;
  static constexpr float DefaultRetryDelay = 1.0f;
  using Table = VersionTable;

  static inline const std::string _AppVersion = "app_version.txt";
  static inline const std::string _Version = "version.txt";
  static inline const std::string _VersionBytes = "vs.bytes";
  static inline const std::string _BakVersionBytes = "vs1.bytes";
  // The Ed25519 signature of "vs.bytes" alone, as earlier releases published it; no longer read
  // (the release record covers the manifest), only removed with the manifest.
  static inline const std::string _VersionSignature = "vs.bytes.sig";
  // The Ed25519 signature of "app_version.txt" (64 raw bytes), required with
  // manifest_public_key before a package update is offered.
  static inline const std::string _AppVersionSignature = "app_version.txt.sig";
  // The signed release record (release_record.h), required when manifest_public_key is set.
  static inline const std::string _ReleaseRecord = "vs.release";

  // The server's version text; empty until it arrives. Error reports carry it.
  std::string resVersion;

  // --- what the check tells the app (set by the app's start-up; each is called only when set) ---
  // A stage is done: the update screen's progress ceiling and the stage's name.
  static inline std::function<void(int ceiling, const std::string& stage)> onProgress;
  // A version file could not be had: the check cannot go on in this run (the restart offer).
  static inline std::function<void()> onStopped;
  // A newer app package is available: its size in bytes and its SHA-256 (hex).
  static inline std::function<void(uint32_t size, const std::string& sha256)> onNewPackage;
  // The check is done: the game is entered (the script host starts).
  static inline std::function<void()> onEnterGame;

  // --- the check, in boot order (main thread) ---
  // Starts the check; its last step enters the game.
  void Start();
  void CheckVersion();
  void LoadVersionCode(std::optional<std::string> oldVersion);
  void LoadBytes(std::optional<std::string> oldBytes);
  eng::Task loadVsFromStreaming();
  void EnterGame();

  // --- the loaders' questions (main thread): the content index of the resources ---
  // Whether the current manifest lists `realUrl`.
  bool hasVer(const std::string& realUrl) const override;
  // Enters `url` with VersionObject::Empty() unless the current table lists it.
  void SetVer(const std::string& url);
  // The built-in copy of `url` is current: both tables list it with the same crc.
  bool LoadFromStreaming(const std::string& url) const override;
  // The cached copy of `realUrl` is stale and waits to be deleted. Takes _oldLock.
  bool IsInvalid(const std::string& realUrl) const override;
  // The checksum the current manifest gives `realUrl`; 0 when it is not listed.
  uint32_t GetCrc(const std::string& realUrl) const override;
  // Whether a download of `url` goes into the cache. Not "version.txt": the check writes it
  // itself once the cache agrees with it (a copy saved by the download would claim the new
  // version before the comparison has run, and a kill then would keep stale archives for good).
  bool CachesDownload(const std::string& url) const override { return url != _Version; }
  std::string ResourceVersion() const override { return resVersion; }

  // --- the steps of the comparison, public so they can be driven one by one ---
  // Fills the current table from `entries`; with `oldEntries`, builds the old table and
  // compares (see the .cpp). Both are moved from. Main thread.
  void ApplyManifest(std::vector<ManifestEntry> entries, std::vector<ManifestEntry>* oldEntries);
  // The same from manifests as read (ReadManifestBody): the table keeps their bodies.
  void ApplyReadManifests(ManifestBody current, ManifestBody* old);
  // The worker's job: deletes the cached file of every path in the old table (an archive as
  // path + ".qvx", a plain file under its path), drops the old table; then, with `newVersion`
  // (the new manifest is cached), deletes "vs1.bytes" and writes `newVersion` as the cached
  // "version.txt"; without it the backup stays for the next start. Any thread.
  void RemoveStaleFiles(const std::string& localRoot, std::optional<std::string> newVersion);
  // Whether the old table exists (the removal has not finished). Takes _oldLock.
  bool HasOldTable() const;
  // Whether a stale-file removal is still at work (its last step is the version text).
  bool removalRunning() const { return _removalRunning.load(); }
  const Table& table() const { return _dic; }
  bool HasStreamingTable() const { return _streamingDic != nullptr; }

  // Where the check stopped when it could not go on: empty while it runs or after EnterGame.
  const std::string& failure() const { return _failure; }
  bool entered() const { return _entered; }

 private:
  // One attempt at "app_version.txt" (the load manager does not retry it: the check spaces
  // its own attempts, see DefaultAttempts).
  void LoadAppVersion(int attempt);
  eng::Task RetryAppVersion(float delay, int attempt);
  // Offers the package app_version.txt names when it is newer than the app (with a manifest
  // key, only once its signature is checked), then goes on with CheckVersion.
  void OnAppVersion(const std::string& text);
  void OnServerVersion(std::optional<std::string> oldVersion, std::optional<std::string> text);
  void OnOldBytes(std::optional<std::string> bytes);
  void OnNewBytes(std::optional<std::string> oldBytes, std::optional<std::string> bytes,
                  std::optional<std::string> record);
  // Ends the check on a release record that is refused, dropping the manifest and record.
  void RefuseRelease(const std::string& why);
  void ResetCacheAsFirstStart();
  void Fail(const std::string& report, const std::string& detail);

  Table _dic;
  std::unique_ptr<Table> _streamingDic;
  std::unique_ptr<Table> _oldDic;  // guarded by _oldLock
  mutable std::mutex _oldLock;
  std::atomic<bool> _removalRunning{false};
  std::string _failure;
  bool _entered = false;
  bool _updating = false;  // this run compares two manifests
  bool _manifestFromCache = false;  // the manifest being loaded is the cached copy
  std::string _publicKey;
};

}  // namespace Zarvo
