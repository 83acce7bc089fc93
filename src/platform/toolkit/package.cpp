/*
 * Turns package descriptions into Package objects, keeps the list of added ones and resolves URLs
 * and names to items, textures and new objects. The AddPackage forms lead to Add, which parses,
 * settles dependencies and only then puts the package in the shared state, so lookups do not see a
 * half-built one. Textures are made on demand: an image item finds its sprite, loads that sprite's
 * atlas item, and the atlas reads its bytes through the package's source. Items are shared and
 * point back to their package with a raw pointer, which the package's destructor clears. The
 * branch and the last error live in the same static state and so apply to all packages together.
 */
#include "platform/toolkit/package.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/engine/archive.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/toolkit/object.h"
#include "platform/toolkit/object_factory.h"
#include "platform/toolkit/timers.h"
#include "platform/toolkit/text_field.h"
#include "platform/toolkit/text_rich.h"
#include "platform/toolkit/toolkit_internal.h"

namespace gui {
namespace {

struct PackageState {
  // Held by pointer so that a Package keeps its address when the vector grows: items store it as
  // their owner, and GetById hands it out.
  std::vector<std::unique_ptr<Package>> packages;
  std::string branch;
  std::string lastError;
  // Ids being added (with their dependencies): a cycle of dependencies stops here.
  std::vector<std::string> adding;
};
PackageState& State() {
  static PackageState s;
  return s;
}

// A file name from a package description names a file beside it: no folders, no "..".
bool SafeFileName(const std::string& name) {
  // Only the whole names "." and ".." need their own test: "../a.png" already fails on the slash,
  // while "a..b.png" is a plain name and passes.
  return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name != "." && name != ".." && name.find('\0') == std::string::npos;
}

// Null means the file could not be opened; an empty file gives an empty vector.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

std::string PackageItem::url() const {
  return owner ? std::string(Package::URL_PREFIX) + owner->id() + id : std::string();
}

// A variant that is listed but not in the package is passed over and the main item is used. That
// item is looked up by id because the caller needs a shared pointer. Null once the package is
// gone.
std::shared_ptr<PackageItem> PackageItem::getBranch() {
  const std::string& b = Package::branch();
  if (!b.empty() && owner) {
    for (auto& [name, itemId] : branches)
      if (name == b)
        if (auto item = owner->GetItem(itemId)) return item;
  }
  return owner ? owner->GetItem(id) : nullptr;
}

// Only atlases and images have something to load; other kinds succeed at once. A live texture is
// reused, so repeated calls are cheap.
bool PackageItem::Load() {
  if (type == PackageItemKind::Atlas) {
    if (texture && !texture->disposed()) return true;
    // After UnloadAssets an atlas stays unloaded until ReloadAssets sets the flag again; without
    // this test the next use would quietly read the file back.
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
    // The existing Texture gets the new pixels instead of being replaced, because image regions
    // and objects hold on to it; a new one would leave them with the disposed texture.
    if (texture) texture->ReplaceBitmap(bmp);
    else texture = std::make_shared<Texture>(bmp);
    return true;
  }
  if (type == PackageItemKind::Image) {
    if (texture && !texture->disposed()) return true;
    const AtlasSprite* sprite = owner ? owner->GetSprite(id) : nullptr;
    if (!sprite || !sprite->atlas) return false;
    // The atlas must have its texture before a region can be cut from it.
    if (!sprite->atlas->Load()) return false;
    // Tested again after the atlas load: a region that has become usable through its atlas is
    // kept, so its holders need no new one.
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
  // Before the engine has started, paths are relative to the working directory.
  std::string base = eng::Engine::started() ? eng::Engine::options().assetsPath : std::string(".");
  if (assetPath.find("..") != std::string::npos || assetPath.empty() || assetPath[0] == '/')
    return Refuse("ui: refusing the package path " + assetPath);
  fs::path desc = fs::path(base) / (assetPath + DescriptionSuffix);
  auto bytes = ReadWholeFile(desc);
  if (!bytes) return Refuse("ui: package " + assetPath + " not found (" + desc.string() + ")");
  fs::path folder = desc.parent_path();
  // The folder is captured by value because the package calls this source long after the function
  // has returned, whenever an atlas is loaded.
  PackageSource source = [folder](const std::string& name) -> std::optional<std::vector<uint8_t>> {
    if (!SafeFileName(name)) return std::nullopt;
    return ReadWholeFile(folder / name);
  };
  // A missing dependency is looked for beside this package, under its own name (a name that
  // is not a plain file name is not looked for).
  const std::string parent = fs::path(assetPath).parent_path().generic_string();
  // For the package "ui/main" a dependency named "common" is tried as "ui/common". The result is
  // ignored here; Add checks afterwards whether the id is present.
  FetchDependency fetch = [parent](const PackageDependency& dep) {
    if (!SafeFileName(dep.name)) return;
    AddPackage(parent.empty() ? dep.name : parent + "/" + dep.name);
  };
  return Add(ByteBuffer(std::move(*bytes)), std::move(source), assetPath, fetch);
}

// With no way to fetch, the dependencies must have been added before this call.
Package* Package::AddPackage(ByteBuffer description, PackageSource source, const std::string& assetPath) {
  return Add(std::move(description), std::move(source), assetPath, {});
}

// Returns null so that a caller can log, record the reason and leave in one statement.
Package* Package::Refuse(const std::string& why) {
  eng::Log::Error(why);
  State().lastError = why;
  return nullptr;
}

const std::string& Package::lastError() { return State().lastError; }

// Works on a package that lookups cannot find yet, so each early return simply drops it.
Package* Package::Add(ByteBuffer description, PackageSource source, const std::string& assetPath,
                      const FetchDependency& fetch) {
  detail::EnsureResetHook();
  auto pkg = std::make_unique<Package>();
  pkg->_assetPath = assetPath;
  pkg->_source = std::move(source);
  // The caller may already have read from the buffer.
  description.set_position(0);
  if (!pkg->Parse(description))
    return Refuse("ui: package " + (assetPath.empty() ? std::string("(bytes)") : assetPath) +
                  " has a malformed description");
  // The id decides, not the path: the new description and source are dropped and the added package
  // keeps its own.
  if (Package* existing = GetById(pkg->_id)) {
    State().lastError.clear();
    return existing;
  }
  auto& adding = State().adding;
  // The id stays in the list while its dependencies are fetched. If A needs B and B needs A, the
  // nested Add of A is refused here, then B is refused for lacking A, and the outer A for lacking
  // B, which is the reason lastError() ends up with.
  if (std::find(adding.begin(), adding.end(), pkg->_id) != adding.end())
    return Refuse("ui: package " + pkg->_name + " depends on itself through its dependencies");
  adding.push_back(pkg->_id);
  for (auto& dep : pkg->_dependencies)
    if (!GetById(dep.id) && fetch) fetch(dep);
  adding.pop_back();
  // Checked by id, since the fetch went by name: a file with the right name but another id does
  // not satisfy the dependency.
  for (auto& dep : pkg->_dependencies)
    if (!GetById(dep.id))
      return Refuse("ui: package " + pkg->_name + " needs the package " + dep.name + " (id " + dep.id +
                    "), which is not added");
  State().lastError.clear();
  State().packages.push_back(std::move(pkg));
  State().packages.back()->AddFontsAndEmoji();
  return State().packages.back().get();
}

Package::~Package() {
  // Items still held elsewhere then have an empty url() and no branch variant, and can no longer
  // read files.
  for (auto& item : _items) item->owner = nullptr;
  for (auto& [id, sprite] : _sprites) sprite.atlas.reset();
}

std::vector<std::string> Package::branchNames() const {
  std::vector<std::string> names;
  for (auto& item : _items)
    for (auto& [name, itemId] : item->branches)
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

// The optional table after the sprites: u16 font count and per font (name, file); u16 emoji
// count and per emoji (code, image item id).
bool Package::ParseFontsAndEmoji(ByteBuffer& b) {
  int fonts = b.ReadUshort();
  for (int i = 0; i < fonts && b.ok(); ++i) {
    // Braces guarantee that the name is read before the file; function arguments would give no
    // such order.
    FontEntry f{b.ReadString(), b.ReadString()};
    if (!b.ok() || f.name.empty() || !SafeFileName(f.file)) return false;
    _fonts.push_back(std::move(f));
  }
  int emoji = b.ReadUshort();
  for (int i = 0; i < emoji && b.ok(); ++i) {
    std::string code = b.ReadString(), itemId = b.ReadString();
    // An emoji must name an image of this package. GetItem needs the filled item table, so this
    // section has to be parsed after the items.
    auto item = GetItem(itemId);
    if (!b.ok() || code.empty() || !item || item->type != PackageItemKind::Image) return false;
    _emoji.emplace_back(std::move(code), std::move(itemId));
  }
  return b.ok();
}

// A font or emoji that fails is logged and the rest go on; the package stays added.
void Package::AddFontsAndEmoji() {
  for (auto& f : _fonts) {
    auto bytes = ReadFile(f.file);
    std::string error;
    if (!bytes) {
      eng::Log::Error("ui: package " + _name + ": font " + f.name + ": the file " + f.file + " is missing");
    } else if (!Fonts::RegisterBytes(f.name, std::move(*bytes), 0, &error)) {
      eng::Log::Error("ui: package " + _name + ": " + error);
    } else {
      // Only fonts that were really registered are noted, so removal does not unregister a name
      // this package failed to take.
      _registeredFonts.push_back(f.name);
    }
  }
  for (auto& [code, itemId] : _emoji) {
    std::string error;
    if (!Emoji::Add(code, URL_PREFIX + _id + itemId, &error))
      eng::Log::Error("ui: package " + _name + ": " + error);
  }
}

void Package::RemoveFontsAndEmoji() {
  for (auto& name : _registeredFonts) Fonts::Unregister(name);
  _registeredFonts.clear();
  // A code another package or a script has taken over since stays.
  for (auto& [code, itemId] : _emoji)
    if (Emoji::Get(code) == URL_PREFIX + _id + itemId) Emoji::Remove(code);
}

// Reads the header, items, sprites, dependencies, then fonts and emoji; sprites and emoji refer to
// items, so the items come first. On false the package may be partly filled and must be discarded,
// as Add does.
bool Package::Parse(ByteBuffer& b) {
  if (b.ReadUint() != PackageFormat::Magic) return false;
  if (const uint16_t version = b.ReadUshort(); version != PackageFormat::Version) {
    // Data that ended before the version gets no message, as the number would mean nothing.
    if (b.ok())
      eng::Log::Error("ui: the package description is of format version " + std::to_string(version) +
                      "; this host reads version " + std::to_string(PackageFormat::Version) +
                      " (pack it again with zarvo-pack ui)");
    return false;
  }
  _id = b.ReadString();
  _name = b.ReadString();
  if (!b.ok() || _id.empty() || _name.empty()) return false;
  int itemCount = b.ReadUshort();
  for (int i = 0; i < itemCount; ++i) {
    // Each record starts with its length in bytes. With begin at 100 and a length of 40, the next
    // record starts at 140 however much of this one is read.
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
    // Raw bytes were cast to these enums, so they are limited before the switch uses them. A kind
    // added after either limit is refused until the limit is moved.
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
        // The body is stored as bytes and not examined here.
        item->rawData = ByteBuffer(b.ReadBytes(dl));
        break;
      }
      case PackageItemKind::Atlas:
        item->file = b.ReadString();
        if (!SafeFileName(item->file)) return false;
        break;
      default: break;
    }
    // The exported flag closes the record; records written before it had none.
    if (b.ok() && b.position() < begin + len) item->exported = b.ReadBool();
    if (item->type == PackageItemKind::Atlas) item->exported = false;
    // A position past the end means the fields ran into the next record.
    if (!b.ok() || b.position() > begin + len || item->id.empty()) return false;
    // Skips whatever the reader did not consume, so extra fields at the end of a record do no
    // harm.
    b.set_position(begin + len);
    _items.push_back(item);
    // With a repeated id or name the later item wins the lookup, while _items keeps both.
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
    // A sprite must lie in an atlas item that was parsed above.
    if (!b.ok() || !atlas || atlas->type != PackageItemKind::Atlas) return false;
    s.atlas = atlas;
    _sprites[s.itemId] = s;
  }
  // The dependencies close the description; older descriptions end before them.
  if (b.ok() && b.bytesRemaining() > 0) {
    int deps = b.ReadUshort();
    for (int i = 0; i < deps && b.ok(); ++i) {
      PackageDependency d;
      d.id = b.ReadString();
      d.name = b.ReadString();
      // A package naming itself is caught here, before any fetch is tried.
      if (d.id.empty() || d.name.empty() || d.id == _id) return false;
      _dependencies.push_back(std::move(d));
    }
  }
  // This table can only follow the dependencies, so a package with fonts but no dependencies must
  // still store a dependency count of zero.
  if (b.ok() && b.bytesRemaining() > 0 && !ParseFontsAndEmoji(b)) return false;
  return b.ok();
}

PackageSource Package::ArchiveSource(std::shared_ptr<eng::Archive> archive) {
  // The captured pointer keeps the archive alive as long as the source. Whether it is unloaded is
  // tested at each read, as that can change after the package was added.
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
  // Checked before the switch, so on failure the package keeps its present source.
  if (!archive || archive->unloaded()) {
    eng::Log::Error("ui: package " + _name + ": no archive to reload from");
    return false;
  }
  return ReloadAssets(ArchiveSource(std::move(archive)));
}

void Package::RemovePackage(const std::string& idOrName) {
  auto& list = State().packages;
  // This pass only logs; erasing here would disturb the loops over the same list. Names are not
  // checked for duplicates when adding, so one name can match, and remove, several packages.
  for (auto& p : list) {
    if (p->_id != idOrName && p->_name != idOrName) continue;
    for (auto& other : list)
      for (auto& dep : other->_dependencies)
        if (dep.id == p->_id)
          eng::Log::Warning("ui: package " + p->_name + " is removed while " + other->_name + " depends on it");
  }
  std::erase_if(list, [&](auto& p) {
    if (p->_id != idOrName && p->_name != idOrName) return false;
    // Must come before the package is destroyed, since it needs the package's font and emoji
    // lists.
    p->RemoveFontsAndEmoji();
    return true;
  });
}

void Package::RemoveAllPackages() {
  for (auto& p : State().packages) p->RemoveFontsAndEmoji();
  State().packages.clear();
}

Package* Package::GetById(const std::string& id) {
  for (auto& p : State().packages)
    if (p->_id == id) return p.get();
  return nullptr;
}

// If two packages share a name, the one added first is found.
Package* Package::GetByName(const std::string& name) {
  for (auto& p : State().packages)
    if (p->_name == name) return p.get();
  return nullptr;
}

// A copy of the list, so packages may be added or removed while a caller walks it, but the pointer
// of a removed package is dead.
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

// The pointer leads into the map and is valid as long as the package lives.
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
  // The variant is chosen before the kind is checked, so the test applies to the item that is
  // really built.
  if (item) item = item->getBranch();
  if (!item || item->type == PackageItemKind::Atlas) return nullptr;
  auto obj = ObjectFactory::NewObject(item);
  // NewObject returns an object that is not yet constructed; this step builds it from its item.
  if (obj) obj->ConstructFromResource();
  return obj;
}

void Package::CreateObjectAsync(const std::string& url, CreateCallback done) {
  // Nothing is looked up now: the package may be added or removed before the frame comes.
  Timers::CallLater([url, done = std::move(done)] {
    auto item = GetItemByURL(url);
    std::shared_ptr<Object> obj;
    if (!item) eng::Log::Error("ui: no package item at " + url + " to make");
    else if (!item->exported)
      eng::Log::Error("ui: item " + item->name + " of package " + (item->owner ? item->owner->name() : "") +
                      " is not exported");
    else if (!(obj = CreateObjectFromURL(item->url())))
      eng::Log::Error("ui: item " + item->name + " makes no object");
    // The failed cases above arrive here with a null object, so the callback hears of them too.
    if (done) done(std::move(obj));
  });
}

void Package::CreateObjectAsync(const std::string& pkgName, const std::string& itemName, CreateCallback done) {
  // Uses the name form of the URL, so the names are also resolved only when the timer fires.
  CreateObjectAsync(std::string(URL_PREFIX) + pkgName + "/" + itemName, std::move(done));
}

const std::string& Package::branch() { return State().branch; }
// Only stores the name: it takes effect at later getBranch() calls, and objects already built are
// not touched.
void Package::set_branch(const std::string& name) { State().branch = name; }

void Package::UnloadAssets() {
  _assetsLoaded = false;
  // The disposed Texture stays on its item, where it marks the atlas as one that ReloadAssets must
  // bring back.
  for (auto& item : _items)
    if (item->type == PackageItemKind::Atlas && item->texture) item->texture->Dispose();
}

bool Package::ReloadAssets(PackageSource source) {
  if (source) _source = std::move(source);
  // Must be set before the loop, because Load() refuses atlases while the flag is off.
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
  // Destroys the packages, so items still held elsewhere lose their owner.
  State().packages.clear();
  State().branch.clear();
  State().lastError.clear();
  State().adding.clear();
}

}  // namespace gui
