// How the check obtains and removes its files: through the load manager and FileUtils. Main
// thread unless said otherwise; handlers run on the main thread. A load gives the file's bytes, or none when it failed after its attempts.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace Zarvo::version_files {

using Handler = std::function<void(std::optional<std::string>)>;

// A version file as text or as bytes: the cached copy under Global::LocalRoot when present,
// else the content server's (Global::CdnRoot + url + "?" + time stamp), which is then cached.
void LoadText(const std::string& url, int clearTime, Handler handler);
void LoadBuffer(const std::string& url, int clearTime, Handler handler);
// LoadText with one attempt: a failure reaches the handler at once, whatever the load manager
// would retry (the caller spaces its own attempts). After ClearAsset(url) it loads again.
void LoadTextOnce(const std::string& url, int clearTime, Handler handler);
// Forget the payload, so that the next request loads again; start the release countdown.
void ClearAsset(const std::string& url);
void ClearRef(const std::string& url);

// File operations that never report errors. Main thread: they order themselves after the
// cache saves already started for the path.
bool Exists(const std::string& path);
void DeleteFile(const std::string& path);
void DeleteDir(const std::string& path);
// Any thread: deletes at once (the stale-file removal, whose files no save is writing for the
// check).
void DeleteFileNow(const std::string& path);
// Renames from to to, replacing it (FileUtils::MoveFile). False, with `why`, on failure.
bool MoveFile(const std::string& from, const std::string& to, std::string* why = nullptr);
// Reads a whole file; none when it cannot be read.
std::optional<std::string> ReadFile(const std::string& path);
// Writes beside the target, syncs and renames into place (FileUtils::WriteFileAtomic); a
// failure is logged with its reason. Any thread. False on failure.
bool WriteFileAtomic(const std::string& path, const std::string& bytes);
// Copies by writing beside the target and renaming. False on failure.
bool CopyFileAtomic(const std::string& from, const std::string& to);

}  // namespace Zarvo::version_files
