// ZList and ZTree: the host's list and tree. A scrolling one is clipped by a mask shape the
// size of the object at its origin, kept in step with its size; one without a scroll pane has
// no mask. Main thread only.
#pragma once

#include <memory>

#include "platform/toolkit/widgets.h"

namespace Zarvo {

// The mask behaviour shared by ZList and ZTree.
template <class Base>
class MaskedList : public Base {
 public:
  // Base set-up; then, for an object with a scroll pane, the mask shape: made, drawn, set as
  // the mask of the root container and added to it as a child.
  void Setup_BeforeAdd(gui::ByteBuffer& buffer, size_t beginPos) override {
    Base::Setup_BeforeAdd(buffer, beginPos);
    if (!this->scrollPane()) return;
    _shape = std::make_shared<gui::Shape>();
    resetMask();
    gui::Container* root = this->rootContainer();
    root->AddChild(_shape);
    root->set_mask(_shape);
  }

  // Redraws the mask: a black rectangle over the object's width × height.
  void resetMask() {
    if (!_shape) return;
    _shape->Clear();
    _shape->SetSize(this->width(), this->height());
    _shape->DrawRect(0, gui::Color::Black(), gui::Color::Black());
  }

  std::shared_ptr<gui::Shape> _shape;

 protected:
  void HandleSizeChanged() override {
    Base::HandleSizeChanged();
    if (_shape) resetMask();
  }
};

class ZList : public MaskedList<gui::List> {
 public:
  static constexpr const char* FullName = "Zarvo.ZList";
};

class ZTree : public MaskedList<gui::Tree> {
 public:
  static constexpr const char* FullName = "Zarvo.ZTree";
};

}  // namespace Zarvo
