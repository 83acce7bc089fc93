#include "ui/components/z_component.h"

namespace Zarvo {

void ZComponent::SetViewRect(float cx, float cy, float cw, float ch) {
  if (!_rectMask) _rectMask = gui::New<gui::Graph>();
  _rectMask->SetPosition(cx, cy);
  _rectMask->DrawRect(cw, ch, 0, gui::Color::Black(), gui::Color::Black());
  // A mask that is not yet a child of the container becomes its last child.
  set_mask(_rectMask->displayObject());
}

void ZComponent::RemoveViewRect() {
  if (!_rectMask) return;
  auto display = _rectMask->displayObject();
  if (!display || mask() != display) return;
  container()->RemoveChild(display.get());
  set_mask(nullptr);
}

}  // namespace Zarvo
