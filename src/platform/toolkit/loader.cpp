/*
 * Shows one piece of content, a texture on the _content sprite or a child component, fitted into
 * the loader's box. A changed URL goes through ClearContent and then LoadContent, which picks the
 * package path or LoadExternal. A successful load records the source size and runs UpdateLayout,
 * while failures end in SetErrorState. CreateDisplayObject has to run first, since loading and
 * layout use _content and the root container without checking them.
 */
#include "platform/toolkit/loader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/toolkit/component.h"
#include "platform/toolkit/object_factory.h"
#include "platform/toolkit/package.h"
#include "platform/toolkit/settings.h"

namespace gui {

Loader::Loader() = default;
Loader::~Loader() = default;

void Loader::CreateDisplayObject() {
  auto root = std::make_shared<Container>();
  _content = std::make_shared<Sprite>();
  root->AddChild(_content);
  set_displayObject(root);
}

void Loader::set_url(const std::string& url) {
  // Setting the same URL again does nothing, so a failed load is not retried this way; going
  // through an empty URL first lets the same address load again.
  if (url == _url) return;
  ClearContent();
  _url = url;
  LoadContent();
}

void Loader::set_fill(LoaderFit f) {
  _fill = f;
  UpdateLayout();
}
void Loader::set_align(HAlign a) {
  _align = a;
  UpdateLayout();
}
void Loader::set_verticalAlign(VAlign a) {
  _valign = a;
  UpdateLayout();
}
void Loader::set_autoSize(bool v) {
  _autoSize = v;
  UpdateLayout();
}

std::shared_ptr<Texture> Loader::texture() const { return _content->texture(); }

void Loader::set_texture(std::shared_ptr<Texture> texture) {
  _content->set_texture(std::move(texture));
  // A null texture leaves the old source size in place, and UpdateLayout then stops early unless a
  // component is shown.
  if (auto t = _content->texture()) SetSourceSize(t->originalSize().x, t->originalSize().y);
  UpdateLayout();
}

Color Loader::color() const { return _content->color(); }
void Loader::set_color(Color c) { _content->set_color(c); }

void Loader::LoadContent() {
  if (_url.empty()) return;
  if (_url.rfind(Package::URL_PREFIX, 0) == 0) LoadFromPackage(_url);
  else LoadExternal();
}

void Loader::LoadFromPackage(const std::string& url) {
  auto item = Package::GetItemByURL(url);
  if (item) item = item->getBranch();
  if (!item) {
    SetErrorState();
    return;
  }
  if (item->type == PackageItemKind::Image) {
    if (!item->Load()) {
      SetErrorState();
      return;
    }
    _content->scale9Grid = item->scale9Grid;
    _content->tiled = item->tiled;
    _content->set_texture(item->texture);
    SetSourceSize(static_cast<float>(item->width), static_cast<float>(item->height));
    UpdateLayout();
  } else if (item->type == PackageItemKind::Component) {
    auto obj = ObjectFactory::NewObject(item);
    _component = std::dynamic_pointer_cast<Component>(obj);
    if (!_component) {
      SetErrorState();
      return;
    }
    _component->ConstructFromResource();
    SetSourceSize(_component->sourceWidth(), _component->sourceHeight());
    static_cast<Container*>(_displayObject.get())->AddChild(_component->displayObject());
    UpdateLayout();
  } else {
    SetErrorState();
  }
}

void Loader::LoadExternal() {
  namespace fs = std::filesystem;
  fs::path p(_url);
  // Until the engine has started, a relative path stays as it is and resolves against the
  // process's working directory.
  if (p.is_relative() && eng::Engine::started()) p = fs::path(eng::Engine::options().assetsPath) / p;
  // Only a regular file of a bounded size is read: a url naming a folder (which a stream
  // "reads" by throwing) or a device is a failed load, not an exception out of the set-up.
  constexpr uintmax_t kMaxFileBytes = 64u << 20;
  std::error_code ec;
  const uintmax_t size = fs::is_regular_file(p, ec) ? fs::file_size(p, ec) : 0;
  std::ifstream in;
  if (!ec && size > 0 && size <= kMaxFileBytes) in.open(p, std::ios::binary);
  if (!in) {
    OnExternalLoadFailed();
    return;
  }
  std::vector<uint8_t> bytes(size);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
  // After a short read just the bytes that arrived are kept, so the decoder does not see the zero
  // padding behind them.
  bytes.resize(size_t(in.gcount()));
  auto bmp = Bitmap::Decode(bytes.data(), bytes.size());
  if (!bmp) {
    OnExternalLoadFailed();
    return;
  }
  OnExternalLoadSuccess(std::make_shared<Texture>(bmp));
}

void Loader::FreeExternal(std::shared_ptr<Texture> texture) {
  // The default loader owns what it decoded itself.
  if (texture) texture->Dispose();
}

void Loader::OnExternalLoadSuccess(std::shared_ptr<Texture> texture) {
  ClearErrorState();
  _externalContent = true;
  _content->set_texture(texture);
  if (texture) SetSourceSize(texture->originalSize().x, texture->originalSize().y);
  // ClearContent leaves the grid and tiling of an earlier package image on the sprite, so they are
  // reset here.
  _content->scale9Grid.reset();
  _content->tiled = false;
  UpdateLayout();
}

void Loader::OnExternalLoadFailed() { SetErrorState(); }

void Loader::SetErrorState() {
  // _errorSign doubles as the flag that a sign is already up, so repeated failures add only one.
  if (!showErrorSign || Settings::loaderErrorSign.empty() || _errorSign) return;
  _errorSign = Package::CreateObjectFromURL(Settings::loaderErrorSign);
  if (!_errorSign) return;
  _errorSign->SetSize(_rawWidth, _rawHeight);
  static_cast<Container*>(_displayObject.get())->AddChild(_errorSign->displayObject());
}

void Loader::ClearErrorState() {
  if (!_errorSign) return;
  _errorSign->Dispose();
  _errorSign.reset();
}

void Loader::ClearContent() {
  ClearErrorState();
  if (auto t = _content->texture()) {
    // The texture leaves the sprite before FreeExternal can dispose it; a package texture is only
    // detached.
    _content->set_texture(nullptr);
    if (_externalContent) FreeExternal(t);
  }
  _externalContent = false;
  if (_component) {
    _component->Dispose();
    _component.reset();
  }
}

void Loader::UpdateLayout() {
  // SetSize below can come back here through HandleSizeChanged; the flag makes that inner call
  // return at once. Each exit further down has to clear it, or later layouts would be skipped.
  if (_updatingLayout) return;
  _updatingLayout = true;
  float sw = _sourceWidth, sh = _sourceHeight;
  bool hasContent = _content->texture() || _component;
  if (!hasContent) {
    _updatingLayout = false;
    return;
  }
  if (_autoSize && sw > 0 && sh > 0) SetSize(sw, sh);
  float w = _rawWidth, h = _rawHeight, cw = sw, ch = sh;
  // A 100x50 source in a 200x200 box gives sx = 2 and sy = 4: Scale takes 2 for 200x100, Cover
  // takes 4 for 400x200, and the default case keeps both for a stretched 200x200.
  if (_fill != LoaderFit::None && sw > 0 && sh > 0) {
    float sx = w / sw, sy = h / sh;
    switch (_fill) {
      case LoaderFit::Scale: sx = sy = std::min(sx, sy); break;
      case LoaderFit::FitHeight: sx = sy; break;
      case LoaderFit::FitWidth: sy = sx; break;
      case LoaderFit::Cover: sx = sy = std::max(sx, sy); break;
      default: break;
    }
    cw = sw * sx;
    ch = sh * sy;
  }
  float x = 0, y = 0;
  // Offsets can be negative: a content width of 400 centred in 200 gives x = -100, an equal
  // overhang on both sides.
  if (_align == HAlign::Center) x = (w - cw) / 2;
  else if (_align == HAlign::Right) x = w - cw;
  if (_valign == VAlign::Middle) y = (h - ch) / 2;
  else if (_valign == VAlign::Bottom) y = h - ch;
  if (_component) {
    _component->SetPosition(x, y);
    // A component is scaled from its source size rather than resized; a zero source side falls
    // back to scale 1 instead of dividing by zero.
    _component->SetScale(sw > 0 ? cw / sw : 1, sh > 0 ? ch / sh : 1);
  } else {
    _content->SetPosition(x, y);
    _content->SetSize(cw, ch);
  }
  _updatingLayout = false;
}

void Loader::HandleSizeChanged() {
  Object::HandleSizeChanged();
  UpdateLayout();
  if (_errorSign) _errorSign->SetSize(_rawWidth, _rawHeight);
}

// Section 1: url, fill, align, vertical align, auto-size, tint.
void Loader::Setup_BeforeAdd(ByteBuffer& buffer, size_t beginPos) {
  Object::Setup_BeforeAdd(buffer, beginPos);
  if (!buffer.Seek(beginPos, 1)) return;
  std::string url = buffer.ReadString();
  // The modulo folds large bytes down, so 7 becomes 1. Values go to locals first, so a failed read
  // leaves the loader's own fields untouched.
  auto fill = static_cast<LoaderFit>(buffer.ReadByte() % 6);
  auto align = static_cast<HAlign>(buffer.ReadByte() % 3);
  auto valign = static_cast<VAlign>(buffer.ReadByte() % 3);
  bool autoSize = buffer.ReadBool();
  Color c = buffer.ReadColor();
  if (!buffer.ok()) return;
  _fill = fill;
  _align = align;
  _valign = valign;
  _autoSize = autoSize;
  _content->set_color(c);
  // Comes last so that the load lays out with the fill, alignment and auto-size just read.
  if (!url.empty()) set_url(url);
}

void Loader::Dispose() {
  if (_disposed) return;
  ClearContent();
  Object::Dispose();
}

}  // namespace gui
