// The version files' loads. They follow the load manager's rules for plain files: the cached
// copy first, else a download that is cached; three attempts one second apart, without limit
// for a url the current manifest lists.
#include "version/version_files.h"

#include <curl/curl.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "host/global.h"
#include "host/loom.h"
#include "platform/engine/log.h"
#include "version/version_manager.h"

namespace fs = std::filesystem;

namespace Zarvo::version_files {

namespace {

size_t Collect(char* data, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

std::string TimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
  return text;
}

// Worker: one GET; none on a network error or an HTTP error status.
std::optional<std::string> Download(const std::string& url) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return std::nullopt;
  std::string body;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 30L);
  if (url.rfind("http://127.0.0.1", 0) == 0 || url.rfind("http://localhost", 0) == 0) {
    curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");
  }
  if (curl_easy_perform(curl.get()) != CURLE_OK) return std::nullopt;
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400) return std::nullopt;
  return body;
}

void Attempt(std::string url, int triesLeft, Handler handler) {
  const std::string local = Global::LocalRoot + url;
  if (auto cached = ReadFile(local)) {
    handler(std::move(cached));
    return;
  }
  std::string server = Global::CdnRoot + url;
  {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    char* escaped = curl ? curl_easy_escape(curl.get(), TimeStamp().c_str(), 0) : nullptr;
    server.push_back('?');
    if (escaped) server.append(escaped);
    curl_free(escaped);
  }
  Loom::RunAsync([url, server, local, triesLeft, handler]() mutable {
    std::optional<std::string> bytes = Download(server);
    // Cached before the handler runs, so a deletion by the handler is never undone.
    if (bytes) WriteFileAtomic(local, *bytes);
    Loom::QueueOnMainThread([url, triesLeft, handler, bytes = std::move(bytes)]() mutable {
      if (bytes) {
        handler(std::move(bytes));
        return;
      }
      const bool listed = VersionManager::Inst().hasVer(url);
      if (!listed && triesLeft <= 1) {
        eng::Log::Warning("load failed: " + url);
        handler(std::nullopt);
        return;
      }
      Loom::QueueOnMainThread(
          Loom::Action([url, triesLeft, handler, listed](std::any) {
            Attempt(url, listed ? triesLeft : triesLeft - 1, handler);
          }),
          {}, 1.0f);
    });
  });
}

}  // namespace

void LoadText(const std::string& url, int, Handler handler) { Attempt(url, 3, std::move(handler)); }
void LoadBuffer(const std::string& url, int, Handler handler) { Attempt(url, 3, std::move(handler)); }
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
