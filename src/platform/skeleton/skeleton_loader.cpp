/*
 * Finds the skeleton a URL names, poses it with a Mixer and hands its mesh to a display object
 * fitted into the loader's size. Setting a URL clears the old content and starts a numbered
 * lookup, which ends in Show or Fail, at once or when a resolver answers later. While playing, the
 * root's per-frame callback drives Advance, which updates the mixer and refreshes the mesh. Names,
 * resolver and opened archives are shared by all loaders until Reset.
 */
#include "platform/skeleton/skeleton_loader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "platform/engine/archive.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/skeleton/ui_skeleton.h"
#include "platform/toolkit/byte_buffer.h"
#include "platform/toolkit/object_factory.h"
#include "platform/toolkit/package.h"
#include "platform/toolkit/settings.h"

namespace skel {
namespace {

// An archive together with the skeletons read from it, so later URLs into the same file do not
// read it again.
struct OpenedArchive {
  std::shared_ptr<eng::Archive> archive;
  std::vector<std::shared_ptr<Rig>> skeletons;
};

struct LoaderState {
  std::map<std::string, std::shared_ptr<Rig>> named;
  SkeletonLoader::Resolver resolver;
  std::map<std::string, OpenedArchive> archives;  // by path under the built-in assets
  bool resetHook = false;
};

LoaderState& State() {
  static LoaderState s;
  return s;
}

// The state goes back to a fresh process's with the engine's shutdown.
LoaderState& ChangedState() {
  auto& st = State();
  // Before the engine has started no hook is added and the flag stays false, so a later change
  // tries again. The flag keeps one run from adding the hook twice.
  if (!st.resetHook && eng::Engine::started()) {
    st.resetHook = true;
    eng::Engine::AddResetHook([] { SkeletonLoader::Reset(); });
  }
  return st;
}

// "PATH.qvx[#NAME]" under the built-in assets: the skeleton, or none with `why`.
std::shared_ptr<Rig> FromArchiveFile(const std::string& url, std::string* why) {
  namespace fs = std::filesystem;
  const size_t hash = url.find('#');
  // "a.qvx#hero" splits into the path "a.qvx" and the name "hero". Without a "#" the whole URL is
  // the path and the name is empty.
  const std::string path = url.substr(0, hash), name = hash == std::string::npos ? "" : url.substr(hash + 1);
  const fs::path rel(path);
  if (path.size() < 5 || path.compare(path.size() - 4, 4, ".qvx") != 0) {
    *why = "names no skeleton (added by name, or an archive \"PATH.qvx[#NAME]\")";
    return nullptr;
  }
  if (rel.is_absolute() || path.find("..") != std::string::npos || path.find('\\') != std::string::npos) {
    *why = "is refused: the path must stay inside the built-in assets";
    return nullptr;
  }
  // This makes an entry even for a path not yet opened; the reference stays valid while the map
  // grows.
  auto& opened = ChangedState().archives[path];
  // An archive unloaded elsewhere is opened again, as its skeletons can no longer be used.
  if (!opened.archive || opened.archive->unloaded()) {
    const std::string base = eng::Engine::started() ? eng::Engine::options().assetsPath : std::string(".");
    opened.archive = eng::Archive::LoadFromFile((fs::path(base) / rel).string());
    opened.skeletons = opened.archive ? Rig::LoadAll(*opened.archive) : std::vector<std::shared_ptr<Rig>>{};
  }
  if (!opened.archive) {
    // The empty entry is removed, and the reference to it must not be used after this.
    State().archives.erase(path);
    *why = "names no readable archive";
    return nullptr;
  }
  for (auto& data : opened.skeletons) {
    // The name may be the asset's full name or its stem, so "hero" also fits "models/hero.json".
    // The first fitting skeleton in archive order is taken.
    if (!name.empty() && data->name() != name && fs::path(data->name()).stem() != name) continue;
    return data;
  }
  *why = name.empty() ? "holds no skeleton that reads" : "holds no skeleton \"" + name + "\"";
  return nullptr;
}

}  // namespace

SkeletonLoader::SkeletonLoader() = default;
SkeletonLoader::~SkeletonLoader() = default;

void SkeletonLoader::CreateDisplayObject() {
  // Two levels: the root carries the frame callback and the error sign, while fit and alignment
  // are set on the content inside it. The sign is therefore not scaled with the skeleton.
  auto root = std::make_shared<gui::Container>();
  _content = std::make_shared<SkeletonDisplay>();
  root->AddChild(_content);
  // Weak: the display object may outlive this object in someone's hands.
  std::weak_ptr<Object> self = weak_from_this();
  root->onUpdate = [self] {
    auto obj = self.lock();
    auto* loader = static_cast<SkeletonLoader*>(obj.get());
    if (loader && !loader->isDisposed() && loader->playing) loader->Advance(eng::Time::frameDelta());
  };
  set_displayObject(root);
}

void SkeletonLoader::set_url(const std::string& url) {
  // Setting the same URL again does nothing, so a failed lookup is not retried that way; the URL
  // has to change in between.
  if (url == _url) return;
  _url = url;
  ClearContent();
  Lookup();
}

void SkeletonLoader::Lookup() {
  // Counted up even for an empty URL, so that clearing the URL also outdates an answer still
  // awaited.
  const uint64_t lookup = ++_lookup;
  if (_url.empty()) return;
  auto& st = State();
  if (auto it = st.named.find(_url); it != st.named.end()) {
    Show(it->second);
    return;
  }
  if (st.resolver) {
    std::weak_ptr<Object> self = weak_from_this();
    // The resolver may answer inside this call or on a later frame; only the answer for the
    // URL still asked for counts, and only once.
    auto answered = std::make_shared<bool>(false);
    // A copy: the resolver may be replaced while it runs.
    auto resolver = st.resolver;
    if (resolver(_url, [self, lookup, answered](std::shared_ptr<Rig> data, const std::string& why) {
          // The lock keeps the loader alive until Show or Fail has returned.
          auto obj = self.lock();
          auto* loader = static_cast<SkeletonLoader*>(obj.get());
          if (*answered || !loader || loader->isDisposed() || loader->_lookup != lookup) return;
          *answered = true;
          if (data) loader->Show(std::move(data));
          else loader->Fail(why.empty() ? "the resolver found nothing" : why);
        }))
      return;
    if (lookup != _lookup) return;  // the resolver changed the URL itself
  }
  std::string why;
  if (auto data = FromArchiveFile(_url, &why)) Show(std::move(data));
  else Fail(why);
}

void SkeletonLoader::Show(std::shared_ptr<Rig> data) {
  if (!data) {
    Fail("no skeleton data");
    return;
  }
  // Also takes away an earlier error and its sign.
  ClearContent();
  _data = std::move(data);
  _skeleton = std::make_unique<Skeleton>(_data);
  _state = std::make_shared<Mixer>(_data);
  // Measured before an animation is applied, so the layout does not shift with the frames of the
  // animation.
  _box = _skeleton->Bounds();
  SetSourceSize(_box[2], _box[3]);
  // The animation, loop and colour may have been set before the data came; they take effect here.
  if (!_animationName.empty()) _state->SetAnimation(0, _animationName, _loop);
  set_color(_color);
  Refresh();
  UpdateLayout();
}

void SkeletonLoader::Fail(const std::string& why) {
  _failed = true;
  // The reason continues the sentence, as in: the URL "a.qvx" names no readable archive.
  _error = "the URL \"" + _url + "\" " + why;
  eng::Log::Error("SkeletonLoader: " + _error);
  if (!showErrorSign || gui::Settings::loaderErrorSign.empty() || _errorSign) return;
  _errorSign = gui::Package::CreateObjectFromURL(gui::Settings::loaderErrorSign);
  if (!_errorSign) return;
  _errorSign->SetSize(_rawWidth, _rawHeight);
  static_cast<gui::Container*>(_displayObject.get())->AddChild(_errorSign->displayObject());
}

void SkeletonLoader::ClearContent() {
  _failed = false;
  _error.clear();
  if (_errorSign) {
    _errorSign->Dispose();
    _errorSign.reset();
  }
  // The mixer may have other holders, through state() or a running Advance, so its tracks are
  // emptied before this reference goes.
  if (_state) _state->ClearTracks();
  _state.reset();
  _skeleton.reset();
  _data.reset();
  _box = {};
  if (_content) {
    _content->SetMesh({});
    _content->ForgetTextures();
  }
}

void SkeletonLoader::set_animationName(const std::string& name) {
  // Stored even without a mixer; Show plays it once data arrives.
  _animationName = name;
  if (!_state) return;
  if (name.empty()) {
    _state->ClearTrack(0);
    // Puts back the bones and slots that the animation had changed before the mesh is rebuilt.
    if (_skeleton) _skeleton->SetToSetupPose();
  } else {
    _state->SetAnimation(0, name, _loop);
  }
  Refresh();
}

void SkeletonLoader::set_loop(bool loop) {
  _loop = loop;
  // Changes the running entry in place, so the animation keeps its position instead of starting
  // over.
  if (auto entry = _state ? _state->GetCurrent(0) : nullptr) entry->loop = loop;
}

void SkeletonLoader::set_timeScale(float scale) {
  // Zero is accepted and holds the animation still. A refused value leaves the old scale in force.
  if (!std::isfinite(scale) || scale < 0) {
    eng::Log::Error("SkeletonLoader: the time scale must be a finite number, 0 or more");
    return;
  }
  _timeScale = scale;
}

void SkeletonLoader::set_color(gui::Color c) {
  _color = c;
  if (_skeleton) {
    _skeleton->color = {c.r, c.g, c.b, c.a};
    Refresh();
  }
}

void SkeletonLoader::set_fill(gui::LoaderFit f) {
  _fill = f;
  UpdateLayout();
}

void SkeletonLoader::set_align(gui::HAlign a) {
  _align = a;
  UpdateLayout();
}

void SkeletonLoader::set_verticalAlign(gui::VAlign a) {
  _valign = a;
  UpdateLayout();
}

void SkeletonLoader::set_autoSize(bool v) {
  _autoSize = v;
  UpdateLayout();
}

void SkeletonLoader::Advance(float dt) {
  if (!_state) return;
  // Held here: a callback run by Update may give this loader another URL.
  auto state = _state;
  // A frame of 0.02 s at time scale 0.5 moves the animation on by 0.01 s. Refresh then reads the
  // members anew, so it shows whatever skeleton a callback has put there.
  state->Update(dt * _timeScale);
  Refresh();
}

void SkeletonLoader::Refresh() {
  if (_state && _skeleton) _state->Apply(*_skeleton);
  // Without a skeleton an empty mesh is set, which removes the old quads.
  if (_content) _content->SetMesh(_skeleton ? _skeleton->BuildMesh() : std::vector<MeshBatch>{});
}

void SkeletonLoader::UpdateLayout() {
  if (!_skeleton || !_content) return;
  const float sw = _box[2], sh = _box[3];
  // An empty box has nothing to place and would make the divisions below divide by zero.
  if (sw <= 0 || sh <= 0) return;
  // The comparison ends the recursion: once the loader has the box's size, the second pass goes on
  // to the placing.
  if (_autoSize && (_rawWidth != sw || _rawHeight != sh)) {
    SetSize(sw, sh);  // comes back here through HandleSizeChanged
    return;
  }
  float w = _rawWidth, h = _rawHeight, sx = 1, sy = 1;
  if (_fill != gui::LoaderFit::None) {
    sx = w / sw;
    sy = h / sh;
    // A 100 by 50 box in a 200 by 200 loader starts with sx 2 and sy 4. Scale and FitWidth give 2
    // for both, Cover and FitHeight give 4, and the default stretches with 2 and 4.
    switch (_fill) {
      case gui::LoaderFit::Scale: sx = sy = std::min(sx, sy); break;
      case gui::LoaderFit::FitHeight: sx = sy; break;
      case gui::LoaderFit::FitWidth: sy = sx; break;
      case gui::LoaderFit::Cover: sx = sy = std::max(sx, sy); break;
      default: break;
    }
  }
  const float cw = sw * sx, ch = sh * sy;
  float x = 0, y = 0;
  // The offset may be negative: content 400 wide centred in a loader 200 wide starts at -100 and
  // overhangs equally on both sides.
  if (_align == gui::HAlign::Center) x = (w - cw) / 2;
  else if (_align == gui::HAlign::Right) x = w - cw;
  if (_valign == gui::VAlign::Middle) y = (h - ch) / 2;
  else if (_valign == gui::VAlign::Bottom) y = h - ch;
  // The setup pose's box goes to (x, y) in the loader: the skeleton's origin lies inside it.
  _content->SetScale(sx, sy);
  // With a box starting at (-50, -10), scale 2 and target (0, 50), the content goes to (100, 70),
  // which brings the box's corner to (0, 50).
  _content->SetPosition(x - _box[0] * sx, y - _box[1] * sy);
}

void SkeletonLoader::HandleSizeChanged() {
  Object::HandleSizeChanged();
  UpdateLayout();
  if (_errorSign) _errorSign->SetSize(_rawWidth, _rawHeight);
}

// Section 1, as the image loader's: url, fill, align, vertical align, auto-size, tint; then
// the animation's name and u8 loop.
void SkeletonLoader::Setup_BeforeAdd(gui::ByteBuffer& buffer, size_t beginPos) {
  Object::Setup_BeforeAdd(buffer, beginPos);
  if (!buffer.Seek(beginPos, 1)) return;
  std::string url = buffer.ReadString();
  // The remainder keeps an out-of-range byte within the values expected: a fill of 7 becomes 1.
  auto fill = static_cast<gui::LoaderFit>(buffer.ReadByte() % 6);
  auto align = static_cast<gui::HAlign>(buffer.ReadByte() % 3);
  auto valign = static_cast<gui::VAlign>(buffer.ReadByte() % 3);
  bool autoSize = buffer.ReadBool();
  gui::Color c = buffer.ReadColor();
  std::string animation = buffer.ReadString();
  bool loop = buffer.ReadBool();
  // Everything is read into locals first, so a buffer that ends early leaves these settings as
  // they were.
  if (!buffer.ok()) return;
  _fill = fill;
  _align = align;
  _valign = valign;
  _autoSize = autoSize;
  _color = c;
  _animationName = animation;
  _loop = loop;
  // Comes last because the lookup may show a skeleton at once, using the settings stored above.
  if (!url.empty()) set_url(url);
}

void SkeletonLoader::Dispose() {
  if (isDisposed()) return;
  ++_lookup;  // answers still on their way are dropped
  ClearContent();
  // The display object can outlive the loader, so its callback is removed.
  if (auto* root = static_cast<gui::Container*>(_displayObject.get())) root->onUpdate = nullptr;
  Object::Dispose();
}

void SkeletonLoader::AddSkeleton(const std::string& name, std::shared_ptr<Rig> data) {
  // Only later lookups see the change; a loader already showing the old data keeps it.
  if (data) ChangedState().named[name] = std::move(data);
  else State().named.erase(name);
}

void SkeletonLoader::RemoveSkeleton(const std::string& name) { State().named.erase(name); }

void SkeletonLoader::set_resolver(Resolver resolver) { ChangedState().resolver = std::move(resolver); }

void SkeletonLoader::UseForPackages() {
  gui::ObjectFactory::SetObjectCreator(gui::ObjectKind::ModelLoader,
                                       [] { return gui::New<SkeletonLoader>(); });
}

void SkeletonLoader::Reset() {
  auto& st = State();
  st.named.clear();
  st.resolver = nullptr;
  // Unloading with the objects destroys the skeletons made from the archive, so a loader still
  // showing one has nothing left to draw.
  for (auto& [path, opened] : st.archives)
    if (opened.archive && !opened.archive->unloaded()) opened.archive->Unload(true);
  st.archives.clear();
  // Lets the next change add the hook again for a new engine run.
  st.resetHook = false;
}

}  // namespace skel
