/*
 * Keeps a UI object's properties and mirrors them onto its display object. A setter stores the
 * value, then a Handle method or a direct call passes it on, so values set before the display
 * object exists are kept and Init later applies them through SyncDisplayObject. Moves and resizes
 * go on to relations and then to listeners. Visibility combines the object's own flag, its display
 * gears and its group. Package records are read in two steps, before and after the object joins
 * its parent, because relations and groups refer to siblings by index.
 */
#include "platform/toolkit/object.h"

#include <algorithm>

#include "platform/toolkit/component.h"
#include "platform/toolkit/gear.h"
#include "platform/toolkit/stage.h"
#include "platform/toolkit/package.h"

namespace gui {
namespace {
int g_live = 0;
// Only ever counts up, so an id is not used again after its object is gone.
uint64_t g_nextId = 1;
}  // namespace

Object::Object() : _id("_n" + std::to_string(g_nextId++)) { ++g_live; }

Object::~Object() {
  --g_live;
  // Gears are built with a pointer to this object, so they go first, while its other members still
  // exist.
  for (auto& g : _gears) g.reset();
  for (auto& r : _relations)
    if (auto t = r.target.lock()) t->RemoveDependent(this);
  // Entries are matched by raw pointer because weak links to this object have already expired once
  // its destructor runs.
  for (auto& d : _dependents)
    if (auto o = d.obj.lock()) std::erase_if(o->_relations, [&](const Relation& r) { return r.raw == this; });
  // The display object may outlive this one or have been given another owner; the back-link is
  // cleared only if it still points here.
  if (_displayObject && _displayObject->gOwner() == this) _displayObject->set_gOwner(nullptr);
}

int Object::liveCount() { return g_live; }

void Object::RemoveDependent(Object* d) {
  std::erase_if(_dependents, [&](const Dependent& x) { return x.raw == d; });
}

void Object::Init() {
  // These virtual calls cannot be made from the constructor, where a subclass's overrides are not
  // yet in effect. OnCreated comes last and so finds a display object that already carries the
  // stored properties.
  CreateDisplayObject();
  if (!_displayObject) set_displayObject(std::make_shared<Container>());
  SyncDisplayObject();
  OnCreated();
}

void Object::CreateDisplayObject() { set_displayObject(std::make_shared<Container>()); }

void Object::set_displayObject(std::shared_ptr<DisplayObject> d) {
  if (_displayObject && _displayObject->gOwner() == this) _displayObject->set_gOwner(nullptr);
  _displayObject = std::move(d);
  if (_displayObject) _displayObject->set_gOwner(this);
}

void Object::SyncDisplayObject() {
  if (!_displayObject) return;
  HandlePositionChanged();
  HandleSizeChanged();
  _displayObject->SetScale(_scaleX, _scaleY);
  _displayObject->set_rotation(_rotation);
  _displayObject->SetSkew(_skewX, _skewY);
  HandleAlphaChanged();
  HandleVisibleChanged();
  _displayObject->set_touchable(_touchable);
  _displayObject->set_filter(effectiveFilter());
}

void Object::SetPosition(float x, float y) {
  if (x == _x && y == _y) return;
  _x = x;
  _y = y;
  // The display object moves first, then relations, then listeners, so a handler sees the
  // followers already in their new places.
  HandlePositionChanged();
  // Nothing to do for relations when the object has none and none targets it.
  if (!_relations.empty() || !_dependents.empty()) NotifyRelations();
  if (hasAnyListeners()) DispatchEvent(Events::PositionChanged);
}

float Object::width() {
  // This may run a pending layout that changes _rawWidth, so the field is read afterwards.
  // rawWidth() skips this step.
  EnsureSizeCorrect();
  return _rawWidth;
}

float Object::height() {
  EnsureSizeCorrect();
  return _rawHeight;
}

void Object::EnsureSizeCorrect() {
  if (_displayObject) _displayObject->EnsureSizeCorrect();
}

void Object::SetSize(float w, float h) {
  w = std::max(0.0f, w);
  h = std::max(0.0f, h);
  if (w == _rawWidth && h == _rawHeight) return;
  _rawWidth = w;
  _rawHeight = h;
  HandleSizeChanged();
  // The pivot is a fraction of the size, so a new size changes both the offset and the pivot in
  // pixels.
  if (_pivotX != 0 || _pivotY != 0) HandlePositionChanged();
  // Objects whose relations target this one follow.
  if (!_relations.empty() || !_dependents.empty()) NotifyRelations();
  if (hasAnyListeners()) DispatchEvent(Events::SizeChanged);
}

void Object::SetSizeDirectly(float w, float h) {
  // Negative values are not raised to 0 here and the display object is not resized; the caller has
  // to see to both.
  _rawWidth = w;
  _rawHeight = h;
}

void Object::SetScale(float sx, float sy) {
  _scaleX = sx;
  _scaleY = sy;
  if (_displayObject) _displayObject->SetScale(sx, sy);
  if (_pivotX != 0 || _pivotY != 0) HandlePositionChanged();
}

void Object::set_rotation(float degrees) {
  _rotation = degrees;
  if (_displayObject) _displayObject->set_rotation(degrees);
}

void Object::SetSkew(float x, float y) {
  _skewX = x;
  _skewY = y;
  if (_displayObject) _displayObject->SetSkew(x, y);
}

void Object::SetPivot(float px, float py) {
  _pivotX = px;
  _pivotY = py;
  HandlePositionChanged();
}

void Object::set_alpha(float a) {
  _alpha = a;
  HandleAlphaChanged();
}

void Object::set_visible(bool v) {
  if (v == _visible) return;
  _visible = v;
  HandleVisibleChanged();
}

void Object::set_touchable(bool v) {
  _touchable = v;
  if (_displayObject) _displayObject->set_touchable(v);
}

void Object::set_drawOrder(int order) {
  if (order == _drawOrder) return;
  _drawOrder = order;
  if (_parent) {
    // The parent may hold the last reference, so this one keeps the object alive between leaving
    // and rejoining. Rejoining lets AddChild see the new order.
    auto keep = weak_from_this().lock();
    Component* p = _parent;
    p->RemoveChild(this);
    p->AddChild(keep);
  }
}

std::shared_ptr<ColorFilter> Object::effectiveFilter() const {
  if (!_grayed) return _filter;
  // Built on first use and shared by all greyed objects, so changing it would change every one of
  // them.
  static const std::shared_ptr<ColorFilter> gray = [] {
    auto f = std::make_shared<ColorFilter>();
    f->AdjustSaturation(-1);
    return f;
  }();
  return gray;
}

void Object::set_grayed(bool v) {
  if (v == _grayed) return;
  _grayed = v;
  if (_displayObject) _displayObject->set_filter(effectiveFilter());
}

void Object::set_filter(std::shared_ptr<ColorFilter> f) {
  // Stored even while greyed; the display object gets it once set_grayed(false) runs.
  _filter = std::move(f);
  if (_displayObject) _displayObject->set_filter(effectiveFilter());
}

// With a pivot, scaling keeps the pivot point in place; the display object turns around it.
void Object::HandlePositionChanged() {
  if (!_displayObject) return;
  // With x 10, width 100, pivot 0.5 and scale 2, ox is -50 and the display object goes to -40. It
  // then spans -40 to 160, and its centre stays at 60, where it was unscaled.
  float ox = _pivotX * _rawWidth * (1 - _scaleX), oy = _pivotY * _rawHeight * (1 - _scaleY);
  _displayObject->SetPosition(_x + ox, _y + oy);
  _displayObject->SetPivot(_pivotX * _rawWidth, _pivotY * _rawHeight);
}

void Object::HandleSizeChanged() {
  if (_displayObject) _displayObject->SetSize(_rawWidth, _rawHeight);
}

void Object::HandleVisibleChanged() {
  if (!_displayObject) return;
  _displayObject->set_visible(internalVisible());
}

bool Object::internalVisible() const {
  // Walks up through nested groups. It ends because set_group refuses a group that would close a
  // loop.
  return _visible && !_gearHidden && (!_group || _group->internalVisible());
}

// ---- Gears

Gear* Object::GetGear(GearKind type) {
  auto i = static_cast<size_t>(type);
  // A kind beyond the array gives null, so callers passing a kind read from data must check the
  // result.
  if (i >= _gears.size()) return nullptr;
  if (!_gears[i]) _gears[i] = std::make_unique<Gear>(this, type);
  return _gears[i].get();
}

Gear* Object::gear(GearKind type) const {
  auto i = static_cast<size_t>(type);
  return i < _gears.size() ? _gears[i].get() : nullptr;
}

bool Object::hasGears() const {
  return std::any_of(_gears.begin(), _gears.end(), [](auto& g) { return g != nullptr; });
}

void Object::ApplyGears(Controller* c, bool animate) {
  bool display = false;
  for (auto& g : _gears) {
    if (!g || (c && g->controller() != c)) continue;
    // Display gears are held back and settled once after the loop, since the two together decide
    // one result.
    if (g->type() == GearKind::Display || g->type() == GearKind::Display2) display = true;
    else g->Apply(animate);
  }
  if (display) UpdateGearDisplay();
}

void Object::UpdateGearDisplay() {
  Gear* d1 = gear(GearKind::Display);
  Gear* d2 = gear(GearKind::Display2);
  bool shows = true;
  // If the first gear hides and the second shows, Or shows the object and any other condition
  // hides it.
  if (d1 && d2) shows = d2->condition == GearCondition::Or ? (d1->Shows() || d2->Shows()) : (d1->Shows() && d2->Shows());
  else if (d1) shows = d1->Shows();
  else if (d2) shows = d2->Shows();
  if (shows == !_gearHidden) return;
  _gearHidden = !shows;
  HandleVisibleChanged();
}

void Object::HandleAlphaChanged() {
  if (_displayObject) _displayObject->set_alpha(_alpha);
}

bool Object::onStage() const { return _displayObject && _displayObject->onStage(); }

bool Object::focused() const {
  if (!Stage::exists()) return false;
  // The walk goes from the touched object up through its parents, so a component also counts as
  // focused when one of its descendants is touched.
  for (Object* t = Stage::Inst()->touchTarget(); t; t = t->parent())
    if (t == this) return true;
  return false;
}

Stage* Object::root() const { return Stage::exists() ? Stage::Inst() : nullptr; }

void Object::RemoveFromParent() {
  if (_parent) _parent->RemoveChild(this);
}

void Object::Center() {
  float pw, ph;
  if (_parent) {
    pw = _parent->width();
    ph = _parent->height();
  } else if (Stage::exists()) {
    pw = Stage::Inst()->width();
    ph = Stage::Inst()->height();
  } else {
    return;
  }
  // The casts drop the fraction to keep whole coordinates: a width of 50 in a parent of 101 gives
  // 25, not 25.5. An object larger than its parent gets a negative place, also cut towards zero.
  SetPosition(static_cast<float>(static_cast<int>((pw - width()) / 2)),
              static_cast<float>(static_cast<int>((ph - height()) / 2)));
}

std::string Object::resourceURL() const { return _packageItem ? _packageItem->url() : std::string(); }

EventDispatcher* Object::bubbleParent() const { return _parent; }

void Object::NotifyStage(bool onStage) {
  // Repeated notices of the same state stop here, so the events alternate between added and
  // removed.
  if (onStage == _stageNotified) return;
  _stageNotified = onStage;
  if (onStage)
    if (auto* c = dynamic_cast<Component*>(this)) c->PlayAutoTransitions();
  DispatchEvent(onStage ? Events::AddedToStage : Events::RemovedFromStage);
}

// Relations: relation.cpp.

// ---- Package set-up

// Section 0 of a child record: the common properties.
void Object::set_group(Group* g) {
  // If A is in B, putting B into A walks from A to B, finds this object and keeps the old group. A
  // null group skips the walk and clears the membership.
  for (Object* at = g; at; at = at->group())
    if (at == this) return;
  _group = g;
}

void Object::Setup_BeforeAdd(ByteBuffer& buffer, size_t beginPos) {
  if (!buffer.Seek(beginPos, 0)) return;
  buffer.ReadByte();  // object type, read by the parent
  std::string id = buffer.ReadString();
  (void)id;
  _name = buffer.ReadString();
  buffer.ReadString();  // source item id
  buffer.ReadString();  // source package id
  // Each declarator is evaluated in full before the next, so x is read before y. Reads placed as
  // arguments of one call would have no such fixed order.
  float x = buffer.ReadFloat(), y = buffer.ReadFloat();
  float w = buffer.ReadFloat(), h = buffer.ReadFloat();
  float sx = buffer.ReadFloat(), sy = buffer.ReadFloat();
  float a = buffer.ReadFloat();
  bool visible = buffer.ReadBool(), touchable = buffer.ReadBool();
  int order = buffer.ReadInt();
  // The values are applied only after all reads succeed, so a cut-off record leaves the place,
  // size and look as they were.
  if (!buffer.ok()) return;
  SetPosition(x, y);
  // A negative width or height in the record leaves the present size alone.
  if (w >= 0 && h >= 0) SetSize(w, h);
  SetScale(sx, sy);
  set_alpha(a);
  set_visible(visible);
  set_touchable(touchable);
  // Written directly, since the object has not joined a parent yet and there is no place among
  // siblings to update.
  _drawOrder = order;
}

// Section 2: relations, targets by sibling index (-1: the parent).
void Object::Setup_AfterAdd(ByteBuffer& buffer, size_t beginPos) {
  if (!buffer.Seek(beginPos, 2)) return;
  int count = buffer.ReadUshort();
  for (int i = 0; i < count && buffer.ok(); ++i) {
    int target = buffer.ReadShort();
    auto type = static_cast<RelationKind>(buffer.ReadByte());
    bool percent = buffer.ReadBool();
    if (!buffer.ok() || static_cast<int>(type) >= kRelationTypeCount) break;
    Object* t = nullptr;
    if (target < 0) t = _parent;
    else if (_parent) t = _parent->GetChildAt(static_cast<size_t>(target));
    if (t) AddRelation(t, type, percent);
  }
  int groupIndex = buffer.ReadShort();
  if (buffer.ok() && groupIndex >= 0 && _parent) {
    if (auto* g = dynamic_cast<Group*>(_parent->GetChildAt(static_cast<size_t>(groupIndex)))) {
      set_group(g);
      // set_group may have refused the group; visibility needs working out again only if it was
      // taken.
      if (_group == g) HandleVisibleChanged();
    }
  }
  // Gears are read last, after the relations and group are in place.
  if (buffer.Seek(beginPos, 3)) Gear::Read(buffer, *this, _parent);
}

void Object::Dispose() {
  if (_disposed) return;
  // Set first, so a call that comes back here during the removal below returns at once.
  _disposed = true;
  // Leaving the parent may drop the last outside reference; this one keeps the object alive to the
  // end of the method.
  auto keep = weak_from_this().lock();
  RemoveFromParent();
  for (auto& r : _relations)
    if (auto t = r.target.lock()) t->RemoveDependent(this);
  // Emptied along with the dependents, so the destructor finds no links left to undo.
  _relations.clear();
  for (auto& d : _dependents)
    if (auto o = d.obj.lock()) std::erase_if(o->_relations, [&](const Relation& r) { return r.raw == this; });
  _dependents.clear();
  if (_displayObject) {
    _displayObject->RemoveFromParent();
    _displayObject->RemoveEventListeners();
    if (_displayObject->gOwner() == this) _displayObject->set_gOwner(nullptr);
  }
  RemoveEventListeners();
}

}  // namespace gui
