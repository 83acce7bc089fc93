// Settings: the toolkit's settings. Reset() restores the defaults.
#pragma once

#include <string>

#include "platform/toolkit/types.h"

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
  // The separator a PopupMenu adds (empty: a thin grey line).
  static inline std::string popupMenuSeparator;
  // The error sign a loader shows when loading failed and showErrorSign is set.
  static inline std::string loaderErrorSign;
  // The stage's modal layer under a modal window.
  static inline Color modalLayerColor = {0.2f, 0.2f, 0.2f, 0.5f};
  // A press on a window brings it to the front of the stage's windows.
  static inline bool bringWindowToFrontOnClick = true;
  // Pixels a press must move before it drags (a scroll pane, a draggable object).
  static inline float touchDragSensitivity = 8;
  // Pixels a mouse wheel step scrolls.
  static inline float defaultScrollStep = 25;
  // Seconds between two clicks that make a double click.
  static inline float doubleClickTime = 0.3f;
  // Whether the stage draws its frames. Off only for headless runs that nobody looks at
  // (`zarvo-host --headless --no-draw`): the game runs and lays out as ever, nothing is painted.
  static inline bool drawFrames = true;

  static void Reset() {
    depthSupportForPaintingMode = false;
    defaultFont = "default";
    defaultFontPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    defaultFontFace = 0;
    popupMenu.clear();
    popupMenuSeparator.clear();
    modalLayerColor = {0.2f, 0.2f, 0.2f, 0.5f};
    bringWindowToFrontOnClick = true;
    touchDragSensitivity = 8;
    loaderErrorSign.clear();
    defaultScrollStep = 25;
    doubleClickTime = 0.3f;
    drawFrames = true;
  }
};

}  // namespace gui
