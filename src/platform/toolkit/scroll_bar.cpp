/*
 * Turns presses and drags on the bar's parts into positions of the bound scroll pane, and sizes
 * and places the grip from what the pane reports back. The listeners set up in OnCreated only ask
 * the pane to move; the pane then calls SetDisplayPerc and SetScrollPerc, which end in Layout. A
 * dragged grip therefore moves by way of the pane, within the pane's limits. BindParts has to find
 * the grip and the track before there is anything to lay out.
 */
#include "platform/toolkit/scroll_bar.h"

#include <algorithm>

#include "platform/toolkit/stage.h"
#include "platform/toolkit/settings.h"

namespace gui {

ScrollBar::ScrollBar() = default;

ScrollBar::~ScrollBar() {
  if (_target && _target->scrollBar(_vertical) == this) _target->SetScrollBar(nullptr, _vertical);
}

void ScrollBar::OnCreated() {
  Component::OnCreated();
  AddEventListener(Events::TouchBegin, [this](EventContext* c) {
    const InputEvent* e = c->inputEvent();
    if (!e || !_target || !_bar || !_displayObject) return;
    auto* from = dynamic_cast<Object*>(c->initiator());
    // Walks up from the object that was hit, so a press on something nested inside a part counts
    // as that part. A missing part matches nothing.
    auto within = [&](Object* part) {
      for (Object* o = from; o && part; o = o->parent())
        if (o == part) return true;
      return false;
    };
    Vec2 p = _displayObject->GlobalToLocal({e->x, e->y});
    if (within(_arrow1) || within(_arrow2)) {
      float step = within(_arrow1) ? -Settings::defaultScrollStep : Settings::defaultScrollStep;
      if (_vertical) _target->SetPos(_target->posX(), _target->posY() + step);
      else _target->SetPos(_target->posX() + step, _target->posY());
      return;
    }
    if (within(_grip)) {
      _dragging = true;
      // How far into the grip the press landed; taken off again on each move so the grip doesn't
      // jump to the pointer.
      _dragOffset = Along(p) - (_vertical ? _grip->y() : _grip->x());
      if (Stage::exists()) Stage::Inst()->CapturePointer(this);
      return;
    }
    // The track: one view back or forward.
    if (_grip) {
      // A step past either end is harmless, as SetPos clamps it.
      bool before = Along(p) < (_vertical ? _grip->y() : _grip->x());
      float view = _vertical ? _target->viewHeight() : _target->viewWidth();
      if (_vertical) _target->SetPos(_target->posX(), _target->posY() + (before ? -view : view));
      else _target->SetPos(_target->posX() + (before ? -view : view), _target->posY());
    }
  });
  AddEventListener(Events::TouchMove, [this](EventContext* c) {
    const InputEvent* e = c->inputEvent();
    if (!e || !_dragging || !_grip || !_bar || !_displayObject) return;
    Vec2 p = _displayObject->GlobalToLocal({e->x, e->y});
    float start = _vertical ? _bar->y() : _bar->x();
    float free = (_vertical ? _bar->height() - _grip->height() : _bar->width() - _grip->width());
    // A grip that fills the track has no way to go, and the division below needs a length above
    // zero.
    if (free <= 0) return;
    // With the track at 20, 150 free and a press 10 into the grip, a pointer at 105 gives (105 -
    // 10 - 20) / 150 = 0.5.
    ScrollTo((Along(p) - _dragOffset - start) / free);
  });
  AddEventListener(Events::TouchEnd, [this](EventContext*) { _dragging = false; });
}

void ScrollBar::ScrollTo(float perc) {
  if (!_target) return;
  if (_vertical) _target->set_percY(perc);
  else _target->set_percX(perc);
}

void ScrollBar::set_vertical(bool v) {
  _vertical = v;
  Layout();
}

void ScrollBar::SetScrollPane(ScrollPane* pane, bool vertical) {
  if (pane) pane->SetScrollBar(this, vertical);
  else if (_target) _target->SetScrollBar(nullptr, _vertical);
}

void ScrollBar::SetDisplayPerc(float p) {
  _displayPerc = std::clamp(p, 0.0f, 1.0f);
  Layout();
}

void ScrollBar::SetScrollPerc(float p) {
  _scrollPerc = std::clamp(p, 0.0f, 1.0f);
  Layout();
}

void ScrollBar::BindParts() {
  _grip = GetChild("grip");
  _bar = GetChild("bar");
  _arrow1 = GetChild("arrow1");
  _arrow2 = GetChild("arrow2");
  // The track's shape decides the direction, a square one counting as vertical; binding to a pane
  // later overrides this.
  if (_bar) _vertical = _bar->height() >= _bar->width();
  Layout();
}

void ScrollBar::Layout() {
  if (!_grip || !_bar) return;
  if (_vertical) {
    float track = _bar->height();
    // A track of 200 with a share of 0.02 would give 4, raised to minGripSize (10 by default). The
    // outer min keeps the grip inside a track shorter than that.
    float size = std::min(track, std::max(minGripSize, track * _displayPerc));
    _grip->set_height(size);
    // Only the track left over by the grip is shared out: with 190 free, a position of 0.5 puts
    // the grip 95 below the track's top.
    _grip->set_y(_bar->y() + (track - size) * _scrollPerc);
  } else {
    float track = _bar->width();
    float size = std::min(track, std::max(minGripSize, track * _displayPerc));
    _grip->set_width(size);
    _grip->set_x(_bar->x() + (track - size) * _scrollPerc);
  }
}

void ScrollBar::HandleSizeChanged() {
  Component::HandleSizeChanged();
  Layout();
}

// Extension: the object type only; the parts are found by name.
void ScrollBar::ConstructWidget(ByteBuffer& buffer) {
  buffer.ReadByte();
  BindParts();
}

}  // namespace gui
