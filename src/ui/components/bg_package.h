// The background package "bg": its image items are not drawn from the package's own atlases.
// Each item's atlas file is a separate image, loaded through the load manager from
// "res/ui/bg/" + the atlas file name, shared by every object that shows it and released once
// nothing on the stage has shown it for LoadManager::ClearTime seconds. ZLoader and ZImage
// both work this way. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/toolkit/object.h"
#include "platform/toolkit/package.h"
#include "resources/asset_object.h"

namespace Zarvo {

class ImageAsset;

namespace BgPackage {

inline constexpr const char* Name = "bg";
inline constexpr const char* ImageRoot = "res/ui/bg/";

// The atlas sprite of `item` when it is an item of the package "bg" that has one.
std::optional<gui::AtlasSprite> SpriteOf(const std::shared_ptr<gui::PackageItem>& item);
// "res/ui/bg/" + the sprite's atlas file name.
std::string ImageUrl(const gui::AtlasSprite& sprite);

// The texture to show for a loaded image holder. Without a sprite, or for a sprite covering
// its whole atlas: the holder's whole-image texture. Otherwise a region texture over it (the
// sprite's region, rotated flag, original size and offset), kept in the holder's spriteTex
// for reuse.
// NOTE: the holder has one spriteTex, but one atlas file may hold several items. The stored
// region is reused only for the sprite it was cut for; another sprite of the same atlas gets
// a region texture of its own (not stored: a region holds no pixels of its own), unless
// `reuse` is one already cut over this holder's image for that sprite.
std::shared_ptr<gui::Texture> ChooseTexture(ImageAsset& holder,
                                             const std::optional<gui::AtlasSprite>& sprite,
                                             const std::shared_ptr<gui::Texture>& reuse = nullptr);

// The image holder in a load payload, or none.
std::shared_ptr<ImageAsset> HolderOf(const Payload& payload);

// A load handler that calls `method` on `object` while the object lives (a late completion
// for a disposed object is dropped). Handlers for one object and method compare equal, so a
// repeated request queues it once. The key is the object's unique id, never its address, which
// a later object may reuse.
template <class T>
ResHandler WeakHandler(T* object, void (T::*method)(const std::string&, const Payload&),
                       const std::string& uid) {
  std::weak_ptr<gui::Object> weak = object->weak_from_this();
  static const int tag = 0;
  return ResHandler(
      [weak, method](const std::string& url, const Payload& payload) {
        if (auto alive = weak.lock()) (static_cast<T*>(alive.get())->*method)(url, payload);
      },
      &tag, std::hash<std::string>{}(uid));
}

}  // namespace BgPackage
}  // namespace Zarvo
