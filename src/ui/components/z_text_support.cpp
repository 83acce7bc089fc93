#include "ui/components/z_text_support.h"

namespace Zarvo {

gui::AutoSizeType ZTextFieldA::autoSize() const { return gui::TextField::autoSize(); }

void ZTextFieldA::set_autoSize(gui::AutoSizeType mode) {
  gui::TextField::set_autoSize(mode);
  if (func1) func1();
}

void ZTextFieldA::BuildLines() {
  gui::TextField::BuildLines();
  if (func) func();
}

void ZContainer::EnsureSizeCorrect() {
  gui::Container::EnsureSizeCorrect();
  if (_func) _func();
}

}  // namespace Zarvo
