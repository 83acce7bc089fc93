// UI packages: our own binary format (see docs/formats.md, "UI packages"), made by
// `zarvo-pack ui`. A package is a description file plus atlas images, either as built-in
// files (NAME.bytes and the atlas files beside it) or as entries of one archive.
//
// Packages live until removed; their items are found by "ui://" URL (package id + item id,
// or "ui://PackageName/ItemName") or by package and item name. Unloading a package's assets
// frees its atlas pixels while the package stays added; reloading brings them back from a
// new source (the same texture objects get new pixels, so images on screen recover).
//
// Dependencies: a package may use items of other packages, which its description lists (id and
// name). Adding it checks that each is added; the built-in form first adds a missing one from
// the same folder (its name beside the description). A package whose dependency is still
// missing is refused, and the log line and lastError() name the missing package. Removing a
// package that others depend on is allowed (logged); their items of it stop being found.
//
// Items made for scripts: an item's `exported` flag says whether scripts (and other packages)
// may make objects of it; CreateObjectAsync refuses an item that is not. The package's own
// components build from every item.
// Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/byte_buffer.h"
#include "platform/toolkit/texture.h"
#include "platform/toolkit/types.h"

namespace eng {
class Archive;
}

namespace gui {

class Object;
class Package;

// Where a package's files come from: a function from a file name to its bytes (nullopt when
// missing).
using PackageSource = std::function<std::optional<std::vector<uint8_t>>(const std::string& name)>;

// A sprite: an image item's place in an atlas.
struct AtlasSprite {
  std::string itemId;
  std::shared_ptr<class PackageItem> atlas;  // the atlas item; atlas->file is its file name
  Rect rect;
  bool rotated = false;
  Vec2 originalSize;
  Vec2 offset;
};

class PackageItem {
 public:
  Package* owner = nullptr;
  PackageItemKind type = PackageItemKind::Misc;
  ObjectKind objectType = ObjectKind::Image;
  std::string id, name;
  int width = 0, height = 0;
  std::string file;                 // atlases: the image file name
  std::optional<Rect> scale9Grid;   // images
  bool tiled = false;               // images
  std::shared_ptr<Texture> texture;  // images and atlases: made on Load(); may be replaced
  ByteBuffer rawData;                 // components: the component description
  std::vector<std::pair<std::string, std::string>> branches;  // (branch name, item id)
  // Whether scripts and other packages may make objects of it (atlases never are).
  bool exported = true;

  // "ui://" + package id + item id.
  std::string url() const;
  // The variant of this item for the current branch (Package::branch()), or itself.
  std::shared_ptr<PackageItem> getBranch();
  // Makes sure the texture exists (images: a region of the atlas; atlases: decoded pixels).
  // False when the atlas image is missing or unreadable (logged).
  bool Load();
};

// A package another one uses items of.
struct PackageDependency {
  std::string id, name;
};

class Package {
 public:
  static constexpr const char* URL_PREFIX = "ui://";
  static constexpr const char* DescriptionSuffix = ".bytes";

  // Adds the package at `path` under the app's built-in assets (for example "ui/a_qvx": the
  // files ui/a_qvx.bytes and the atlases beside it). An already added package (same id) is
  // returned as it is. Null, with a log line, when the description is missing or malformed.
  static Package* AddPackage(const std::string& assetPath);
  // Adds a package from a description and a source for its atlas files.
  static Package* AddPackage(ByteBuffer description, PackageSource source,
                               const std::string& assetPath = "");
  // Adds the package an archive holds: its first UI package asset is the description, its
  // other assets are the atlas files, by name. The package keeps the archive for reading its
  // atlases until they are loaded or the package reloads from another archive.
  static Package* AddPackage(std::shared_ptr<eng::Archive> archive);
  static void RemovePackage(const std::string& idOrName);
  static void RemoveAllPackages();
  static Package* GetById(const std::string& id);
  static Package* GetByName(const std::string& name);
  static std::vector<Package*> packages();

  static std::shared_ptr<PackageItem> GetItemByURL(const std::string& url);
  static std::string ItemUrl(const std::string& pkgName, const std::string& itemName);
  // Normalises "ui://PackageName/ItemName" to "ui://" + ids; other texts unchanged.
  static std::string NormalizeURL(const std::string& url);
  // A new object for the item (its branch variant), built from the package.
  static std::shared_ptr<Object> CreateObject(const std::string& pkgName, const std::string& itemName);
  static std::shared_ptr<Object> CreateObjectFromURL(const std::string& url);
  // Makes the object of an exported item on a following frame (the stage's call-later timer)
  // and hands it to `done` then; null (with a log line) when by then the URL names no item,
  // the item is not exported, or it makes no object. `done` is always called, once, and never
  // before this returns.
  using CreateCallback = std::function<void(std::shared_ptr<Object>)>;
  static void CreateObjectAsync(const std::string& url, CreateCallback done);
  static void CreateObjectAsync(const std::string& pkgName, const std::string& itemName, CreateCallback done);
  // Why the last AddPackage returned null ("" after one that succeeded).
  static const std::string& lastError();

  // The branch whose item variants are used ("" = the main items).
  static const std::string& branch();
  static void set_branch(const std::string& name);

  const std::string& id() const { return _id; }
  const std::string& name() const { return _name; }
  const std::string& assetPath() const { return _assetPath; }
  const std::vector<std::shared_ptr<PackageItem>>& items() const { return _items; }
  const std::vector<PackageDependency>& dependencies() const { return _dependencies; }
  // The branch names its items have variants for, sorted.
  std::vector<std::string> branchNames() const;
  std::shared_ptr<PackageItem> GetItem(const std::string& itemId) const;
  std::shared_ptr<PackageItem> GetItemByName(const std::string& itemName) const;
  // The sprite table, by image item id.
  const AtlasSprite* GetSprite(const std::string& itemId) const;
  const std::map<std::string, AtlasSprite>& sprites() const { return _sprites; }

  // Frees the atlas pixels; the package and its items stay.
  void UnloadAssets();
  // Reloads the atlas pixels from a new source (default: where they came from).
  bool ReloadAssets(PackageSource source = {});
  bool ReloadAssets(std::shared_ptr<eng::Archive> archive);
  // A source that reads the assets of an archive by name.
  static PackageSource ArchiveSource(std::shared_ptr<eng::Archive> archive);
  bool assetsLoaded() const { return _assetsLoaded; }

  // Reads one file through the package's source.
  std::optional<std::vector<uint8_t>> ReadFile(const std::string& name) const;

  // The package's fonts (registered by name when the package is added, unregistered when it is
  // removed) and emoji (joined to the emoji table as "ui://" URLs of its images, and taken out
  // again with it). A font file that is missing or no font is logged and left out.
  struct FontEntry {
    std::string name, file;
  };
  const std::vector<FontEntry>& fonts() const { return _fonts; }
  const std::vector<std::pair<std::string, std::string>>& emoji() const { return _emoji; }  // code, item id

  // Removes every package and the branch; a fresh process's state.
  static void Reset();

  Package() = default;
  // Items that outlive the package (held by objects made from them) forget their owner.
  ~Package();
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

 private:
  using FetchDependency = std::function<void(const PackageDependency&)>;
  static Package* Add(ByteBuffer description, PackageSource source, const std::string& assetPath,
                      const FetchDependency& fetch);
  static Package* Refuse(const std::string& why);
  bool Parse(ByteBuffer& buffer);
  bool ParseFontsAndEmoji(ByteBuffer& buffer);
  void AddFontsAndEmoji();
  void RemoveFontsAndEmoji();
  std::vector<FontEntry> _fonts;
  std::vector<std::pair<std::string, std::string>> _emoji;
  std::vector<std::string> _registeredFonts;
  std::string _id, _name, _assetPath;
  std::vector<std::shared_ptr<PackageItem>> _items;
  std::map<std::string, std::shared_ptr<PackageItem>> _byId, _byName;
  std::map<std::string, AtlasSprite> _sprites;
  std::vector<PackageDependency> _dependencies;
  PackageSource _source;
  bool _assetsLoaded = true;
};

// Values fixed by the package format.
namespace PackageFormat {
inline constexpr uint32_t Magic = 0x5049555A;  // "ZUIP" little-endian
inline constexpr uint16_t Version = 2;  // 2: the motion, widget, dependency, font and emoji fields
}  // namespace PackageFormat

}  // namespace gui
