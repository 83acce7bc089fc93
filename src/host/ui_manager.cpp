#include "host/ui_manager.h"

namespace Zarvo {

void UiManager::Init() {
  if (_initialized) return;
  _initialized = true;
  // The toolkit's set-up steps are added with the UI toolkit.
}

}  // namespace Zarvo
