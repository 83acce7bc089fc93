#include "platform/skeleton/skeleton.h"

#include <nlohmann/json.hpp>

#include <sstream>

#include "platform/engine/log.h"

namespace skel {

namespace {

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// The page image names of an atlas description: the first line of each block.
std::vector<std::string> PageNames(const std::string& description) {
  std::vector<std::string> pages;
  std::istringstream in(description);
  std::string line;
  bool blockStart = true;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty()) {
      blockStart = true;
      continue;
    }
    if (blockStart) pages.push_back(line);
    blockStart = false;
  }
  return pages;
}

}  // namespace

void Atlas::OnDestroyed() {
  for (auto& m : _materials) m->Destroy();
  _materials.clear();
}

void SkeletonData::OnDestroyed() {
  for (auto& a : _atlases) a->Destroy();
  _atlases.clear();
  _json.clear();
}

void SkeletonData::RegisterShaders() {
  eng::Shader::Register("Skeleton/Default");
  eng::Shader::Register("Skeleton/StraightAlpha");
}

std::shared_ptr<SkeletonData> SkeletonData::Read(const std::string& name, const std::string& json,
                                                 eng::Archive& archive, std::string* error) {
  RegisterShaders();
  auto fail = [&](const std::string& why) -> std::shared_ptr<SkeletonData> {
    if (error) *error = "skeleton " + name + ": " + why;
    return nullptr;
  };
  nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return fail("not a JSON object");
  auto atlasNames = doc.find("atlases");
  if (atlasNames == doc.end() || !atlasNames->is_array()) return fail("no \"atlases\" list");
  auto data = std::make_shared<SkeletonData>();
  data->set_name(name);
  data->_json = json;
  auto defaultShader = eng::Shader::Find("Sprites/Default");
  for (auto& n : *atlasNames) {
    if (!n.is_string()) return fail("an atlas name is not a text");
    const std::string atlasName = n.get<std::string>();
    const eng::ArchiveEntry* entry = archive.Find(atlasName);
    if (!entry || entry->kind != eng::ArchiveAssetKind::Text) return fail("atlas " + atlasName + " is not in the archive");
    auto bytes = archive.Payload(*entry);
    auto atlas = std::make_shared<Atlas>();
    atlas->set_name(atlasName);
    atlas->_description.assign(bytes.begin(), bytes.end());
    atlas->_pages = PageNames(atlas->_description);
    for (auto& page : atlas->_pages) {
      auto texture = archive.LoadTexture(page);
      if (!texture) return fail("page " + page + " of atlas " + atlasName + " is not a texture of the archive");
      atlas->_materials.push_back(std::make_shared<eng::Material>(defaultShader, texture));
    }
    data->_atlases.push_back(std::move(atlas));
  }
  return data;
}

std::vector<std::shared_ptr<SkeletonData>> SkeletonData::LoadAll(eng::Archive& archive) {
  std::vector<std::shared_ptr<SkeletonData>> out;
  for (auto& asset : archive.LoadAllOfKind(eng::ArchiveAssetKind::Skeleton)) {
    std::string error;
    auto data = Read(asset->name(), asset->text(), archive, &error);
    if (!data) {
      eng::Log::Error(error);
      continue;
    }
    archive.Track(data);
    out.push_back(std::move(data));
  }
  return out;
}

}  // namespace skel
