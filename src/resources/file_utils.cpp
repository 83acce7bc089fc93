#include "resources/file_utils.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <unordered_map>

#include "host/loom.h"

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
std::atomic<int> g_pending{0};
std::atomic<uint64_t> g_tempSeq{0};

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
  if (fs::is_regular_file(path, ec)) fs::remove(path, ec);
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
    std::error_code ec;
    const fs::path target(localPath);
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    const std::string temp =
        localPath + ".part-" + std::to_string(getpid()) + "-" + std::to_string(++g_tempSeq);
    bool written = false;
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      if (out) {
        if (!shared->empty()) out.write(reinterpret_cast<const char*>(shared->data()), std::streamsize(shared->size()));
        out.flush();
        written = bool(out);
      }
    }
    {
      std::lock_guard guard(g_lock);
      auto& s = g_paths[localPath];
      if (written && s.latest == ticket) {
        fs::rename(temp, localPath, ec);
        ok = !ec;
      }
      if (--s.pending == 0) g_paths.erase(localPath);
    }
    if (!ok) fs::remove(temp, ec);
    --g_pending;
    if (onFinish) Loom::QueueOnMainThread([onFinish, ok] { onFinish(ok); });
  });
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
