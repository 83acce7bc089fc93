/*
 * Finds the image behind an item of the background package and the part of it to show. SpriteOf
 * gives the sprite, ImageUrl the path to load, HolderOf unpacks the finished load, and
 * ChooseTexture turns holder and sprite into a texture, cutting a new region only when no existing
 * one fits.
 */
#include "ui/components/bg_package.h"

#include "resources/asset_holders.h"

namespace Zarvo::BgPackage {

std::optional<gui::AtlasSprite> SpriteOf(const std::shared_ptr<gui::PackageItem>& item) {
  if (!item || !item->owner || item->owner->name() != Name) return std::nullopt;
  const gui::AtlasSprite* sprite = item->owner->GetSprite(item->id);
  if (!sprite || !sprite->atlas) return std::nullopt;
  return *sprite;
}

std::string ImageUrl(const gui::AtlasSprite& sprite) {
  return std::string(ImageRoot) + (sprite.atlas ? sprite.atlas->file : std::string());
}

std::shared_ptr<ImageAsset> HolderOf(const Payload& payload) {
  if (const auto* holder = payload.get<std::shared_ptr<ImageAsset>>()) return *holder;
  return nullptr;
}

namespace {

bool CutFor(const gui::Texture& region, const gui::AtlasSprite& sprite) {
  return region.region() == sprite.rect && region.rotated() == sprite.rotated &&
         region.originalSize() == sprite.originalSize && region.offset() == sprite.offset;
}

}  // namespace

std::shared_ptr<gui::Texture> ChooseTexture(ImageAsset& holder,
                                             const std::optional<gui::AtlasSprite>& sprite,
                                             const std::shared_ptr<gui::Texture>& reuse) {
  std::shared_ptr<gui::Texture> whole = holder.NTex();
  if (!whole) return nullptr;
  // For example, a 512 by 512 sprite on a 512 by 512 image gets the whole texture and no region.
  if (!sprite || (sprite->rect.width == static_cast<float>(whole->width()) &&
                  sprite->rect.height == static_cast<float>(whole->height())))
    return whole;
  if (holder.spriteTex && !holder.spriteTex->disposed() && CutFor(*holder.spriteTex, *sprite))
    return holder.spriteTex;
  // Regions of different images can have equal cut values, so the root must match as well.
  if (reuse && reuse != whole && !reuse->disposed() && reuse->root() == whole->root() &&
      CutFor(*reuse, *sprite))
    return reuse;
  auto region = std::make_shared<gui::Texture>(whole, sprite->rect, sprite->rotated,
                                                sprite->originalSize, sprite->offset);
  // The first region keeps the slot; replacing it would make two sprites of one atlas push each
  // other out in turn.
  if (!holder.spriteTex) holder.spriteTex = region;
  return region;
}

}  // namespace Zarvo::BgPackage
