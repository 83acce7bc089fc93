#include "ui/components/z_loader.h"

#include <cmath>

#include "resources/asset_holders.h"
#include "resources/load_manager.h"
#include "ui/components/bg_package.h"
#include "ui/components/color_utils.h"

namespace Zarvo {

ZLoader::ZLoader() {
  // _yColor is "#ffffff" by its initialiser, before the base's own construction steps run.
  set_touchable(false);
  _uid = id();
}

void ZLoader::set_yColor(const std::optional<std::string>& value) {
  if (value && *value == _yColor) return;
  _yColor = value.value_or("#ffffff");
  set_color(ColorUtils::GetColor(value));
}

void ZLoader::LoadContent() {
  ClearContent2();
  std::shared_ptr<gui::PackageItem> item = gui::Package::GetItemByURL(_url);
  if (item) item = item->getBranch();
  if (auto sprite = BgPackage::SpriteOf(item)) {
    _sprite = *sprite;
    // The loader reports the image file as its URL from now on.
    _url = BgPackage::ImageUrl(*sprite);
    LoadExternal();
    return;
  }
  gui::Loader::LoadContent();
}

void ZLoader::ClearContent2() {
  _sprite.reset();
  if (_urlBak) FreeExternal(nullptr);
}

void ZLoader::Request(const std::string& url) {
  LoadManager::Inst().LoadImage(url, BgPackage::WeakHandler(this, &ZLoader::LoadComplete, _uid),
                                LoadManager::ClearTime);
}

void ZLoader::LoadExternal() {
  _urlBak = _url;
  if (content()) {
    content()->scale9Grid.reset();
    content()->tiled = false;
  }
  // The listeners go on before the request: an image already loaded completes inside it.
  AddEventListener(gui::Events::AddedToStage, [this](gui::EventContext*) { OnShow(); },
                   gui::ListenerKey::Of(this, &ZLoader::OnShow));
  AddEventListener(gui::Events::RemovedFromStage, [this](gui::EventContext*) { OnHide(); },
                   gui::ListenerKey::Of(this, &ZLoader::OnHide));
  Request(_url);
}

void ZLoader::LoadComplete(const std::string& bgUrl, const Payload& data) {
  std::shared_ptr<ImageAsset> holder = BgPackage::HolderOf(data);
  if (!holder || !_urlBak || bgUrl != *_urlBak) return;
  if (!holder->NTex()) {
    OnExternalLoadFailed();
    return;
  }
  if (onStage()) LoadManager::Inst().AddRef(bgUrl, _uid);
  OnExternalLoadSuccess2(BgPackage::ChooseTexture(*holder, _sprite));
  if (LoadAction) LoadAction(std::static_pointer_cast<ZLoader>(shared_from_this()));
}

void ZLoader::OnExternalLoadSuccess2(std::shared_ptr<gui::Texture> texture) {
  ClearErrorState();
  if (content()) content()->set_texture(texture);
  _externalContent = true;
  if (texture) {
    // The original size of the region: a trimmed atlas region keeps its designed size.
    SetSourceSize(std::trunc(texture->originalSize().x), std::trunc(texture->originalSize().y));
  }
  UpdateLayout();
}

void ZLoader::FreeExternal(std::shared_ptr<gui::Texture> /*texture*/) {
  // The texture belongs to the image holder, which the load manager releases.
  if (_urlBak) LoadManager::Inst().RemoveRef(*_urlBak, _uid);
  _sprite.reset();
  _urlBak.reset();
  StopListening();
}

void ZLoader::StopListening() {
  RemoveEventListener(gui::Events::AddedToStage, gui::ListenerKey::Of(this, &ZLoader::OnShow));
  RemoveEventListener(gui::Events::RemovedFromStage, gui::ListenerKey::Of(this, &ZLoader::OnHide));
}

void ZLoader::OnShow() {
  if (!_urlBak || _urlBak->empty()) return;
  LoadManager& manager = LoadManager::Inst();
  if (manager.HasCleared(*_urlBak)) {
    Request(*_urlBak);
  } else if (!texture() || texture()->disposed()) {
    if (auto holder = manager.GetData<std::shared_ptr<ImageAsset>>(*_urlBak)) {
      std::shared_ptr<gui::Texture> shown = holder->spriteTex ? holder->spriteTex : holder->NTex();
      if (_sprite) shown = BgPackage::ChooseTexture(*holder, _sprite);
      if (shown) OnExternalLoadSuccess(shown);
    }
  }
  manager.AddRef(*_urlBak, _uid);
}

void ZLoader::OnHide() {
  if (_urlBak) LoadManager::Inst().RemoveRef(*_urlBak, _uid);
}

void ZLoader::Dispose() {
  // A disposed loader holds no reference, even on an image that never arrived.
  ClearContent2();
  gui::Loader::Dispose();
}

}  // namespace Zarvo
