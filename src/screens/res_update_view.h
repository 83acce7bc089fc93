// ResUpdateView: the resource-update progress screen.
#pragma once

#include "host/mono_singleton.h"

namespace Zarvo {

class ResUpdateView : public MonoSingleton<ResUpdateView> {
 public:
  static constexpr const char* FullName = "Zarvo.ResUpdateView";
  float maxProgress = 5;  // the progress ceiling of the current boot stage
  float speed = 1;

  // Shows the screen with an empty bar.
  void Show();
};

}  // namespace Zarvo
