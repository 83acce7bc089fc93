// The UI toolkit's set-up that the boot screens need before one shows (UiManager::Init): set by
// the app's start-up. Unset, a screen shows with the toolkit as it is. Main thread only.
#pragma once

#include <functional>

namespace Zarvo {

inline std::function<void()> screenSetup;

inline void PrepareScreens() {
  if (screenSetup) screenSetup();
}

}  // namespace Zarvo
