// ZImage: the host's image, the class the toolkit makes for every image. An item of the
// background package is not built from its package: its atlas file is loaded through the load
// manager and referenced (key: the image's id) while the image is on the stage.
// Main thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/toolkit/component.h"
#include "platform/toolkit/package.h"
#include "resources/payload.h"

namespace Zarvo {

class ZImage : public gui::Image {
 public:
  static constexpr const char* FullName = "Zarvo.ZImage";

  ZImage();

  // A "bg" item with an atlas sprite requests its atlas file and listens to the stage; any
  // other item is built by the toolkit.
  void ConstructFromResource() override;
  // The load manager's completion for `bgUrl`: the chosen texture becomes the package item's
  // (shared by every image of the item) and the image's, keeping a size already given.
  void LoadComplete(const std::string& bgUrl, const Payload& data);
  void OnShow();
  void OnHide();
  void Dispose() override;

  std::optional<gui::AtlasSprite> _sprite;
  std::string _uid;
  std::optional<std::string> _bgUrl;

 private:
  std::shared_ptr<gui::PackageItem> Item() const;
  void Request();
};

}  // namespace Zarvo
