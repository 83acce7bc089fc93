#include "platform/toolkit/gloader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/toolkit/gcomponent.h"
#include "platform/toolkit/object_factory.h"
#include "platform/toolkit/package.h"
#include "platform/toolkit/ui_config.h"

namespace gui {

GLoader::GLoader() = default;
GLoader::~GLoader() = default;

void GLoader::CreateDisplayObject() {
  auto root = std::make_shared<Container>();
  _content = std::make_shared<Image>();
  root->AddChild(_content);
  set_displayObject(root);
}

void GLoader::set_url(const std::string& url) {
  if (url == _url) return;
  ClearContent();
  _url = url;
  LoadContent();
}

void GLoader::set_fill(FillType f) {
  _fill = f;
  UpdateLayout();
}
void GLoader::set_align(AlignType a) {
  _align = a;
  UpdateLayout();
}
void GLoader::set_verticalAlign(VertAlignType a) {
  _valign = a;
  UpdateLayout();
}
void GLoader::set_autoSize(bool v) {
  _autoSize = v;
  UpdateLayout();
}

std::shared_ptr<NTexture> GLoader::texture() const { return _content->texture(); }

void GLoader::set_texture(std::shared_ptr<NTexture> texture) {
  _content->set_texture(std::move(texture));
  if (auto t = _content->texture()) SetSourceSize(t->originalSize().x, t->originalSize().y);
  UpdateLayout();
}

Color GLoader::color() const { return _content->color(); }
void GLoader::set_color(Color c) { _content->set_color(c); }

void GLoader::LoadContent() {
  if (_url.empty()) return;
  if (_url.rfind(UIPackage::URL_PREFIX, 0) == 0) LoadFromPackage(_url);
  else LoadExternal();
}

void GLoader::LoadFromPackage(const std::string& url) {
  auto item = UIPackage::GetItemByURL(url);
  if (item) item = item->getBranch();
  if (!item) {
    SetErrorState();
    return;
  }
  if (item->type == PackageItemType::Image) {
    if (!item->Load()) {
      SetErrorState();
      return;
    }
    _content->scale9Grid = item->scale9Grid;
    _content->tiled = item->tiled;
    _content->set_texture(item->texture);
    SetSourceSize(static_cast<float>(item->width), static_cast<float>(item->height));
    UpdateLayout();
  } else if (item->type == PackageItemType::Component) {
    auto obj = UIObjectFactory::NewObject(item);
    _component = std::dynamic_pointer_cast<GComponent>(obj);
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

void GLoader::LoadExternal() {
  namespace fs = std::filesystem;
  fs::path p(_url);
  if (p.is_relative() && eng::Engine::started()) p = fs::path(eng::Engine::options().assetsPath) / p;
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    OnExternalLoadFailed();
    return;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto bmp = Bitmap::Decode(bytes.data(), bytes.size());
  if (!bmp) {
    OnExternalLoadFailed();
    return;
  }
  OnExternalLoadSuccess(std::make_shared<NTexture>(bmp));
}

void GLoader::FreeExternal(std::shared_ptr<NTexture> texture) {
  // The default loader owns what it decoded itself.
  if (texture) texture->Dispose();
}

void GLoader::OnExternalLoadSuccess(std::shared_ptr<NTexture> texture) {
  ClearErrorState();
  _externalContent = true;
  _content->set_texture(texture);
  if (texture) SetSourceSize(texture->originalSize().x, texture->originalSize().y);
  _content->scale9Grid.reset();
  _content->tiled = false;
  UpdateLayout();
}

void GLoader::OnExternalLoadFailed() { SetErrorState(); }

void GLoader::SetErrorState() {
  if (!showErrorSign || UIConfig::loaderErrorSign.empty() || _errorSign) return;
  _errorSign = UIPackage::CreateObjectFromURL(UIConfig::loaderErrorSign);
  if (!_errorSign) return;
  _errorSign->SetSize(_rawWidth, _rawHeight);
  static_cast<Container*>(_displayObject.get())->AddChild(_errorSign->displayObject());
}

void GLoader::ClearErrorState() {
  if (!_errorSign) return;
  _errorSign->Dispose();
  _errorSign.reset();
}

void GLoader::ClearContent() {
  ClearErrorState();
  if (auto t = _content->texture()) {
    _content->set_texture(nullptr);
    if (_externalContent) FreeExternal(t);
  }
  _externalContent = false;
  if (_component) {
    _component->Dispose();
    _component.reset();
  }
}

void GLoader::UpdateLayout() {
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
  if (_fill != FillType::None && sw > 0 && sh > 0) {
    float sx = w / sw, sy = h / sh;
    switch (_fill) {
      case FillType::Scale: sx = sy = std::min(sx, sy); break;
      case FillType::ScaleMatchHeight: sx = sy; break;
      case FillType::ScaleMatchWidth: sy = sx; break;
      case FillType::ScaleNoBorder: sx = sy = std::max(sx, sy); break;
      default: break;
    }
    cw = sw * sx;
    ch = sh * sy;
  }
  float x = 0, y = 0;
  if (_align == AlignType::Center) x = (w - cw) / 2;
  else if (_align == AlignType::Right) x = w - cw;
  if (_valign == VertAlignType::Middle) y = (h - ch) / 2;
  else if (_valign == VertAlignType::Bottom) y = h - ch;
  if (_component) {
    _component->SetPosition(x, y);
    _component->SetScale(sw > 0 ? cw / sw : 1, sh > 0 ? ch / sh : 1);
  } else {
    _content->SetPosition(x, y);
    _content->SetSize(cw, ch);
  }
  _updatingLayout = false;
}

void GLoader::HandleSizeChanged() {
  GObject::HandleSizeChanged();
  UpdateLayout();
  if (_errorSign) _errorSign->SetSize(_rawWidth, _rawHeight);
}

// Section 1: url, fill, align, vertical align, auto-size, tint.
void GLoader::Setup_BeforeAdd(ByteBuffer& buffer, size_t beginPos) {
  GObject::Setup_BeforeAdd(buffer, beginPos);
  if (!buffer.Seek(beginPos, 1)) return;
  std::string url = buffer.ReadString();
  auto fill = static_cast<FillType>(buffer.ReadByte() % 6);
  auto align = static_cast<AlignType>(buffer.ReadByte() % 3);
  auto valign = static_cast<VertAlignType>(buffer.ReadByte() % 3);
  bool autoSize = buffer.ReadBool();
  Color c = buffer.ReadColor();
  if (!buffer.ok()) return;
  _fill = fill;
  _align = align;
  _valign = valign;
  _autoSize = autoSize;
  _content->set_color(c);
  if (!url.empty()) set_url(url);
}

void GLoader::Dispose() {
  if (_disposed) return;
  ClearContent();
  GObject::Dispose();
}

}  // namespace gui
