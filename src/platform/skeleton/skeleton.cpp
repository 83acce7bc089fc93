/*
 * Builds a Rig from skeleton JSON and the archive that holds its atlases, and answers lookups on
 * the result. Read turns each atlas description into pages and regions, makes one material per
 * page, checks each region against its page, and runs ModelReader last, when atlases and regions
 * are already in place. The first failure abandons the whole rig with one reason. LoadAll does
 * this for an archive's skeleton assets, and OnDestroyed empties the rig, after which its lookups
 * find nothing.
 */
#include "platform/skeleton/skeleton.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <sstream>

#include "platform/engine/log.h"
#include "platform/skeleton/skeleton_reader.h"

namespace skel {

namespace {

std::string Trim(const std::string& s) {
  // The carriage return counts as blank because getline cuts only at the newline. Without that, an
  // empty line of a CRLF text would not end a page block.
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// One parsed "region" line. The page is an index into ParsedAtlas::pages, and the numbers count
// four or six once the line is accepted.
struct RegionLine {
  std::string name;
  size_t page;
  std::vector<float> numbers;
  int lineNumber;
};

struct ParsedAtlas {
  std::vector<std::string> pages;
  std::vector<RegionLine> regions;
};

// Pages are the first line of each block; "region" lines name the rectangles of the block's
// page. Other lines are left alone, so a description may carry notes of its own.
bool ParseDescription(const std::string& description, ParsedAtlas& out, std::string* why) {
  std::istringstream in(description);
  std::string line;
  // True at the start, so the first line with text is a page name. Several blank lines in a row
  // separate blocks just as one does.
  bool blockStart = true;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    line = Trim(line);
    if (line.empty()) {
      blockStart = true;
      continue;
    }
    if (blockStart) {
      out.pages.push_back(line);
      blockStart = false;
      continue;
    }
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    if (keyword != "region") continue;
    // The subtraction cannot wrap below zero: a line gets here only after an earlier line of its
    // block was stored as a page.
    RegionLine r{{}, out.pages.size() - 1, {}, lineNumber};
    words >> r.name;
    std::string word;
    while (words >> word) {
      char* end = nullptr;
      // The whole word must be a finite number: "12px" stops before its end, and "nan" or a value
      // too large for a float fails the last test.
      float f = std::strtof(word.c_str(), &end);
      if (end == word.c_str() || *end != '\0' || !std::isfinite(f)) {
        *why = "line " + std::to_string(lineNumber) + ": \"" + word + "\" is not a number";
        return false;
      }
      r.numbers.push_back(f);
    }
    if (r.name.empty() || (r.numbers.size() != 4 && r.numbers.size() != 6)) {
      *why = "line " + std::to_string(lineNumber) + ": a region is \"region NAME X Y W H [PIVOTX PIVOTY]\"";
      return false;
    }
    out.regions.push_back(std::move(r));
  }
  return true;
}

}  // namespace

void Atlas::OnDestroyed() {
  // Destroyed explicitly, since other holders may keep the shared pointers beyond the clear below.
  for (auto& m : _materials) m->Destroy();
  _materials.clear();
}

void Rig::OnDestroyed() {
  for (auto& a : _atlases) a->Destroy();
  _atlases.clear();
  _json.clear();
  _bones.clear();
  _slots.clear();
  _regions.clear();
  _animations.clear();
}

void Rig::RegisterShaders() {
  eng::Shader::Register("skeleton");
  eng::Shader::Register("skeleton-straight-alpha");
}

// The three index lookups scan from the front, so the first of several equal names wins. The
// indices hold only until the rig is destroyed.
int Rig::FindBone(const std::string& name) const {
  for (size_t i = 0; i < _bones.size(); ++i)
    if (_bones[i].name == name) return static_cast<int>(i);
  return -1;
}

int Rig::FindSlot(const std::string& name) const {
  for (size_t i = 0; i < _slots.size(); ++i)
    if (_slots[i].name == name) return static_cast<int>(i);
  return -1;
}

int Rig::FindRegion(const std::string& name) const {
  for (size_t i = 0; i < _regions.size(); ++i)
    if (_regions[i].name == name) return static_cast<int>(i);
  return -1;
}

std::shared_ptr<const Animation> Rig::FindAnimation(const std::string& name) const {
  for (auto& a : _animations)
    if (a->name == name) return a;
  return nullptr;
}

std::shared_ptr<eng::Material> Rig::MaterialOf(const AtlasArea& region) const {
  // The range checks also cover a region copied out before the rig was destroyed: its indices then
  // point past the emptied lists, and the answer is none.
  if (region.atlas < 0 || static_cast<size_t>(region.atlas) >= _atlases.size()) return nullptr;
  auto& materials = _atlases[region.atlas]->materials();
  if (region.page < 0 || static_cast<size_t>(region.page) >= materials.size()) return nullptr;
  return materials[region.page];
}

std::shared_ptr<Rig> Rig::Read(const std::string& name, const std::string& json,
                                                 eng::Archive& archive, std::string* error) {
  RegisterShaders();
  auto fail = [&](const std::string& why) -> std::shared_ptr<Rig> {
    if (error) *error = "skeleton " + name + ": " + why;
    return nullptr;
  };
  // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
  // tests.
  nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return fail("not a JSON object");
  auto atlasNames = doc.find("atlases");
  if (atlasNames == doc.end() || !atlasNames->is_array()) return fail("no \"atlases\" list");
  auto data = std::make_shared<Rig>();
  data->set_name(name);
  data->_json = json;
  auto defaultShader = eng::Shader::Find("sprite");
  for (auto& n : *atlasNames) {
    if (!n.is_string()) return fail("an atlas name is not a text");
    const std::string atlasName = n.get<std::string>();
    const eng::ArchiveEntry* entry = archive.Find(atlasName);
    if (!entry || entry->kind != eng::ArchiveAssetKind::Text) return fail("atlas " + atlasName + " is not in the archive");
    auto bytes = archive.Payload(*entry);
    auto atlas = std::make_shared<Atlas>();
    atlas->set_name(atlasName);
    atlas->_description.assign(bytes.begin(), bytes.end());
    ParsedAtlas parsed;
    std::string why;
    if (!ParseDescription(atlas->_description, parsed, &why)) return fail("atlas " + atlasName + ": " + why);
    atlas->_pages = parsed.pages;
    // Runs parallel to the atlas's pages and materials, so a region's page number indexes all
    // three.
    std::vector<std::shared_ptr<eng::Texture>> textures;
    for (auto& page : atlas->_pages) {
      auto texture = archive.LoadTexture(page);
      if (!texture) return fail("page " + page + " of atlas " + atlasName + " is not a texture of the archive");
      textures.push_back(texture);
      atlas->_materials.push_back(std::make_shared<eng::Material>(defaultShader, texture));
    }
    // Taken before the atlas is appended below, so it equals the position the atlas will have.
    const int atlasIndex = static_cast<int>(data->_atlases.size());
    for (auto& r : parsed.regions) {
      auto& tex = *textures[r.page];
      AtlasArea region;
      region.name = r.name;
      region.atlas = atlasIndex;
      region.page = static_cast<int>(r.page);
      region.x = r.numbers[0];
      region.y = r.numbers[1];
      region.width = r.numbers[2];
      region.height = r.numbers[3];
      // Without a pivot the region's middle is used: "region hero 10 20 64 32" gets the pivot (32,
      // 16).
      region.pivotX = r.numbers.size() == 6 ? r.numbers[4] : region.width / 2;
      region.pivotY = r.numbers.size() == 6 ? r.numbers[5] : region.height / 2;
      region.pageWidth = static_cast<float>(tex.width());
      region.pageHeight = static_cast<float>(tex.height());
      // Touching the page's edge is allowed: on a page 256 wide, x 192 with width 64 passes and x
      // 193 does not.
      if (region.x < 0 || region.y < 0 || region.width <= 0 || region.height <= 0 ||
          region.x + region.width > region.pageWidth || region.y + region.height > region.pageHeight)
        return fail("atlas " + atlasName + ": line " + std::to_string(r.lineNumber) + ": region " + r.name +
                    " does not lie inside its page " + atlas->_pages[r.page]);
      // Names must be unique across all atlases of the rig, because FindRegion takes no atlas and
      // could never reach the second one.
      if (data->FindRegion(region.name) >= 0) return fail("region " + region.name + " is named twice");
      data->_regions.push_back(std::move(region));
    }
    data->_atlases.push_back(std::move(atlas));
  }
  std::string why;
  if (!ModelReader::Read(doc, *data, &why)) return fail(why);
  return data;
}

std::vector<std::shared_ptr<Rig>> Rig::LoadAll(eng::Archive& archive) {
  std::vector<std::shared_ptr<Rig>> out;
  for (auto& asset : archive.LoadAllOfKind(eng::ArchiveAssetKind::Skeleton)) {
    std::string error;
    auto data = Read(asset->name(), asset->text(), archive, &error);
    if (!data) {
      // A skeleton that does not read costs only itself; the loop goes on with the next asset.
      eng::Log::Error(error);
      continue;
    }
    // Tracking comes before the move below, which leaves this pointer empty.
    archive.Track(data);
    out.push_back(std::move(data));
  }
  return out;
}

}  // namespace skel
