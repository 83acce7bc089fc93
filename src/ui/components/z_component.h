// ZComponent: the host's component. It can be given a rectangular view mask.
// Main thread only.
#pragma once

#include <memory>

#include "platform/toolkit/component.h"

namespace Zarvo {

class ZComponent : public gui::Component {
 public:
  static constexpr const char* FullName = "Zarvo.ZComponent";

  // Masks the children with a black rectangle cw × ch at (cx, cy). The graph that draws it is
  // made on the first call (directly, not through the object factory) and kept.
  void SetViewRect(float cx, float cy, float cw, float ch);
  // When the view rectangle is the current mask: takes it out of the children's container and
  // clears the mask. The graph is kept for a later SetViewRect.
  void RemoveViewRect();

  std::shared_ptr<gui::Graph> _rectMask;
};

}  // namespace Zarvo
