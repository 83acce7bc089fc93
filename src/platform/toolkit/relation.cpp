// Object's relations (declared in object.h).
#include <algorithm>

#include "platform/toolkit/component.h"
#include "platform/toolkit/object.h"

namespace gui {
namespace {

// Both axes share one formula: a tied point lies at origin + fraction * size, on the object and on
// the target alike.
struct Anchors {
  bool horizontal;
  float own, target;  // 0 the left/top edge, 0.5 the centre, 1 the right/bottom edge
};

// The edges a relation ties; Width, Height and Size tie none.
bool AnchorsOf(RelationKind t, Anchors& a) {
  using R = RelationKind;
  // For example, RightToLeft ties the object's right edge (1) to the target's left edge (0).
  switch (t) {
    case R::LeftToLeft: a = {true, 0, 0}; return true;
    case R::LeftToCenter: a = {true, 0, 0.5f}; return true;
    case R::LeftToRight: a = {true, 0, 1}; return true;
    case R::CenterToLeft: a = {true, 0.5f, 0}; return true;
    case R::CenterToCenter: a = {true, 0.5f, 0.5f}; return true;
    case R::CenterToRight: a = {true, 0.5f, 1}; return true;
    case R::RightToLeft: a = {true, 1, 0}; return true;
    case R::RightToCenter: a = {true, 1, 0.5f}; return true;
    case R::RightToRight: a = {true, 1, 1}; return true;
    case R::TopToTop: a = {false, 0, 0}; return true;
    case R::TopToMiddle: a = {false, 0, 0.5f}; return true;
    case R::TopToBottom: a = {false, 0, 1}; return true;
    case R::MiddleToTop: a = {false, 0.5f, 0}; return true;
    case R::MiddleToMiddle: a = {false, 0.5f, 0.5f}; return true;
    case R::MiddleToBottom: a = {false, 0.5f, 1}; return true;
    case R::BottomToTop: a = {false, 1, 0}; return true;
    case R::BottomToMiddle: a = {false, 1, 0.5f}; return true;
    case R::BottomToBottom: a = {false, 1, 1}; return true;
    default: return false;
  }
}

}  // namespace

// The target's rectangle in the object's parent's space: the parent itself is at 0, 0.
void Object::Capture(Relation& r) const {
  // Stores in `kept` what OnTargetChanged needs to rebuild the size or position; the two must stay
  // exact inverses.
  Object* t = r.raw;
  bool parent = t == _parent;
  float tx = parent ? 0 : t->_x, ty = parent ? 0 : t->_y;
  Anchors a;
  if (r.type == RelationKind::Width) {
    // An object 50 wide with a target 200 wide keeps 0.25 as a percentage, or -150 as a
    // difference. A target without width keeps 0 instead of dividing by it.
    r.kept = r.percent ? (t->_rawWidth > 0 ? _rawWidth / t->_rawWidth : 0) : _rawWidth - t->_rawWidth;
  } else if (r.type == RelationKind::Height) {
    r.kept = r.percent ? (t->_rawHeight > 0 ? _rawHeight / t->_rawHeight : 0) : _rawHeight - t->_rawHeight;
  } else if (AnchorsOf(r.type, a)) {
    float own = a.horizontal ? _x + a.own * _rawWidth : _y + a.own * _rawHeight;
    float origin = a.horizontal ? tx : ty, size = a.horizontal ? t->_rawWidth : t->_rawHeight;
    // The percent form measures from the target's left or top edge and ignores the target anchor:
    // a point at 150 on a sibling at 100 that is 200 wide keeps 0.25. The plain form keeps the gap
    // to the anchor itself.
    r.kept = r.percent ? (size > 0 ? (own - origin) / size : 0) : own - (origin + a.target * size);
  }
}

void Object::AddRelation(Object* target, RelationKind type, bool percent) {
  if (!target || target == this) return;
  // Size is stored as its two halves, so the code that applies relations handles only Width and
  // Height; removal and lookup split it the same way.
  if (type == RelationKind::Size) {
    AddRelation(target, RelationKind::Width, percent);
    AddRelation(target, RelationKind::Height, percent);
    return;
  }
  // A repeated relation is ignored even if `percent` differs; the first one stands until it is
  // removed.
  if (hasRelation(target, type)) return;
  Relation r;
  // The weak pointer tells whether the target still lives; the raw one serves for comparing
  // identity.
  r.target = target->weak_from_this();
  r.raw = target;
  r.type = type;
  r.percent = percent;
  Capture(r);
  _relations.push_back(r);
  // One dependent record per object is enough, however many relations it has to this target,
  // because OnTargetChanged goes through them all.
  bool known = std::any_of(target->_dependents.begin(), target->_dependents.end(),
                           [&](const Dependent& d) { return d.raw == this; });
  if (!known) target->_dependents.push_back({weak_from_this(), this});
}

void Object::RemoveRelation(Object* target, RelationKind type) {
  if (type == RelationKind::Size) {
    RemoveRelation(target, RelationKind::Width);
    RemoveRelation(target, RelationKind::Height);
    return;
  }
  std::erase_if(_relations, [&](const Relation& r) { return r.raw == target && r.type == type; });
  // The target must go on notifying this object while another relation to it remains.
  bool still = std::any_of(_relations.begin(), _relations.end(), [&](auto& r) { return r.raw == target; });
  if (!still && target) target->RemoveDependent(this);
}

void Object::RemoveRelations(Object* target) {
  std::erase_if(_relations, [&](const Relation& r) { return r.raw == target; });
  if (target) target->RemoveDependent(this);
}

bool Object::hasRelation(Object* target, RelationKind type) const {
  if (type == RelationKind::Size)
    return hasRelation(target, RelationKind::Width) && hasRelation(target, RelationKind::Height);
  return std::any_of(_relations.begin(), _relations.end(),
                     [&](const Relation& r) { return r.raw == target && r.type == type; });
}

// After the object moved or resized: a change it made itself becomes its relations' new
// reference; then the objects tied to it follow.
void Object::NotifyRelations() {
  // While relations are being applied, a fresh capture would take the halfway state, new size but
  // old position, as the gap to keep.
  if (!_applyingRelations)
    for (auto& r : _relations) Capture(r);
  if (_dependents.empty()) return;
  // A copy, since a dependent's reaction may add or remove dependents during the loop; the lock
  // skips objects that are gone.
  auto dependents = _dependents;
  for (auto& d : dependents)
    if (auto o = d.obj.lock()) o->OnTargetChanged(this);
}

void Object::OnTargetChanged(Object* target) {
  if (_applyingRelations) return;  // a cycle of relations stops here
  _applyingRelations = true;
  // Clears the flag on every way out; left set, it would make the object ignore its targets from
  // then on.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{_applyingRelations};
  // Sizes first, so the edges use the new own size; then the edges of every relation (a size
  // change moves the edges tied to other targets too).
  float w = _rawWidth, h = _rawHeight;
  for (auto& r : _relations) {
    if (r.raw != target) continue;
    if (r.type == RelationKind::Width) w = r.percent ? target->_rawWidth * r.kept : target->_rawWidth + r.kept;
    if (r.type == RelationKind::Height) h = r.percent ? target->_rawHeight * r.kept : target->_rawHeight + r.kept;
  }
  bool resized = w != _rawWidth || h != _rawHeight;
  // Both dimensions are set in one call, so width and height change together.
  if (resized) SetSize(w, h);
  float x = _x, y = _y;
  for (auto& r : _relations) {
    Anchors a;
    // Relations to other targets are worked out again only after a resize, when a centre, right or
    // bottom anchor has shifted.
    if ((r.raw != target && !resized) || !AnchorsOf(r.type, a)) continue;
    Object* t = r.raw;
    if (!t || r.target.expired()) continue;
    bool parent = t == _parent;
    float origin = a.horizontal ? (parent ? 0 : t->_x) : (parent ? 0 : t->_y);
    float size = a.horizontal ? t->_rawWidth : t->_rawHeight;
    float own = a.horizontal ? _rawWidth : _rawHeight;
    // For RightToRight, x 10 and width 80 in a parent 100 wide keep -10; when the parent grows to
    // 150, the point is 140 and x becomes 140 - 80 = 60.
    float point = r.percent ? origin + r.kept * size : origin + a.target * size + r.kept;
    (a.horizontal ? x : y) = point - a.own * own;
  }
  // An unchanged position is not set again, so no needless move is passed on to the objects tied
  // to this one.
  if (x != _x || y != _y) SetPosition(x, y);
}

}  // namespace gui
