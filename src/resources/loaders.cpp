/*
 * Turns a finished transfer, either an opened archive or a plain response, into the payload stored
 * in the shared record `_asset->data`. An override takes its source, leaves through LoadFailFinal
 * if the source lacks what the kind needs, and otherwise writes the record and calls
 * BaseLoader::LoadComplete last. UI packages go on reading from their archive after the load, so a
 * map from package to archive holds it until a reload replaces it or ReleaseUiPackage drops it.
 */
#include "resources/loaders.h"

#include "platform/engine/archive.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/web_request.h"
#include "platform/toolkit/package.h"
#include "resources/asset_holders.h"
#include "resources/file_utils.h"

namespace Zarvo {

void ImageLoader::LoadComplete() {
  if (_loadAb) {
    auto holder = std::make_shared<ImageAsset>(archive());
    // The holder is tested before it reaches the record, because assigning `_asset->data` replaces
    // the archive that the record held during the load.
    if (!holder->Tex()) return LoadFailFinal("the archive holds no texture");
    _asset->data = holder;
  } else {
    std::string why;
    auto texture = eng::Texture::Decode(responseBytes(), &why);
    if (!texture) {
      // The cached copy is what failed: the next request fetches it again.
      FileUtils::DeleteFile(_localPath);
      return LoadFailFinal("the image does not decode (" + why + ")");
    }
    _asset->data = std::make_shared<ImageAsset>(std::move(texture));
  }
  BaseLoader::LoadComplete();
}

void SkLoader::LoadComplete() {
  auto holder = std::make_shared<SkAsset>(archive());
  if (!holder->data) return LoadFailFinal("the archive holds no skeleton data");
  _asset->data = holder;
  BaseLoader::LoadComplete();
}

void AtlasLoader::LoadComplete() {
  auto ab = archive();
  // The null test comes first, so a plain file fails here instead of being dereferenced. Both
  // lists must have entries, as either one alone cannot make an atlas.
  if (!ab || ab->LoadAllTextFiles().empty() || ab->LoadAllTextures().empty())
    return LoadFailFinal("the archive lacks an atlas description or its texture");
  _asset->data = std::make_shared<AtlasAsset>(ab);
  BaseLoader::LoadComplete();
}

void BufferLoader::LoadComplete() {
  if (_loadAb) {
    auto ab = archive();
    auto texts = ab ? ab->LoadAllTextFiles() : std::vector<std::shared_ptr<eng::TextFile>>{};
    if (texts.empty()) return LoadFailFinal("the archive holds no text asset");
    // The holder is built from the text asset before Unload(true) closes the archive that asset
    // came from.
    auto holder = std::make_shared<BufferAsset>(texts.front()->bytes());
    ab->Unload(true);
    _asset->data = holder;
  } else {
    _asset->data = std::make_shared<BufferAsset>(responseBytes());
  }
  BaseLoader::LoadComplete();
}

void TxtLoader::LoadComplete() {
  if (_loadAb) {
    auto ab = archive();
    auto texts = ab ? ab->LoadAllTextFiles() : std::vector<std::shared_ptr<eng::TextFile>>{};
    if (texts.empty()) return LoadFailFinal("the archive holds no text asset");
    // The text goes into a string of its own, which outlives the unload on the next line.
    std::string text = texts.front()->text();
    ab->Unload(true);
    _asset->data = std::move(text);
  } else {
    _asset->data = responseText();
  }
  BaseLoader::LoadComplete();
}

namespace {

// The archive each UI package reads its atlases from, until the package is released or
// reloaded from another one.
std::map<gui::Package*, std::shared_ptr<eng::Archive>>& PackageArchives() {
  static std::map<gui::Package*, std::shared_ptr<eng::Archive>> archives;
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    // The reset hook empties the map and clears `hooked`, so the first use after a reset registers
    // the hook again.
    eng::Engine::AddResetHook([] {
      archives.clear();
      hooked = false;
    });
  }
  return archives;
}

void SetPackageArchive(gui::Package* package, std::shared_ptr<eng::Archive> archive) {
  auto& archives = PackageArchives();
  auto it = archives.find(package);
  // The old archive is closed only when another one takes its place. Passing the same archive
  // again must leave it open, while passing null closes it and erases the entry.
  if (it != archives.end() && it->second && it->second != archive) it->second->Unload(true);
  if (archive) archives[package] = std::move(archive);
  else if (it != archives.end()) archives.erase(it);
}

// Compares addresses without dereferencing `package`, so a pointer remembered from an earlier load
// can be tested before it is used.
bool IsAddedPackage(gui::Package* package) {
  for (auto* p : gui::Package::packages())
    if (p == package) return true;
  return false;
}

}  // namespace

void FuiLoader::LoadComplete() {
  auto ab = archive();
  auto descriptions = ab ? ab->LoadAllOfKind(eng::ArchiveAssetKind::UiPackage) : std::vector<std::shared_ptr<eng::TextFile>>{};
  if (descriptions.empty()) return LoadFailFinal("the archive holds no UI package description");
  // Atlas files are read from the archive by their asset name, for as long as it is open.
  std::weak_ptr<eng::Archive> weak = ab;
  // The source captures a weak pointer, so the package does not keep the archive alive through it;
  // the strong reference is the one in PackageArchives. A closed archive or an unknown name gives
  // nullopt.
  gui::PackageSource source = [weak](const std::string& name) -> std::optional<std::vector<uint8_t>> {
    auto archive = weak.lock();
    if (!archive || archive->unloaded()) return std::nullopt;
    const eng::ArchiveEntry* entry = archive->Find(name);
    if (!entry) return std::nullopt;
    auto bytes = archive->Payload(*entry);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  };
  auto& packages = LoadManager::Inst().package;
  gui::Package* package = nullptr;
  // A package already added for this url is kept and only its assets are reloaded, so pointers to
  // it stay good. A null entry, or one the toolkit no longer lists, leads to a new package that
  // overwrites it.
  if (auto it = packages.find(_asset->url); it != packages.end() && it->second && IsAddedPackage(it->second)) {
    package = it->second;
    SetPackageArchive(package, ab);
    if (!package->ReloadAssets(source)) eng::Log::Warning("LoadManager: " + _asset->url + ": some atlases did not reload");
  } else {
    package = gui::Package::AddPackage(gui::ByteBuffer(descriptions.front()->bytes()), source, _asset->url);
    if (!package) return LoadFailFinal("the UI package description does not read");
    SetPackageArchive(package, ab);
    packages[_asset->url] = package;
  }
  // This replaces the archive in the record with a raw package pointer, so the archive must
  // already be registered through SetPackageArchive.
  _asset->data = package;
  BaseLoader::LoadComplete();
}

void RegisterFuiLoader(std::map<AssetType, LoadManager::LoaderFactory>& classes) {
  classes[AssetType::Fui] = [] { return std::static_pointer_cast<BaseLoader>(Pool::Alloc<FuiLoader>()); };
}

void ReleaseUiPackage(gui::Package* package) {
  // The assets are unloaded before their archive is closed. The entry in LoadManager's `package`
  // map is left alone, so a later load of the same url can take the reload path.
  if (!package || !IsAddedPackage(package)) return;
  package->UnloadAssets();
  SetPackageArchive(package, nullptr);
}

}  // namespace Zarvo
