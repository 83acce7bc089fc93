// ZButton: the host's button. Besides its own icon loader it drives the loaders "icon0" and
// "icon1" when the package gives it both. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/loader.h"
#include "platform/toolkit/widgets.h"

namespace Zarvo {

class ZButton : public gui::Button {
 public:
  static constexpr const char* FullName = "Zarvo.ZButton";

  std::string icon() const override;
  // The button's own icon loader, then every loader of _iconList, get the URL.
  void set_icon(const std::string& url) override;
  // Base construction; then "icon0" and "icon1", when they are loaders, join _iconList (the
  // search stops at the first missing one). With both found, a non-empty icon is written again
  // so all three loaders show it.
  void ConstructFromResource() override;

  // The extra icon loaders (children of this button), or none. Held weakly: a child removed
  // and dropped is skipped.
  std::optional<std::vector<std::weak_ptr<gui::Loader>>> _iconList;
};

}  // namespace Zarvo
