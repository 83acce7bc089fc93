#include "platform/toolkit/scroll_pane.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/toolkit/component.h"
#include "platform/toolkit/scroll_bar.h"

namespace gui {

namespace {
std::vector<ScrollPane*>& Active() {
  static std::vector<ScrollPane*> panes;
  return panes;
}
}  // namespace

ScrollPane::~ScrollPane() {
  Track(false);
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

float ScrollPane::maxX() const { return std::max(0.0f, _contentWidth - viewWidth()); }
float ScrollPane::maxY() const { return std::max(0.0f, _contentHeight - viewHeight()); }

void ScrollPane::SetPos(float x, float y) {
  if (_settling && !_dragging) {
    _settling = false;
    Track(false);
  }
  SetRaw(std::clamp(x, 0.0f, maxX()), std::clamp(y, 0.0f, maxY()));
}

void ScrollPane::SetRaw(float x, float y) {
  bool moved = x != _posX || y != _posY;
  _posX = x;
  _posY = y;
  Apply();
  if (moved) {
    SyncBars();
    _owner->DispatchEvent(Events::Scroll);
  }
}

void ScrollPane::Track(bool on) {
  auto& a = Active();
  auto it = std::find(a.begin(), a.end(), this);
  if (on && it == a.end()) a.push_back(this);
  if (!on && it != a.end()) a.erase(it);
}

int ScrollPane::currentPageX() const {
  float v = viewWidth();
  return v > 0 ? static_cast<int>(std::lround(_posX / v)) : 0;
}

int ScrollPane::currentPageY() const {
  float v = viewHeight();
  return v > 0 ? static_cast<int>(std::lround(_posY / v)) : 0;
}

void ScrollPane::SetCurrentPage(int pageX, int pageY) { SetPos(pageX * viewWidth(), pageY * viewHeight()); }

void ScrollPane::ScrollToView(Rect r) {
  float x = _posX, y = _posY;
  if (r.y < y) y = r.y;
  else if (r.yMax() > y + viewHeight()) y = std::min(r.y, r.yMax() - viewHeight());
  if (r.x < x) x = r.x;
  else if (r.xMax() > x + viewWidth()) x = std::min(r.x, r.xMax() - viewWidth());
  SetPos(x, y);
}

void ScrollPane::BeginDrag(Vec2 point) {
  _settling = false;
  _dragging = true;
  _dragStart = point;
  _dragPos = {_posX, _posY};
  _lastFramePos = _dragPos;
  _velocity = {};
  Track(true);
}

void ScrollPane::DragTo(Vec2 point) {
  if (!_dragging) return;
  auto follow = [&](float start, float delta, float max) {
    float p = start - delta;
    if (p < 0) p = bounce ? p / 2 : 0;
    else if (p > max) p = bounce ? max + (p - max) / 2 : max;
    return p;
  };
  float x = _contentWidth > viewWidth() ? follow(_dragPos.x, point.x - _dragStart.x, maxX()) : _posX;
  float y = _contentHeight > viewHeight() ? follow(_dragPos.y, point.y - _dragStart.y, maxY()) : _posY;
  SetRaw(x, y);
}

float ScrollPane::Rest(float pos, float velocity, bool vertical) const {
  float max = vertical ? maxY() : maxX();
  float view = vertical ? viewHeight() : viewWidth();
  float target = pos;
  if (inertia && pos >= 0 && pos <= max) target += velocity * restDuration / 2;
  if (pageMode && view > 0) {
    // The page the position is nearest to, or the next one in the throw's direction.
    float page = std::floor(pos / view);
    float within = pos - page * view;
    constexpr float kFast = 500;  // units a second that make a throw turn the page
    bool forward = velocity > kFast || (std::abs(velocity) <= kFast && within > view / 2);
    bool backward = velocity < -kFast;
    target = (backward ? page : forward ? page + 1 : page) * view;
  } else if (snapToItem) {
    float best = target, bestDist = -1;
    for (auto& child : _owner->children()) {
      float start = vertical ? child->y() : child->x();
      float d = std::abs(start - target);
      if (bestDist < 0 || d < bestDist) {
        bestDist = d;
        best = start;
      }
    }
    target = best;
  }
  return std::clamp(target, 0.0f, max);
}

void ScrollPane::EndDrag() {
  if (!_dragging) return;
  _dragging = false;
  _to = {Rest(_posX, _velocity.x, false), Rest(_posY, _velocity.y, true)};
  _from = {_posX, _posY};
  _elapsed = 0;
  if (_to == _from) {
    Track(false);
    _owner->DispatchEvent(Events::ScrollEnd);
    return;
  }
  _settling = true;
}

void ScrollPane::Update(float dt) {
  if (_dragging) {
    if (dt > 0) {
      Vec2 v{(_posX - _lastFramePos.x) / dt, (_posY - _lastFramePos.y) / dt};
      // Smoothed over the last frames.
      _velocity = {_velocity.x * 0.3f + v.x * 0.7f, _velocity.y * 0.3f + v.y * 0.7f};
    }
    _lastFramePos = {_posX, _posY};
    return;
  }
  if (!_settling) {
    Track(false);
    return;
  }
  _elapsed += dt;
  float t = restDuration > 0 ? std::min(1.0f, _elapsed / restDuration) : 1.0f;
  float k = 1 - (1 - t) * (1 - t) * (1 - t);
  SetRaw(_from.x + (_to.x - _from.x) * k, _from.y + (_to.y - _from.y) * k);
  if (t >= 1) {
    _settling = false;
    Track(false);
    _owner->DispatchEvent(Events::ScrollEnd);
  }
}

void ScrollPane::UpdateAll(float dt) {
  // A copy: panes leave the list while they update.
  auto panes = Active();
  for (ScrollPane* p : panes)
    if (std::find(Active().begin(), Active().end(), p) != Active().end()) p->Update(dt);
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
