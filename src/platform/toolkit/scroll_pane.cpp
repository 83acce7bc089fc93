#include "platform/toolkit/scroll_pane.h"

#include <algorithm>

#include "platform/toolkit/component.h"
#include "platform/toolkit/scroll_bar.h"

namespace gui {

ScrollPane::~ScrollPane() {
  for (auto* bar : {scrollBar(true), scrollBar(false)})
    if (bar && bar->_target == this) bar->_target = nullptr;
}

float ScrollPane::viewWidth() const { return _owner->rawWidth(); }
float ScrollPane::viewHeight() const { return _owner->rawHeight(); }

void ScrollPane::SetContentSize(float w, float h) {
  _contentWidth = w;
  _contentHeight = h;
  SetPos(_posX, _posY);
  SyncBars();
}

void ScrollPane::SetPos(float x, float y) {
  float maxX = std::max(0.0f, _contentWidth - viewWidth());
  float maxY = std::max(0.0f, _contentHeight - viewHeight());
  x = std::clamp(x, 0.0f, maxX);
  y = std::clamp(y, 0.0f, maxY);
  bool moved = x != _posX || y != _posY;
  _posX = x;
  _posY = y;
  Apply();
  if (moved) {
    SyncBars();
    _owner->DispatchEvent(Events::Scroll);
  }
}

float ScrollPane::percX() const {
  float maxX = _contentWidth - viewWidth();
  return maxX > 0 ? _posX / maxX : 0;
}

void ScrollPane::set_percX(float p) {
  SetPos(std::clamp(p, 0.0f, 1.0f) * std::max(0.0f, _contentWidth - viewWidth()), _posY);
}

float ScrollPane::percY() const {
  float maxY = _contentHeight - viewHeight();
  return maxY > 0 ? _posY / maxY : 0;
}

void ScrollPane::set_percY(float p) {
  SetPos(_posX, std::clamp(p, 0.0f, 1.0f) * std::max(0.0f, _contentHeight - viewHeight()));
}

void ScrollPane::OnOwnerSizeChanged() {
  _owner->rootContainer()->clipRect = Rect{0, 0, viewWidth(), viewHeight()};
  SetPos(_posX, _posY);
  SyncBars();
}

void ScrollPane::Apply() {
  if (Container* c = _owner->container()) c->SetPosition(-_posX, -_posY);
}

void ScrollPane::SetScrollBar(ScrollBar* bar, bool vertical) {
  auto& slot = vertical ? _vtBar : _hzBar;
  if (auto old = slot.lock(); old && old.get() != bar) static_cast<ScrollBar*>(old.get())->_target = nullptr;
  slot = bar ? bar->weak_from_this() : std::weak_ptr<Object>();
  if (bar) {
    bar->_target = this;
    bar->set_vertical(vertical);
  }
  SyncBars();
}

ScrollBar* ScrollPane::scrollBar(bool vertical) const {
  return static_cast<ScrollBar*>((vertical ? _vtBar : _hzBar).lock().get());
}

void ScrollPane::SyncBars() {
  if (auto* v = scrollBar(true)) {
    v->SetDisplayPerc(_contentHeight > 0 ? std::min(1.0f, viewHeight() / _contentHeight) : 1.0f);
    v->SetScrollPerc(percY());
  }
  if (auto* h = scrollBar(false)) {
    h->SetDisplayPerc(_contentWidth > 0 ? std::min(1.0f, viewWidth() / _contentWidth) : 1.0f);
    h->SetScrollPerc(percX());
  }
}

}  // namespace gui
