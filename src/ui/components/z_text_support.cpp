/*
 * Runs the toolkit's own step first and then the owner's callback, if set, so the callback finds
 * that step done.
 */
#include "ui/components/z_text_support.h"

namespace Zarvo {

gui::AutoSize ZTextFieldA::autoSize() const { return gui::TextField::autoSize(); }

void ZTextFieldA::set_autoSize(gui::AutoSize mode) {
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
