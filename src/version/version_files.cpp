// The version files' loads go through the load manager like any resource; file operations
// that a pending cache save could race go through FileUtils, which orders them after it.
#include "version/version_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/engine/log.h"
#include "resources/asset_holders.h"
#include "resources/file_utils.h"
#include "resources/load_manager.h"

namespace fs = std::filesystem;

namespace Zarvo::version_files {

void LoadText(const std::string& url, int clearTime, Handler handler) {
  LoadManager::Inst().LoadTxt(
      url,
      ResHandler([handler](const std::string&, const Payload& payload) {
        const auto* text = payload.get<std::string>();
        handler(text ? std::optional<std::string>(*text) : std::nullopt);
      }),
      clearTime);
}

void LoadTextOnce(const std::string& url, int clearTime, Handler handler) {
  LoadText(url, clearTime, std::move(handler));
  // The record exists now; its retries left are read only when an attempt fails.
  if (auto* record = LoadManager::Inst().GetAsset(url); record && !record->IsFinish())
    record->retryCount = 0;
}

void LoadBuffer(const std::string& url, int clearTime, Handler handler) {
  LoadManager::Inst().LoadBuffer(
      url,
      ResHandler([handler](const std::string&, const Payload& payload) {
        const auto* buffer = payload.get<std::shared_ptr<BufferAsset>>();
        if (!buffer || !*buffer) {
          handler(std::nullopt);
          return;
        }
        const auto& bytes = (*buffer)->bytes;
        handler(std::string(bytes.begin(), bytes.end()));
      }),
      clearTime);
}

void ClearAsset(const std::string& url) { LoadManager::Inst().ClearAsset(url); }
void ClearRef(const std::string& url) { LoadManager::Inst().ClearRef(url); }

bool Exists(const std::string& path) { return FileUtils::Exists(path); }

void DeleteFile(const std::string& path) { FileUtils::DeleteFile(path); }

void DeleteDir(const std::string& path) { FileUtils::DeleteDir(path, true); }

void DeleteFileNow(const std::string& path) {
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) fs::remove(path, ec);
  // Still there (a read-only folder): FileUtils notes it, so that no load reads it as current.
  if (fs::is_regular_file(path, ec)) FileUtils::DeleteFile(path);
}

bool MoveFile(const std::string& from, const std::string& to, std::string* why) {
  return FileUtils::MoveFile(from, to, why);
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
  std::string error;
  if (FileUtils::WriteFileAtomic(path, bytes.data(), bytes.size(), &error)) return true;
  eng::Log::Warning("version check: cannot write " + path + ": " + error);
  return false;
}

bool CopyFileAtomic(const std::string& from, const std::string& to) {
  auto bytes = ReadFile(from);
  return bytes && WriteFileAtomic(to, *bytes);
}

}  // namespace Zarvo::version_files
