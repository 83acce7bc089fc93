// Scrolling of a component's content: the content container moves inside the component's
// root container, which clips it to the view size. Scroll bars bound to the pane follow its
// position and move it; the owner gets Scroll whenever the position changed.
// Main thread only.
#pragma once

#include <memory>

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

  // The scroll bars that show and move this pane (held weakly; null unbinds).
  void SetScrollBar(ScrollBar* bar, bool vertical);
  ScrollBar* scrollBar(bool vertical) const;

 private:
  void Apply();
  void SyncBars();
  Component* _owner;
  float _contentWidth = 0, _contentHeight = 0, _posX = 0, _posY = 0;
  std::weak_ptr<Object> _vtBar, _hzBar;
};

}  // namespace gui
