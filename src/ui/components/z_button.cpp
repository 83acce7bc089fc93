/*
 * Passes one icon URL on to the button's own loader and to up to two extra ones, which are
 * collected during construction.
 */
#include "ui/components/z_button.h"

namespace Zarvo {

std::string ZButton::icon() const { return gui::Button::icon(); }

void ZButton::set_icon(const std::string& url) {
  gui::Button::set_icon(url);
  if (!_iconList) return;
  // Lock fails for a loader that has been destroyed, so its entry stays in the list but does
  // nothing.
  for (auto& weak : *_iconList)
    if (auto loader = weak.lock()) loader->set_url(url);
}

void ZButton::ConstructFromResource() {
  gui::Button::ConstructFromResource();
  if (numChildren() == 0) return;
  int found = 0;
  for (const char* name : {"icon0", "icon1"}) {
    auto* loader = dynamic_cast<gui::Loader*>(GetChild(name));
    if (!loader) return;
    if (!_iconList) _iconList.emplace();
    _iconList->push_back(std::static_pointer_cast<gui::Loader>(loader->shared_from_this()));
    ++found;
  }
  if (found == 2 && !icon().empty()) set_icon(icon());
}

}  // namespace Zarvo
