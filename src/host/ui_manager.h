// UiManager: the UI toolkit's set-up at boot.
#pragma once

#include "base/singleton.h"

namespace Zarvo {

class UiManager : public Singleton<UiManager> {
 public:
  static constexpr const char* FullName = "Zarvo.UiManager";
  // Content scaling, painting mode, the loader class, the boot package's bindings, and the boot
  // package "ui/a_qvx" from the built-in assets. Runs its steps once; later calls do nothing.
  void Init();
  bool initialized() const { return _initialized; }

  // The boot package, under the built-in assets.
  static constexpr const char* BootPackage = "ui/a_qvx";

 private:
  bool _initialized = false;
};

}  // namespace Zarvo
