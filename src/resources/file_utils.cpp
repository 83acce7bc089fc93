#include "resources/file_utils.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "base/loom.h"
#include "platform/engine/atomic_file.h"
#include "platform/engine/log.h"
#include "resources/crash_point.h"

namespace fs = std::filesystem;

namespace Zarvo {

namespace {

// Per path: the newest write or delete asked for, and the saves still in flight. A save lands
// only when it is still the newest thing asked of its path. Guarded by g_lock.
struct PathState {
  uint64_t latest = 0;
  int pending = 0;
};
std::mutex g_lock;
std::unordered_map<std::string, PathState> g_paths;
// Files a delete was asked for and that are still there (a read-only folder). Guarded by g_lock.
std::unordered_set<std::string> g_undeletable;
std::atomic<int> g_pending{0};

constexpr const char* kTempMark = eng::TempFileMark;

void RemoveQuietly(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The cache's atomic write, with the crash points of the crash tests at its stages (and its
// bytes in two halves while the point "partly-written" is armed).
eng::AtomicWrite CacheWrite(const std::string& path) {
  eng::AtomicWrite how;
  how.splitWrite = CrashPoint::Armed();
  how.onStage = [path](eng::WriteStage stage) {
    switch (stage) {
      case eng::WriteStage::PartlyWritten: CrashPoint::Reach(CrashPoint::PartlyWritten, path); break;
      case eng::WriteStage::TempWritten: CrashPoint::Reach(CrashPoint::TempWritten, path); break;
      case eng::WriteStage::TempSynced: CrashPoint::Reach(CrashPoint::TempSynced, path); break;
      case eng::WriteStage::Renamed: CrashPoint::Reach(CrashPoint::Renamed, path); break;
    }
  };
  return how;
}

// Writes all bytes to a new temporary file beside `path` (its folders made first) and syncs it
// to the disk. Returns the temporary file's name, or empty with `error` set (nothing is left).
std::string WriteTemp(const std::string& path, const void* data, size_t size, std::string& error) {
  return eng::WriteTempFile(path, data, size, CacheWrite(path), error);
}

// Renames the synced temporary file over `path`, then syncs the folder so the new name lasts.
// Called with g_lock held.
bool RenameIntoPlace(const std::string& temp, const std::string& path, std::string& error) {
  if (!eng::RenameTempFile(temp, path, CacheWrite(path), error)) return false;
  g_undeletable.erase(path);  // called with g_lock held: its content is new now
  return true;
}

void Supersede(const std::string& path) {
  std::lock_guard guard(g_lock);
  if (auto it = g_paths.find(path); it != g_paths.end()) ++it->second.latest;
}

}  // namespace

bool FileUtils::Exists(const std::string& path) {
  std::string p = path;
  for (size_t at; (at = p.find("file://")) != std::string::npos;) p.erase(at, 7);
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

void FileUtils::DeleteFile(const std::string& path) {
  Supersede(path);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return;
  fs::remove(path, ec);
  if (fs::is_regular_file(path)) {
    std::lock_guard guard(g_lock);
    g_undeletable.insert(path);
  }
}

bool FileUtils::IsUndeletable(const std::string& path) {
  std::lock_guard guard(g_lock);
  return g_undeletable.count(path) != 0;
}

void FileUtils::DeleteDir(const std::string& path, bool recursive) {
  {
    std::string prefix = path;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    std::lock_guard guard(g_lock);
    for (auto& [p, s] : g_paths)
      if (p.compare(0, prefix.size(), prefix) == 0) ++s.latest;
  }
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return;
  if (recursive) fs::remove_all(path, ec);
  else fs::remove(path, ec);
}

void FileUtils::SaveFileLocal(const std::string& localPath, std::vector<uint8_t> bytes,
                              std::function<void(bool)> onFinish) {
  uint64_t ticket;
  {
    std::lock_guard guard(g_lock);
    auto& s = g_paths[localPath];
    ticket = ++s.latest;
    ++s.pending;
  }
  ++g_pending;
  auto shared = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
  Loom::RunAsync([localPath, shared, onFinish = std::move(onFinish), ticket] {
    bool ok = false;
    std::string error;
    const std::string temp = WriteTemp(localPath, shared->data(), shared->size(), error);
    {
      std::lock_guard guard(g_lock);
      auto& s = g_paths[localPath];
      if (!temp.empty() && s.latest == ticket) {
        ok = RenameIntoPlace(temp, localPath, error);
      } else if (!temp.empty()) {
        RemoveQuietly(temp);  // superseded by a later save or a deletion
      }
      if (--s.pending == 0) g_paths.erase(localPath);
    }
    if (!ok && !error.empty()) {
      // The payload is delivered all the same; the next load downloads the file again.
      eng::Log::Warning("cache save failed: " + localPath + ": " + error);
    }
    --g_pending;
    if (onFinish) Loom::QueueOnMainThread([onFinish, ok] { onFinish(ok); });
  });
}

bool FileUtils::WriteFileAtomic(const std::string& path, const void* data, size_t size,
                                std::string* error) {
  std::string why;
  const std::string temp = WriteTemp(path, data, size, why);
  bool ok = false;
  if (!temp.empty()) {
    std::lock_guard guard(g_lock);
    // Saves of this path still in flight are older than this write: they must not land over it.
    if (auto it = g_paths.find(path); it != g_paths.end()) ++it->second.latest;
    ok = RenameIntoPlace(temp, path, why);
  }
  if (!ok && error) *error = why;
  return ok;
}

bool FileUtils::MoveFile(const std::string& from, const std::string& to, std::string* error) {
  std::lock_guard guard(g_lock);
  // Saves of either path still in flight are older than this move: they must not land after it.
  for (const std::string* p : {&from, &to})
    if (auto it = g_paths.find(*p); it != g_paths.end()) ++it->second.latest;
  if (::rename(from.c_str(), to.c_str()) != 0) {
    if (error) *error = ErrnoText("cannot rename");
    return false;
  }
  g_undeletable.erase(to);
  const fs::path parent = fs::path(to).parent_path();
  const int dir = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

void FileUtils::RemoveLeftovers(const std::string& root) {
  const std::string mine = std::string(kTempMark) + std::to_string(getpid()) + "-";
  std::error_code ec;
  std::vector<fs::path> leftovers;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const size_t at = name.rfind(kTempMark);
    if (at == std::string::npos || name.compare(at, mine.size(), mine) == 0) continue;
    std::error_code typeError;
    if (it->is_regular_file(typeError)) leftovers.push_back(it->path());
  }
  for (const auto& p : leftovers) fs::remove(p, ec);
  if (!leftovers.empty()) {
    eng::Log::Info("cache: removed " + std::to_string(leftovers.size()) +
                   " unfinished writes left by an earlier run");
  }
}

bool FileUtils::ReadAllBytes(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

bool FileUtils::IsSafeRelativePath(std::string_view url, std::string* why) {
  auto refuse = [&](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  if (url.empty()) return refuse("the url is empty");
  if (url.find('\0') != std::string_view::npos) return refuse("the url holds a NUL");
  if (url.find('\\') != std::string_view::npos) return refuse("the url holds a backslash");
  if (url.front() == '/') return refuse("the url is an absolute path");
  size_t start = 0;
  while (start <= url.size()) {
    size_t end = url.find('/', start);
    if (end == std::string_view::npos) end = url.size();
    if (url.substr(start, end - start) == "..") return refuse("the url climbs out with \"..\"");
    start = end + 1;
  }
  return true;
}

int FileUtils::PendingSaves() { return g_pending.load(); }

}  // namespace Zarvo
