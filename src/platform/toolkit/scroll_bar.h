// ScrollBar: shows and moves a scroll pane. Parts (children): "bar" (the track), "grip"
// (sized to the view's share of the content, never below minGripSize) and the optional arrows
// "arrow1" (back) and "arrow2" (forward), which scroll by a wheel step. Dragging the grip
// scrolls the pane; a press on the track beside the grip scrolls by one view.
// Bind it with ScrollPane::SetScrollBar (or SetScrollPane here). Main thread only.
#pragma once

#include "platform/toolkit/component.h"

namespace gui {

class ScrollBar : public Component {
 public:
  ScrollBar();
  ~ScrollBar() override;
  bool vertical() const { return _vertical; }
  void set_vertical(bool v);
  void SetScrollPane(ScrollPane* pane, bool vertical);
  ScrollPane* scrollPane() const { return _target; }

  // The grip's share of the track (0..1) and where it sits (0..1 of the free track).
  float displayPerc() const { return _displayPerc; }
  void SetDisplayPerc(float p);
  float scrollPerc() const { return _scrollPerc; }
  void SetScrollPerc(float p);
  float minGripSize = 10;

  Object* grip() const { return _grip; }
  Object* bar() const { return _bar; }
  // Finds the parts among the children (done when built from a package).
  void BindParts();

 protected:
  void ConstructWidget(ByteBuffer& buffer) override;
  void OnCreated() override;
  void HandleSizeChanged() override;

 private:
  friend class ScrollPane;
  void Layout();
  void ScrollTo(float perc);
  float Along(Vec2 p) const { return _vertical ? p.y : p.x; }
  ScrollPane* _target = nullptr;
  Object *_grip = nullptr, *_bar = nullptr, *_arrow1 = nullptr, *_arrow2 = nullptr;
  bool _vertical = true;
  float _displayPerc = 1, _scrollPerc = 0;
  bool _dragging = false;
  float _dragOffset = 0;
};

}  // namespace gui
