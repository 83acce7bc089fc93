// ZPopMenu: the toolkit's popup menu, built from its default menu resource, whose content pane
// no longer follows its list's height (the list still follows the pane's width).
// Main thread only.
#pragma once

#include <string>

#include "platform/toolkit/widgets.h"

namespace Zarvo {

class ZPopMenu : public gui::PopupMenu {
 public:
  static constexpr const char* FullName = "Zarvo.ZPopMenu";
  ZPopMenu();
};

}  // namespace Zarvo
