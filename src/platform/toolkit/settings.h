// Settings: the toolkit's settings. Reset() restores the defaults.
#pragma once

#include <string>

namespace gui {

struct Settings {
  // Keep depth support for components drawn off-screen (painting mode).
  static inline bool depthSupportForPaintingMode = false;
  // The font of formats without a font name (a name registered with Fonts).
  static inline std::string defaultFont = "default";
  static inline std::string defaultFontPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  static inline int defaultFontFace = 0;
  // The resource a PopupMenu is built from (a component with a list named "list").
  static inline std::string popupMenu;
  // The error sign a loader shows when loading failed and showErrorSign is set.
  static inline std::string loaderErrorSign;
  // Pixels a mouse wheel step scrolls.
  static inline float defaultScrollStep = 25;
  // Seconds between two clicks that make a double click.
  static inline float doubleClickTime = 0.3f;

  static void Reset() {
    depthSupportForPaintingMode = false;
    defaultFont = "default";
    defaultFontPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    defaultFontFace = 0;
    popupMenu.clear();
    loaderErrorSign.clear();
    defaultScrollStep = 25;
    doubleClickTime = 0.3f;
  }
};

}  // namespace gui
