#include "platform/toolkit/package.h"

#include <filesystem>
#include <fstream>

#include "platform/engine/archive.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/toolkit/object.h"
#include "platform/toolkit/object_factory.h"
#include "platform/toolkit/toolkit_internal.h"

namespace gui {
namespace {

struct PackageState {
  std::vector<std::unique_ptr<Package>> packages;
  std::string branch;
};
PackageState& State() {
  static PackageState s;
  return s;
}

// A file name from a package description names a file beside it: no folders, no "..".
bool SafeFileName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name != "." && name != ".." && name.find('\0') == std::string::npos;
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

std::string PackageItem::url() const {
  return owner ? std::string(Package::URL_PREFIX) + owner->id() + id : std::string();
}

std::shared_ptr<PackageItem> PackageItem::getBranch() {
  const std::string& b = Package::branch();
  if (!b.empty() && owner) {
    for (auto& [name, itemId] : branches)
      if (name == b)
        if (auto item = owner->GetItem(itemId)) return item;
  }
  return owner ? owner->GetItem(id) : nullptr;
}

bool PackageItem::Load() {
  if (type == PackageItemKind::Atlas) {
    if (texture && !texture->disposed()) return true;
    if (!owner || !owner->assetsLoaded()) return false;
    auto bytes = owner->ReadFile(file);
    if (!bytes) {
      eng::Log::Error("ui: package " + owner->name() + ": atlas " + file + " is missing");
      return false;
    }
    std::string why;
    auto bmp = Bitmap::Decode(bytes->data(), bytes->size(), &why);
    if (!bmp) {
      eng::Log::Error("ui: package " + owner->name() + ": atlas " + file + " is not an image (" + why + ")");
      return false;
    }
    if (texture) texture->ReplaceBitmap(bmp);
    else texture = std::make_shared<Texture>(bmp);
    return true;
  }
  if (type == PackageItemKind::Image) {
    if (texture && !texture->disposed()) return true;
    const AtlasSprite* sprite = owner ? owner->GetSprite(id) : nullptr;
    if (!sprite || !sprite->atlas) return false;
    if (!sprite->atlas->Load()) return false;
    if (!texture || texture->disposed())
      texture = std::make_shared<Texture>(sprite->atlas->texture, sprite->rect, sprite->rotated,
                                           sprite->originalSize, sprite->offset);
    return !texture->disposed();
  }
  return true;
}

// ---- Package

Package* Package::AddPackage(const std::string& assetPath) {
  namespace fs = std::filesystem;
  std::string base = eng::Engine::started() ? eng::Engine::options().assetsPath : std::string(".");
  if (assetPath.find("..") != std::string::npos || assetPath.empty() || assetPath[0] == '/') {
    eng::Log::Error("ui: refusing the package path " + assetPath);
    return nullptr;
  }
  fs::path desc = fs::path(base) / (assetPath + DescriptionSuffix);
  auto bytes = ReadWholeFile(desc);
  if (!bytes) {
    eng::Log::Error("ui: package " + assetPath + " not found (" + desc.string() + ")");
    return nullptr;
  }
  fs::path folder = desc.parent_path();
  PackageSource source = [folder](const std::string& name) -> std::optional<std::vector<uint8_t>> {
    if (!SafeFileName(name)) return std::nullopt;
    return ReadWholeFile(folder / name);
  };
  return AddPackage(ByteBuffer(std::move(*bytes)), std::move(source), assetPath);
}

Package* Package::AddPackage(ByteBuffer description, PackageSource source, const std::string& assetPath) {
  detail::EnsureResetHook();
  auto pkg = std::make_unique<Package>();
  pkg->_assetPath = assetPath;
  pkg->_source = std::move(source);
  description.set_position(0);
  if (!pkg->Parse(description)) {
    eng::Log::Error("ui: package " + (assetPath.empty() ? std::string("(bytes)") : assetPath) +
                    " has a malformed description");
    return nullptr;
  }
  if (Package* existing = GetById(pkg->_id)) return existing;
  State().packages.push_back(std::move(pkg));
  return State().packages.back().get();
}

bool Package::Parse(ByteBuffer& b) {
  if (b.ReadUint() != PackageFormat::Magic) return false;
  if (b.ReadUshort() != PackageFormat::Version) return false;
  _id = b.ReadString();
  _name = b.ReadString();
  if (!b.ok() || _id.empty() || _name.empty()) return false;
  int itemCount = b.ReadUshort();
  for (int i = 0; i < itemCount; ++i) {
    uint32_t len = b.ReadUint();
    size_t begin = b.position();
    if (!b.ok() || begin + len > b.length()) return false;
    auto item = std::make_shared<PackageItem>();
    item->owner = this;
    item->type = static_cast<PackageItemKind>(b.ReadByte());
    item->objectType = static_cast<ObjectKind>(b.ReadByte());
    item->id = b.ReadString();
    item->name = b.ReadString();
    item->width = b.ReadInt();
    item->height = b.ReadInt();
    int branches = b.ReadUshort();
    for (int k = 0; k < branches && b.ok(); ++k) {
      std::string bn = b.ReadString(), bid = b.ReadString();
      item->branches.emplace_back(bn, bid);
    }
    if (static_cast<int>(item->objectType) > static_cast<int>(ObjectKind::ModelLoader) ||
        static_cast<int>(item->type) > static_cast<int>(PackageItemKind::MovieClip))
      return false;
    switch (item->type) {
      case PackageItemKind::Image:
        if (b.ReadBool()) {
          Rect g;
          g.x = b.ReadFloat();
          g.y = b.ReadFloat();
          g.width = b.ReadFloat();
          g.height = b.ReadFloat();
          item->scale9Grid = g;
        }
        item->tiled = b.ReadBool();
        break;
      case PackageItemKind::Component:
      case PackageItemKind::MovieClip: {
        uint32_t dl = b.ReadUint();
        item->rawData = ByteBuffer(b.ReadBytes(dl));
        break;
      }
      case PackageItemKind::Atlas:
        item->file = b.ReadString();
        if (!SafeFileName(item->file)) return false;
        break;
      default: break;
    }
    if (!b.ok() || b.position() > begin + len || item->id.empty()) return false;
    b.set_position(begin + len);
    _items.push_back(item);
    _byId[item->id] = item;
    _byName[item->name] = item;
  }
  int sprites = b.ReadUshort();
  for (int i = 0; i < sprites && b.ok(); ++i) {
    AtlasSprite s;
    s.itemId = b.ReadString();
    std::string atlasId = b.ReadString();
    s.rect.x = static_cast<float>(b.ReadInt());
    s.rect.y = static_cast<float>(b.ReadInt());
    s.rect.width = static_cast<float>(b.ReadInt());
    s.rect.height = static_cast<float>(b.ReadInt());
    s.rotated = b.ReadBool();
    s.originalSize.x = static_cast<float>(b.ReadInt());
    s.originalSize.y = static_cast<float>(b.ReadInt());
    s.offset.x = static_cast<float>(b.ReadInt());
    s.offset.y = static_cast<float>(b.ReadInt());
    auto atlas = GetItem(atlasId);
    if (!b.ok() || !atlas || atlas->type != PackageItemKind::Atlas) return false;
    s.atlas = atlas;
    _sprites[s.itemId] = s;
  }
  return b.ok();
}

PackageSource Package::ArchiveSource(std::shared_ptr<eng::Archive> archive) {
  return [archive](const std::string& name) -> std::optional<std::vector<uint8_t>> {
    if (!archive || archive->unloaded()) return std::nullopt;
    const eng::ArchiveEntry* e = archive->Find(name);
    if (!e) return std::nullopt;
    auto bytes = archive->Payload(*e);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  };
}

Package* Package::AddPackage(std::shared_ptr<eng::Archive> archive) {
  if (!archive || archive->unloaded()) {
    eng::Log::Error("ui: no archive to add a package from");
    return nullptr;
  }
  for (auto& e : archive->entries()) {
    if (e.kind != eng::ArchiveAssetKind::UiPackage) continue;
    auto bytes = archive->Payload(e);
    return AddPackage(ByteBuffer(bytes.data(), bytes.size()), ArchiveSource(archive), archive->source());
  }
  eng::Log::Error("ui: the archive " + archive->source() + " holds no UI package");
  return nullptr;
}

bool Package::ReloadAssets(std::shared_ptr<eng::Archive> archive) {
  if (!archive || archive->unloaded()) {
    eng::Log::Error("ui: package " + _name + ": no archive to reload from");
    return false;
  }
  return ReloadAssets(ArchiveSource(std::move(archive)));
}

void Package::RemovePackage(const std::string& idOrName) {
  auto& list = State().packages;
  std::erase_if(list, [&](auto& p) { return p->_id == idOrName || p->_name == idOrName; });
}

void Package::RemoveAllPackages() { State().packages.clear(); }

Package* Package::GetById(const std::string& id) {
  for (auto& p : State().packages)
    if (p->_id == id) return p.get();
  return nullptr;
}

Package* Package::GetByName(const std::string& name) {
  for (auto& p : State().packages)
    if (p->_name == name) return p.get();
  return nullptr;
}

std::vector<Package*> Package::packages() {
  std::vector<Package*> out;
  for (auto& p : State().packages) out.push_back(p.get());
  return out;
}

std::shared_ptr<PackageItem> Package::GetItem(const std::string& itemId) const {
  auto it = _byId.find(itemId);
  return it == _byId.end() ? nullptr : it->second;
}

std::shared_ptr<PackageItem> Package::GetItemByName(const std::string& itemName) const {
  auto it = _byName.find(itemName);
  return it == _byName.end() ? nullptr : it->second;
}

const AtlasSprite* Package::GetSprite(const std::string& itemId) const {
  auto it = _sprites.find(itemId);
  return it == _sprites.end() ? nullptr : &it->second;
}

std::shared_ptr<PackageItem> Package::GetItemByURL(const std::string& url) {
  const size_t n = std::char_traits<char>::length(URL_PREFIX);
  if (url.size() <= n || url.compare(0, n, URL_PREFIX) != 0) return nullptr;
  std::string rest = url.substr(n);
  if (size_t slash = rest.find('/'); slash != std::string::npos) {
    Package* pkg = GetByName(rest.substr(0, slash));
    return pkg ? pkg->GetItemByName(rest.substr(slash + 1)) : nullptr;
  }
  for (auto& p : State().packages)
    if (rest.size() > p->_id.size() && rest.compare(0, p->_id.size(), p->_id) == 0)
      if (auto item = p->GetItem(rest.substr(p->_id.size()))) return item;
  return nullptr;
}

std::string Package::ItemUrl(const std::string& pkgName, const std::string& itemName) {
  Package* pkg = GetByName(pkgName);
  if (!pkg) return {};
  auto item = pkg->GetItemByName(itemName);
  return item ? item->url() : std::string();
}

std::string Package::NormalizeURL(const std::string& url) {
  if (url.find('/', std::char_traits<char>::length(URL_PREFIX)) == std::string::npos) return url;
  auto item = GetItemByURL(url);
  return item ? item->url() : url;
}

std::shared_ptr<Object> Package::CreateObject(const std::string& pkgName, const std::string& itemName) {
  Package* pkg = GetByName(pkgName);
  if (!pkg) return nullptr;
  auto item = pkg->GetItemByName(itemName);
  if (!item) return nullptr;
  return CreateObjectFromURL(item->url());
}

std::shared_ptr<Object> Package::CreateObjectFromURL(const std::string& url) {
  auto item = GetItemByURL(url);
  if (item) item = item->getBranch();
  if (!item || item->type == PackageItemKind::Atlas) return nullptr;
  auto obj = ObjectFactory::NewObject(item);
  if (obj) obj->ConstructFromResource();
  return obj;
}

const std::string& Package::branch() { return State().branch; }
void Package::set_branch(const std::string& name) { State().branch = name; }

void Package::UnloadAssets() {
  _assetsLoaded = false;
  for (auto& item : _items)
    if (item->type == PackageItemKind::Atlas && item->texture) item->texture->Dispose();
}

bool Package::ReloadAssets(PackageSource source) {
  if (source) _source = std::move(source);
  _assetsLoaded = true;
  bool ok = true;
  for (auto& item : _items) {
    // Only atlases that were in use come back now; the others load when first used.
    if (item->type == PackageItemKind::Atlas && item->texture) ok = item->Load() && ok;
  }
  return ok;
}

std::optional<std::vector<uint8_t>> Package::ReadFile(const std::string& name) const {
  if (!_source) return std::nullopt;
  return _source(name);
}

void Package::Reset() {
  State().packages.clear();
  State().branch.clear();
}

}  // namespace gui
