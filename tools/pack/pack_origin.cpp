#include "pack_origin.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "pack_files.h"

namespace fs = std::filesystem;

namespace pack {
namespace {

class FolderOrigin : public Origin {
 public:
  explicit FolderOrigin(fs::path root) : _root(std::move(root)) {}
  std::string name() const override { return _root.string(); }
  bool Read(const std::string& path, std::string& bytes) override { return ReadWhole(_root / path, bytes); }
  bool Write(const std::string& path, const std::string& bytes, std::string& error) override {
    // Written beside the target and renamed into place.
    if (!WriteWhole(_root / path, bytes)) {
      error = "cannot write " + (_root / path).string();
      return false;
    }
    return true;
  }
  bool Remove(const std::string& path, std::string& error) override {
    std::error_code ec;
    fs::remove(_root / path, ec);
    if (ec) {
      error = "cannot remove " + (_root / path).string() + ": " + ec.message();
      return false;
    }
    // Folders left empty go too (not the root).
    for (fs::path dir = (_root / path).parent_path(); dir != _root && dir.string().size() > _root.string().size();
         dir = dir.parent_path()) {
      if (!fs::is_empty(dir, ec) || ec || !fs::remove(dir, ec)) break;
    }
    return true;
  }
  bool List(const std::string& folder, std::vector<std::string>& paths, std::string& error) override {
    paths.clear();
    std::error_code ec;
    const fs::path start = folder.empty() ? _root : _root / folder;
    if (!fs::exists(start, ec)) return true;
    for (auto it = fs::recursive_directory_iterator(start, ec); !ec && it != fs::end(it); it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      const std::string rel = fs::relative(it->path(), _root).generic_string();
      if (rel.ends_with(".part")) continue;  // a write in progress (or one a kill cut short)
      paths.push_back(rel);
    }
    if (ec) {
      error = "cannot list " + start.string() + ": " + ec.message();
      return false;
    }
    std::sort(paths.begin(), paths.end());
    return true;
  }

 private:
  fs::path _root;
};

}  // namespace

std::unique_ptr<Origin> OpenFolderOrigin(const std::string& folder, std::string& error) {
  std::error_code ec;
  if (fs::exists(folder, ec) && !fs::is_directory(folder, ec)) {
    error = folder + " is not a folder";
    return nullptr;
  }
  fs::create_directories(folder, ec);
  if (ec) {
    error = "cannot make the folder " + folder + ": " + ec.message();
    return nullptr;
  }
  return std::make_unique<FolderOrigin>(fs::absolute(folder).lexically_normal());
}

bool ReadHistory(Origin& origin, std::vector<ReleaseRecord>& records, std::string& error) {
  records.clear();
  std::vector<std::string> paths;
  if (!origin.List(kHistoryFolder, paths, error)) return false;
  const std::string prefix = std::string(kHistoryFolder) + "/";
  for (const auto& path : paths) {
    // .zarvo-releases/NNNNNN/release.json
    if (!path.ends_with("/release.json") || path.find("/objects/") != std::string::npos) continue;
    const std::string folder = path.substr(0, path.size() - std::string("/release.json").size());
    if (folder.find('/', prefix.size()) != std::string::npos) continue;
    std::string text;
    if (!origin.Read(path, text)) {
      error = "cannot read " + path;
      return false;
    }
    const auto doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object() || !doc.contains("number") || !doc.contains("version") || !doc.contains("files")) {
      error = path + " is not a release record";
      return false;
    }
    ReleaseRecord r;
    r.folder = folder;
    r.number = doc.value("number", 0);
    r.version = doc.value("version", "");
    r.published = doc.value("published", "");
    r.rollbackOf = doc.value("rollbackOf", 0);
    for (const auto& f : doc["files"])
      r.files.push_back({f.value("path", ""), f.value("object", ""), f.value("crc", 0u), f.value("size", uint64_t(0))});
    for (const auto& v : doc.value("versionFiles", nlohmann::json::array())) r.versionFiles.push_back(v);
    records.push_back(std::move(r));
  }
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
  return true;
}

}  // namespace pack
