#include "screens/res_update_view.h"

namespace Zarvo {

// The screen itself comes with the boot screens.
void ResUpdateView::Show() { maxProgress = 5; }

}  // namespace Zarvo
