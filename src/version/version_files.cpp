// The version files' loads. They follow the load manager's rules for plain files: the cached
// copy first, else a download that is cached; three attempts one second apart, without limit
// for a url the current manifest lists.
#include "version/version_files.h"


#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "host/global.h"
#include "host/timer.h"
#include "platform/engine/web_request.h"
#include "platform/engine/log.h"
#include "version/version_manager.h"

namespace fs = std::filesystem;

namespace Zarvo::version_files {

namespace {

std::string TimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, "%Y/%m/%d%%20%H:%M:%S", &local);
  return text;
}

// A frame task on Timer. `handler` is called exactly once, on the main thread.
eng::Task Fetch(std::string url, int triesLeft, Handler handler) {
  for (;;) {
    const std::string local = Global::LocalRoot + url;
    if (auto cached = ReadFile(local)) {
      handler(std::move(cached));
      co_return;
    }
    auto request = eng::WebRequest::Get(Global::CdnRoot + url + "?" + TimeStamp());
    request->set_timeout(30);
    request->Send();
    co_await *request;
    if (!request->isNetworkError() && !request->isHttpError()) {
      std::string bytes(request->bytes().begin(), request->bytes().end());
      // Cached before the handler runs, so a deletion by the handler is never undone.
      WriteFileAtomic(local, bytes);
      handler(std::move(bytes));
      co_return;
    }
    const bool listed = VersionManager::Inst().hasVer(url);
    if (!listed && triesLeft <= 1) {
      eng::Log::Warning("load failed: " + url + " (" + request->error() + ")");
      handler(std::nullopt);
      co_return;
    }
    if (!listed) --triesLeft;
    co_await eng::WaitSeconds{1.0f};
  }
}

}  // namespace

void LoadText(const std::string& url, int, Handler handler) {
  Timer::Inst().StartTask(Fetch(url, 3, std::move(handler)));
}
void LoadBuffer(const std::string& url, int, Handler handler) {
  Timer::Inst().StartTask(Fetch(url, 3, std::move(handler)));
}
void ClearAsset(const std::string&) {}
void ClearRef(const std::string&) {}

bool Exists(const std::string& path) {
  std::string p = path;
  for (size_t at; (at = p.find("file://")) != std::string::npos;) p.erase(at, 7);
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

void DeleteFile(const std::string& path) {
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) fs::remove(path, ec);
}

void DeleteDir(const std::string& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) fs::remove_all(path, ec);
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool WriteFileAtomic(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  const fs::path target(path);
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  const fs::path tmp = path + ".part";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.flush();
    if (!out) {
      out.close();
      fs::remove(tmp, ec);
      return false;
    }
  }
  fs::rename(tmp, target, ec);
  if (ec) {
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

bool CopyFileAtomic(const std::string& from, const std::string& to) {
  auto bytes = ReadFile(from);
  return bytes && WriteFileAtomic(to, *bytes);
}

}  // namespace Zarvo::version_files
