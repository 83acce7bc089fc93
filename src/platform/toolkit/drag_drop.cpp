/*
 * Moves an object along with a press, and carries data to a drop target under an icon. The three
 * touch listeners of a draggable object share the press point, its starting position and two
 * flags: a press sets pending, enough travel turns that into dragging, and the release clears
 * both. The drag agent captures the pointer for its icon, whose own listeners then follow the
 * moves and, on release, end the carry and look for a target.
 */
#include "platform/toolkit/drag_drop.h"

#include <algorithm>
#include <cmath>

#include "platform/toolkit/component.h"
#include "platform/toolkit/stage.h"
#include "platform/toolkit/settings.h"

namespace gui {

// ---- Draggable objects

void Object::set_draggable(bool v) {
  if (v == _draggable) return;
  _draggable = v;
  if (!v) {
    RemoveEventListener(Events::TouchBegin, _dragListeners[0]);
    RemoveEventListener(Events::TouchMove, _dragListeners[1]);
    RemoveEventListener(Events::TouchEnd, _dragListeners[2]);
    _dragListeners[0] = _dragListeners[1] = _dragListeners[2] = 0;
    _dragPending = false;
    if (_dragging) {
      // Cleared before DragEnd goes out, so a listener already finds the drag over.
      _dragging = false;
      DispatchEvent(Events::DragEnd);
    }
    return;
  }
  _dragListeners[0] = AddEventListener(Events::TouchBegin, [this](EventContext* c) {
    const InputEvent* e = c->inputEvent();
    if (!e || !Stage::exists() || !_parent) return;
    float s = Stage::Inst()->contentScale();
    _dragPointer = {e->x / s, e->y / s};
    _dragOrigin = {_x, _y};
    _dragPending = true;
    Stage::Inst()->CapturePointer(this);
  });
  _dragListeners[1] = AddEventListener(Events::TouchMove, [this](EventContext* c) {
    const InputEvent* e = c->inputEvent();
    if (!e || !Stage::exists() || !_parent || (!_dragPending && !_dragging)) return;
    Stage* root = Stage::Inst();
    float s = root->contentScale();
    Vec2 p{e->x / s, e->y / s};
    float dx = p.x - _dragPointer.x, dy = p.y - _dragPointer.y;
    if (!_dragging) {
      // Travel is the sum of both axes: with a sensitivity of 10, a move of 6 and 4 is still a
      // press, 7 and 4 starts the drag.
      if (std::abs(dx) + std::abs(dy) <= Settings::touchDragSensitivity) return;
      _dragPending = false;
      _dragging = true;
      // True means a listener prevented the drag; with both flags false, further moves are ignored
      // until the next press.
      if (DispatchEvent(Events::DragStart, {}, e)) {
        _dragging = false;  // prevented
        return;
      }
    }
    // The pointer's travel in the parent's units (its scale on the stage applied).
    Vec2 a = _parent->displayObject()->GlobalToLocal({_dragPointer.x * s, _dragPointer.y * s});
    Vec2 b = _parent->displayObject()->GlobalToLocal({e->x, e->y});
    // Measured from the press, not the last move, so errors do not add up; the difference of two
    // converted points cancels the parent's position.
    float x = _dragOrigin.x + (b.x - a.x), y = _dragOrigin.y + (b.y - a.y);
    if (dragBounds) {
      // Bounds in stage units: the object's rectangle stays inside.
      Container* stage = root->rootContainer();
      Vec2 origin = stage->GlobalToLocal(_parent->displayObject()->LocalToGlobal({0, 0}));
      Rect r = *dragBounds;
      // The inner max keeps the upper limit from falling below the lower one, which std::clamp
      // does not allow. With bounds 0 to 100, origin 0 and width 140, both limits are 0, so x
      // stays at 0.
      x = std::clamp(x, r.x - origin.x, std::max(r.x - origin.x, r.xMax() - origin.x - width()));
      y = std::clamp(y, r.y - origin.y, std::max(r.y - origin.y, r.yMax() - origin.y - height()));
    }
    SetPosition(x, y);
    DispatchEvent(Events::DragMove, {}, e);
  });
  _dragListeners[2] = AddEventListener(Events::TouchEnd, [this](EventContext* c) {
    _dragPending = false;
    if (!_dragging) return;
    _dragging = false;
    DispatchEvent(Events::DragEnd, {}, c->inputEvent());
  });
}

// ---- The drag agent

DragAgent& DragAgent::inst() {
  static DragAgent agent;
  return agent;
}

bool DragAgent::dragging() const { return _agent && _agent->parent() != nullptr; }

bool DragAgent::StartDrag(Object* source, const std::string& icon, std::any data) {
  if (!Stage::exists() || !Stage::Inst()->pointerDown()) return false;
  Stage* root = Stage::Inst();
  // Must run before the new data and source are stored, because it clears both.
  StopDrag();
  {
    _agent = New<Loader>();
    _agent->set_name("DragAgent");
    _agent->SetSize(60, 60);
    _agent->set_touchable(false);
    _agent->AddEventListener(Events::TouchMove, [this](EventContext* c) {
      if (const InputEvent* e = c->inputEvent(); e && Stage::exists()) {
        float s = Stage::Inst()->contentScale();
        _agent->SetPosition(e->x / s - _agent->width() / 2, e->y / s - _agent->height() / 2);
      }
    });
    _agent->AddEventListener(Events::TouchEnd, [this](EventContext* c) {
      if (const InputEvent* e = c->inputEvent()) Drop(e->x, e->y);
    });
  }
  _agent->set_url(icon);
  _source = source ? source->weak_from_this() : std::weak_ptr<Object>();
  _data = std::move(data);
  Vec2 p = root->pointerPosition();
  _agent->SetPosition(p.x - _agent->width() / 2, p.y - _agent->height() / 2);
  _agent->set_drawOrder(1 << 30);  // over everything
  root->AddChild(_agent);
  root->CapturePointer(_agent.get());
  // Without the capture the icon would miss the moves and the release, so the start is undone.
  if (root->pointerCapture() != _agent.get()) {
    StopDrag();
    return false;
  }
  return true;
}

void DragAgent::StopDrag() {
  // A new agent per drag: none outlives the stage (the stage holds it while it runs events).
  if (_agent) {
    _agent->RemoveFromParent();
    _agent->Dispose();
    _agent.reset();
  }
  _data.reset();
  _source.reset();
}

void DragAgent::Drop(float screenX, float screenY) {
  if (!dragging()) return;
  // Taken out first because StopDrag clears it. The carry ends before the listener runs, so
  // source() is null there and a new drag may start.
  std::any data = std::move(_data);
  StopDrag();
  Stage* root = Stage::Inst();
  for (Object* o = root->HitTest(screenX, screenY); o; o = o->parent()) {
    if (o->hasEventListeners(Events::Drop)) {
      // Keeps the target alive while its listener runs.
      auto keep = o->weak_from_this().lock();
      InputEvent ev;
      ev.x = screenX;
      ev.y = screenY;
      o->DispatchEvent(Events::Drop, data, &ev);
      return;
    }
  }
}

}  // namespace gui
