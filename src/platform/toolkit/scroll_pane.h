// Scrolling of a component's content: the content container moves inside the component's
// root container, which clips it to the view size. Scroll bars bound to the pane follow its
// position and move it; the owner gets Scroll whenever the position changed, and ScrollEnd
// when a drag or a throw came to rest.
//
// Dragging (the stage drives it from presses that move past Settings::touchDragSensitivity):
// the content follows the pointer; past an edge it follows at half the distance when bounce
// is on. On release it comes to rest over the next frames: thrown on by the speed it had
// (inertia), back inside the edges (bounce), on a whole view (page mode) or on a child's start
// (snapping). The rest is an ease-out over the stage's frame clock.
//
// Pull to refresh: a refresh header (footer) is an object shown above (below) the content,
// revealed as the content is dragged down past its top (up past its end); with one set, the
// pane can be pulled that way even when the content fits the view. Let go with the header
// pulled out at least its whole height, the owner gets HeaderPulled (FooterPulled) before the
// pane comes to rest. A listener that starts a refresh calls HoldHeader(): the pane then rests
// with the header in view (and returns there after later drags) until ReleaseHeader().
// Main thread only.
#pragma once

#include <memory>

#include "platform/toolkit/types.h"

namespace gui {

class Component;
class ScrollBar;
class Object;

class ScrollPane {
 public:
  explicit ScrollPane(Component* owner) : _owner(owner) {}
  ~ScrollPane();
  ScrollPane(const ScrollPane&) = delete;
  ScrollPane& operator=(const ScrollPane&) = delete;
  Component* owner() const { return _owner; }
  float viewWidth() const;
  float viewHeight() const;
  float contentWidth() const { return _contentWidth; }
  float contentHeight() const { return _contentHeight; }
  void SetContentSize(float w, float h);
  float posX() const { return _posX; }
  float posY() const { return _posY; }
  // Clamped to the scrollable range.
  void SetPos(float x, float y);
  // The position as a fraction of the scrollable range (0 when nothing scrolls).
  float percX() const;
  void set_percX(float p);
  float percY() const;
  void set_percY(float p);
  // Scrolls by a wheel step (positive: down).
  void Scroll(float dy) { SetPos(_posX, _posY + dy); }
  void OnOwnerSizeChanged();

  bool inertia = true;
  bool bounce = true;
  bool pageMode = false;
  bool snapToItem = false;
  // Seconds a release takes to come to rest.
  float restDuration = 0.4f;
  // The page (pageMode: one view per page) the position is on.
  int currentPageX() const;
  int currentPageY() const;
  void SetCurrentPage(int pageX, int pageY);
  // Scrolls the least distance that shows the rectangle (content units).
  void ScrollToView(Rect r);

  // Drags (stage points in stage units).
  void BeginDrag(Vec2 point);
  void DragTo(Vec2 point);
  void EndDrag();
  bool isDragging() const { return _dragging; }
  // Coming to rest after a drag.
  bool isSettling() const { return _settling; }
  // Frames: speed while dragging, the settling after. The stage calls UpdateAll every frame.
  void Update(float dt);
  static void UpdateAll(float dt);

  // Refresh header and footer (null removes). The pane shows the object's display object in
  // its own clipped view and keeps it at the content's edge; it does not own the object beyond
  // holding it. Pulled out far enough means pulled by the object's height.
  const std::shared_ptr<Object>& header() const { return _header; }
  void set_header(std::shared_ptr<Object> header);
  const std::shared_ptr<Object>& footer() const { return _footer; }
  void set_footer(std::shared_ptr<Object> footer);
  // How far the content is pulled past its top (end) now, 0 when it is not.
  float headerPull() const;
  float footerPull() const;
  // Keeps the header (footer) in view while the program refreshes; the pane moves there now
  // unless a drag is under way. Release lets the pane come back to the content's edge.
  void HoldHeader();
  void ReleaseHeader();
  bool headerHeld() const { return _headerHeld; }
  void HoldFooter();
  void ReleaseFooter();
  bool footerHeld() const { return _footerHeld; }

  // The scroll bars that show and move this pane (held weakly; null unbinds).
  void SetScrollBar(ScrollBar* bar, bool vertical);
  ScrollBar* scrollBar(bool vertical) const;

 private:
  void Apply();
  void SyncBars();
  // Sets the position without clamping (drags past an edge).
  void SetRaw(float x, float y);
  float maxX() const;
  float maxY() const;
  // The resting range down: a held header (footer) widens it by its height.
  float lowY() const;
  float highY() const;
  void SetEdge(std::shared_ptr<Object>& slot, std::shared_ptr<Object> object);
  void PlaceEdges();
  // Comes to rest at the nearest place in the resting range (after a hold changed).
  void SettleInRange();
  float Rest(float pos, float velocity, bool vertical) const;
  void Track(bool on);
  bool _dragging = false, _settling = false;
  Vec2 _dragStart, _dragPos, _lastFramePos, _velocity, _from, _to;
  float _elapsed = 0;
  Component* _owner;
  float _contentWidth = 0, _contentHeight = 0, _posX = 0, _posY = 0;
  std::weak_ptr<Object> _vtBar, _hzBar;
  std::shared_ptr<Object> _header, _footer;
  bool _headerHeld = false, _footerHeld = false;
};

}  // namespace gui
