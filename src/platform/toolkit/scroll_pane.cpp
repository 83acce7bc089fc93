/*
 * Holds the scroll position of an owner component and shows it by moving the owner's container the
 * opposite way. Position changes go through SetRaw, which places the content, updates the bars and
 * sends the Scroll event; SetPos clamps first, while drags and settling may go past the edges. A
 * drag runs from BeginDrag through DragTo to EndDrag, with Update measuring its speed in between;
 * EndDrag picks a resting place and Update then eases towards it. Update reaches only panes in the
 * active list, which Track maintains.
 */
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
  // The active list and the bars hold plain pointers to this pane, so both must let go of it here.
  // Dropping the edges still reads the owner.
  Track(false);
  set_header(nullptr);
  set_footer(nullptr);
  for (auto* bar : {scrollBar(true), scrollBar(false)})
    if (bar && bar->_target == this) bar->_target = nullptr;
}

float ScrollPane::viewWidth() const { return _owner->rawWidth(); }
float ScrollPane::viewHeight() const { return _owner->rawHeight(); }

void ScrollPane::SetContentSize(float w, float h) {
  _contentWidth = w;
  _contentHeight = h;
  // Clamps the old position again, since the content may have shrunk. SetRaw updates the bars only
  // when the position moves, so the call below is needed for a change of size alone.
  SetPos(_posX, _posY);
  PlaceEdges();
  SyncBars();
}

float ScrollPane::maxX() const { return std::max(0.0f, _contentWidth - viewWidth()); }
float ScrollPane::maxY() const { return std::max(0.0f, _contentHeight - viewHeight()); }

// A position set from outside ends a settling in progress, without a ScrollEnd event; otherwise
// the next Update would overwrite it.
void ScrollPane::SetPos(float x, float y) {
  if (_settling && !_dragging) {
    _settling = false;
    Track(false);
  }
  SetRaw(std::clamp(x, 0.0f, maxX()), std::clamp(y, lowY(), highY()));
}

// A header widens the range only while held: content 500 in a view of 200 scrolls 0..300, or
// -40..300 with a header of 40 held.
float ScrollPane::lowY() const { return _headerHeld && _header ? -_header->rawHeight() : 0.0f; }
float ScrollPane::highY() const { return maxY() + (_footerHeld && _footer ? _footer->rawHeight() : 0.0f); }

// Edge objects go into the root container, beside the content rather than in it, so PlaceEdges
// must move them on every scroll. The old one is removed only if it still sits in that root.
void ScrollPane::SetEdge(std::shared_ptr<Object>& slot, std::shared_ptr<Object> object) {
  if (slot == object) return;
  Container* root = _owner->rootContainer();
  if (slot && root)
    if (auto d = slot->displayObject(); d && d->parent() == root) root->RemoveChild(d.get());
  slot = std::move(object);
  if (slot && root)
    if (auto d = slot->displayObject()) root->AddChild(d);
  PlaceEdges();
}

void ScrollPane::set_header(std::shared_ptr<Object> header) {
  SetEdge(_header, std::move(header));
  // Otherwise the next header set would start out held.
  if (!_header) _headerHeld = false;
}

void ScrollPane::set_footer(std::shared_ptr<Object> footer) {
  SetEdge(_footer, std::move(footer));
  if (!_footer) _footerHeld = false;
}

float ScrollPane::headerPull() const { return std::max(0.0f, -_posY); }
float ScrollPane::footerPull() const { return std::max(0.0f, _posY - maxY()); }

// A header of 40 sits at -40 when the position is 0 and comes fully into view at -40.
void ScrollPane::PlaceEdges() {
  // In the view's space: the header's bottom at the content's top, the footer's top at the
  // content's end (or the view's bottom when the content is shorter).
  if (_header) _header->SetPosition(0, -_header->rawHeight() - _posY);
  if (_footer) _footer->SetPosition(0, std::max(_contentHeight, viewHeight()) - _posY);
}

void ScrollPane::SettleInRange() {
  if (_dragging) return;  // the release finds the rest in the new range
  Vec2 to{std::clamp(_posX, 0.0f, maxX()), std::clamp(_posY, lowY(), highY())};
  if (to == Vec2{_posX, _posY}) return;
  _from = {_posX, _posY};
  _to = to;
  _elapsed = 0;
  _settling = true;
  Track(true);
}

void ScrollPane::HoldHeader() {
  if (!_header) return;
  // Set before lowY() is read below, so that the target includes the header. During a drag the
  // wider range is all that changes; EndDrag finds the rest.
  _headerHeld = true;
  // Pulled out by more than the header: back to the header's height. Not pulled at all (a
  // refresh started by the program): the header comes into view.
  if (!_dragging) {
    _from = {_posX, _posY};
    _to = {_posX, lowY()};
    _elapsed = 0;
    _settling = _to != _from;
    Track(_settling);
  }
}

void ScrollPane::ReleaseHeader() {
  _headerHeld = false;
  SettleInRange();
}

void ScrollPane::HoldFooter() {
  if (!_footer) return;
  // As with the header, the flag comes before highY(): a range ending at 300 with a footer of 30
  // settles at 330.
  _footerHeld = true;
  if (!_dragging) {
    _from = {_posX, _posY};
    _to = {_posX, highY()};
    _elapsed = 0;
    _settling = _to != _from;
    Track(_settling);
  }
}

void ScrollPane::ReleaseFooter() {
  _footerHeld = false;
  SettleInRange();
}

// Does not clamp, so callers choose how far out the position may go. Apply runs even without a
// move because sizes may have changed; listeners hear of a move after the content and bars are in
// place.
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
  // Rounds to the nearest page: 310 in a view of 200 is 1.55, so page 2.
  return v > 0 ? static_cast<int>(std::lround(_posX / v)) : 0;
}

int ScrollPane::currentPageY() const {
  float v = viewHeight();
  return v > 0 ? static_cast<int>(std::lround(_posY / v)) : 0;
}

void ScrollPane::SetCurrentPage(int pageX, int pageY) { SetPos(pageX * viewWidth(), pageY * viewHeight()); }

// Moves as little as possible to show the rectangle. In a view of 200 at 0, one from 250 to 300
// scrolls to 100; one from 100 to 400 doesn't fit, and the min shows its start, at 100.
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
  // DragTo measures from this start and not from the previous move, so skipped or repeated moves
  // add up to no error.
  _dragPos = {_posX, _posY};
  _lastFramePos = _dragPos;
  _velocity = {};
  Track(true);
}

void ScrollPane::DragTo(Vec2 point) {
  if (!_dragging) return;
  // Past an edge the content follows at half the distance: with bounce, or where a refresh
  // header (footer) waits to be pulled out.
  auto follow = [&](float start, float delta, float min, float max, bool elasticLow, bool elasticHigh) {
    float p = start - delta;
    // From 20 with a pointer moved by 60, p is -40; an elastic edge at 0 shows -20, a hard one 0.
    if (p < min) p = elasticLow ? min + (p - min) / 2 : min;
    else if (p > max) p = elasticHigh ? max + (p - max) / 2 : max;
    return p;
  };
  bool pullsY = _contentHeight > viewHeight() || _header || _footer;
  float x = _contentWidth > viewWidth() ? follow(_dragPos.x, point.x - _dragStart.x, 0, maxX(), bounce, bounce) : _posX;
  float y = pullsY ? follow(_dragPos.y, point.y - _dragStart.y, lowY(), highY(), bounce || _header, bounce || _footer)
                   : _posY;
  SetRaw(x, y);
}

float ScrollPane::Rest(float pos, float velocity, bool vertical) const {
  float min = vertical ? lowY() : 0.0f;
  float max = vertical ? highY() : maxX();
  float view = vertical ? viewHeight() : viewWidth();
  float target = pos;
  // A throw of 400 units a second with a restDuration of 0.5 carries 100 further. Past an edge the
  // throw is ignored and the clamp at the end brings the position back.
  if (inertia && pos >= min && pos <= max) target += velocity * restDuration / 2;
  if (pageMode && view > 0) {
    // The page the position is nearest to, or the next one in the throw's direction.
    float page = std::floor(pos / view);
    float within = pos - page * view;
    constexpr float kFast = 500;  // units a second that make a throw turn the page
    bool forward = velocity > kFast || (std::abs(velocity) <= kFast && within > view / 2);
    bool backward = velocity < -kFast;
    // With a view of 200 and a position of 330, page is 1 and within is 130: a slow release or a
    // fast forward throw goes to 400, a fast backward one to 200. The inertia target is not used
    // here.
    target = (backward ? page : forward ? page + 1 : page) * view;
  } else if (snapToItem) {
    // A negative bestDist means no child seen yet, so without children the target stands. On a tie
    // the earlier child wins.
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
  return std::clamp(target, min, max);
}

void ScrollPane::EndDrag() {
  if (!_dragging) return;
  // Cleared before the events, so that a listener's hold can take effect and a new BeginDrag can
  // be told apart below.
  _dragging = false;
  // Told before the rest is found, so that a listener's HoldHeader() decides where it is.
  // NOTE: a listener may drop the pane's owner from the stage; the pane itself stays.
  if (_header && !_headerHeld && _header->rawHeight() > 0 && headerPull() >= _header->rawHeight())
    _owner->DispatchEvent(Events::HeaderPulled);
  if (_footer && !_footerHeld && _footer->rawHeight() > 0 && footerPull() >= _footer->rawHeight())
    _owner->DispatchEvent(Events::FooterPulled);
  if (_dragging) return;  // a listener started another drag
  _to = {Rest(_posX, _velocity.x, false), Rest(_posY, _velocity.y, true)};
  _from = {_posX, _posY};
  _elapsed = 0;
  // Nothing to ease, so ScrollEnd is sent here instead of by Update.
  if (_to == _from) {
    _settling = false;
    Track(false);
    _owner->DispatchEvent(Events::ScrollEnd);
    return;
  }
  _settling = true;
}

void ScrollPane::Update(float dt) {
  if (_dragging) {
    if (dt > 0) {
      // Speed of the position, not of the pointer, which moves the other way. A still frame leaves
      // 30 percent of the old speed (500, 150, 45), so pausing before release takes away the
      // throw.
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
  // Fast at first, then slowing: halfway through the time, 0.875 of the way is done. Working from
  // _from each frame keeps errors from piling up, and t = 1 lands on _to.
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
  // One pane's listeners may remove or destroy another, so each pointer is looked up in the live
  // list before it is used.
  for (ScrollPane* p : panes)
    if (std::find(Active().begin(), Active().end(), p) != Active().end()) p->Update(dt);
}

float ScrollPane::percX() const {
  float maxX = _contentWidth - viewWidth();
  // Falls outside 0..1 while the content is pulled past an edge; the bars clamp it.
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

// The view is the owner's size, so a resize changes the clip, the range and the grip's share
// together.
void ScrollPane::OnOwnerSizeChanged() {
  _owner->rootContainer()->clipRect = Rect{0, 0, viewWidth(), viewHeight()};
  SetPos(_posX, _posY);
  SyncBars();
}

void ScrollPane::Apply() {
  if (Container* c = _owner->container()) c->SetPosition(-_posX, -_posY);
  PlaceEdges();
}

void ScrollPane::SetScrollBar(ScrollBar* bar, bool vertical) {
  auto& slot = vertical ? _vtBar : _hzBar;
  // The replaced bar must lose its pane, or it would go on scrolling it.
  if (auto old = slot.lock(); old && old.get() != bar) static_cast<ScrollBar*>(old.get())->_target = nullptr;
  // Held weakly: the pane does not keep a bar alive, and scrollBar() gives null once the bar is
  // gone.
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
    // A view of 200 over content of 500 gives 0.4; empty content or content that fits gives a
    // full-length grip.
    v->SetDisplayPerc(_contentHeight > 0 ? std::min(1.0f, viewHeight() / _contentHeight) : 1.0f);
    v->SetScrollPerc(percY());
  }
  if (auto* h = scrollBar(false)) {
    h->SetDisplayPerc(_contentWidth > 0 ? std::min(1.0f, viewWidth() / _contentWidth) : 1.0f);
    h->SetScrollPerc(percX());
  }
}

}  // namespace gui
