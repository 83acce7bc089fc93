/*
 * Shows an image through the load manager when BgPackage finds an atlas sprite for its package
 * item, and through the toolkit otherwise. Construction keeps the sprite and its URL, hooks the
 * stage events and requests the file; the completion then picks a texture, stores it in the
 * package item and shows it. The stage events add and drop the reference held under _uid.
 */
#include "ui/components/z_image.h"

#include "resources/asset_holders.h"
#include "resources/load_manager.h"
#include "ui/components/bg_package.h"

namespace Zarvo {

ZImage::ZImage() {
  set_touchable(false);
  _uid = id();
}

std::shared_ptr<gui::PackageItem> ZImage::Item() const {
  std::shared_ptr<gui::PackageItem> item = packageItem();
  return item ? item->getBranch() : nullptr;
}

void ZImage::Request() {
  LoadManager::Inst().LoadImage(*_bgUrl, BgPackage::WeakHandler(this, &ZImage::LoadComplete, _uid),
                                LoadManager::ClearTime);
}

void ZImage::ConstructFromResource() {
  if (auto sprite = BgPackage::SpriteOf(Item())) {
    _sprite = *sprite;
    _bgUrl = BgPackage::ImageUrl(*sprite);
    // For the image's whole life: a released image is requested again when shown.
    AddEventListener(gui::Events::AddedToStage, [this](gui::EventContext*) { OnShow(); },
                     gui::ListenerKey::Of(this, &ZImage::OnShow));
    AddEventListener(gui::Events::RemovedFromStage, [this](gui::EventContext*) { OnHide(); },
                     gui::ListenerKey::Of(this, &ZImage::OnHide));
    Request();
    return;
  }
  gui::Image::ConstructFromResource();
}

void ZImage::LoadComplete(const std::string& bgUrl, const Payload& data) {
  std::shared_ptr<ImageAsset> holder = BgPackage::HolderOf(data);
  // A result without a texture, or for a URL other than the current one, leaves the image as it
  // was.
  if (!holder || !_bgUrl || bgUrl != *_bgUrl || !holder->NTex()) return;
  // Read before the texture goes in, so that SetSize below can restore it. Both must be positive:
  // 120 × 0 is not restored.
  const float w = rawWidth(), h = rawHeight();
  std::shared_ptr<gui::PackageItem> item = Item();
  std::shared_ptr<gui::Texture> chosen =
      BgPackage::ChooseTexture(*holder, _sprite, item ? item->texture : nullptr);
  if (item) item->texture = chosen;
  if (texture()) {
    set_texture(chosen);
  } else {
    // The toolkit's construction finds the item's texture now.
    gui::Image::ConstructFromResource();
  }
  if (w > 0 && h > 0) SetSize(w, h);
}

void ZImage::OnShow() {
  if (!_bgUrl) return;
  LoadManager& manager = LoadManager::Inst();
  if (manager.HasCleared(*_bgUrl)) {
    Request();
  } else if (!texture() || texture()->disposed()) {
    // Another image of the same item may have loaded the texture already, so it is taken from the
    // item without a request.
    if (auto item = Item()) set_texture(item->texture);
  }
  manager.AddRef(*_bgUrl, _uid);
}

void ZImage::OnHide() {
  if (_bgUrl) LoadManager::Inst().RemoveRef(*_bgUrl, _uid);
}

void ZImage::Dispose() {
  // A disposed image holds no reference, whether or not the stage told it it left.
  OnHide();
  gui::Image::Dispose();
}

}  // namespace Zarvo
