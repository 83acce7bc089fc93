#include "platform/toolkit/object.h"

#include <algorithm>

#include "platform/toolkit/component.h"
#include "platform/toolkit/stage.h"
#include "platform/toolkit/package.h"

namespace gui {
namespace {
int g_live = 0;
uint64_t g_nextId = 1;
}  // namespace

Object::Object() : _id("_n" + std::to_string(g_nextId++)) { ++g_live; }

Object::~Object() {
  --g_live;
  for (auto& r : _relations)
    if (auto t = r.target.lock()) t->RemoveDependent(this);
  for (auto& d : _dependents)
    if (auto o = d.obj.lock()) std::erase_if(o->_relations, [&](const Relation& r) { return r.raw == this; });
  if (_displayObject && _displayObject->gOwner() == this) _displayObject->set_gOwner(nullptr);
}

int Object::liveCount() { return g_live; }

void Object::RemoveDependent(Object* d) {
  std::erase_if(_dependents, [&](const Dependent& x) { return x.raw == d; });
}

void Object::Init() {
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
  HandleAlphaChanged();
  HandleVisibleChanged();
  _displayObject->set_touchable(_touchable);
  _displayObject->set_filter(effectiveFilter());
}

void Object::SetPosition(float x, float y) {
  if (x == _x && y == _y) return;
  _x = x;
  _y = y;
  HandlePositionChanged();
  DispatchEvent(Events::PositionChanged);
}

float Object::width() {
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
  // Objects whose relations target this one follow.
  auto dependents = _dependents;
  for (auto& d : dependents)
    if (auto o = d.obj.lock()) o->OnTargetSizeChanged(this);
  DispatchEvent(Events::SizeChanged);
}

void Object::SetSizeDirectly(float w, float h) {
  _rawWidth = w;
  _rawHeight = h;
}

void Object::SetScale(float sx, float sy) {
  _scaleX = sx;
  _scaleY = sy;
  if (_displayObject) _displayObject->SetScale(sx, sy);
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

void Object::set_sortingOrder(int order) {
  if (order == _sortingOrder) return;
  _sortingOrder = order;
  if (_parent) {
    auto keep = weak_from_this().lock();
    Component* p = _parent;
    p->RemoveChild(this);
    p->AddChild(keep);
  }
}

std::shared_ptr<ColorFilter> Object::effectiveFilter() const {
  if (!_grayed) return _filter;
  static const std::shared_ptr<ColorFilter> gray = [] {
    auto f = std::make_shared<ColorFilter>();
    f->AdjustSaturation(-1);
    return f;
  }();
  return gray;
}

void Object::set_grayed(bool v) {
  _grayed = v;
  if (_displayObject) _displayObject->set_filter(effectiveFilter());
}

void Object::set_filter(std::shared_ptr<ColorFilter> f) {
  _filter = std::move(f);
  if (_displayObject) _displayObject->set_filter(effectiveFilter());
}

void Object::HandlePositionChanged() {
  if (_displayObject) _displayObject->SetPosition(_x, _y);
}

void Object::HandleSizeChanged() {
  if (_displayObject) _displayObject->SetSize(_rawWidth, _rawHeight);
}

void Object::HandleVisibleChanged() {
  if (!_displayObject) return;
  bool v = _visible && (!_group || _group->visible());
  _displayObject->set_visible(v);
}

void Object::HandleAlphaChanged() {
  if (_displayObject) _displayObject->set_alpha(_alpha);
}

bool Object::onStage() const { return _displayObject && _displayObject->onStage(); }

bool Object::focused() const {
  if (!Stage::exists()) return false;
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
  SetPosition(static_cast<float>(static_cast<int>((pw - width()) / 2)),
              static_cast<float>(static_cast<int>((ph - height()) / 2)));
}

std::string Object::resourceURL() const { return _packageItem ? _packageItem->url() : std::string(); }

EventDispatcher* Object::bubbleParent() const { return _parent; }

void Object::NotifyStage(bool onStage) {
  if (onStage == _stageNotified) return;
  _stageNotified = onStage;
  DispatchEvent(onStage ? Events::AddedToStage : Events::RemovedFromStage);
}

// ---- Relations

void Object::AddRelation(Object* target, RelationType type) {
  if (!target || target == this) return;
  if (type == RelationType::Size) {
    AddRelation(target, RelationType::Width);
    AddRelation(target, RelationType::Height);
    return;
  }
  if (hasRelation(target, type)) return;
  Relation r;
  r.target = target->weak_from_this();
  r.raw = target;
  r.type = type;
  // The relation keeps what it finds now: the size difference, or the centre offset.
  switch (type) {
    case RelationType::Width: r.dx = _rawWidth - target->_rawWidth; break;
    case RelationType::Height: r.dy = _rawHeight - target->_rawHeight; break;
    case RelationType::Center_Center: {
      float tx = target == _parent ? 0 : target->_x;
      r.dx = (_x + _rawWidth / 2) - (tx + target->_rawWidth / 2);
      break;
    }
    case RelationType::Middle_Middle: {
      float ty = target == _parent ? 0 : target->_y;
      r.dy = (_y + _rawHeight / 2) - (ty + target->_rawHeight / 2);
      break;
    }
    default: break;
  }
  _relations.push_back(r);
  bool known = std::any_of(target->_dependents.begin(), target->_dependents.end(),
                           [&](const Dependent& d) { return d.raw == this; });
  if (!known) target->_dependents.push_back({weak_from_this(), this});
}

void Object::RemoveRelation(Object* target, RelationType type) {
  if (type == RelationType::Size) {
    RemoveRelation(target, RelationType::Width);
    RemoveRelation(target, RelationType::Height);
    return;
  }
  std::erase_if(_relations, [&](const Relation& r) { return r.raw == target && r.type == type; });
  bool still = std::any_of(_relations.begin(), _relations.end(), [&](auto& r) { return r.raw == target; });
  if (!still && target) target->RemoveDependent(this);
}

void Object::RemoveRelations(Object* target) {
  std::erase_if(_relations, [&](const Relation& r) { return r.raw == target; });
  if (target) target->RemoveDependent(this);
}

bool Object::hasRelation(Object* target, RelationType type) const {
  if (type == RelationType::Size)
    return hasRelation(target, RelationType::Width) && hasRelation(target, RelationType::Height);
  return std::any_of(_relations.begin(), _relations.end(),
                     [&](const Relation& r) { return r.raw == target && r.type == type; });
}

void Object::OnTargetSizeChanged(Object* target) {
  // Width and height relations first, so centring uses the new own size.
  float w = _rawWidth, h = _rawHeight;
  for (auto& r : _relations) {
    if (r.raw != target) continue;
    if (r.type == RelationType::Width) w = target->_rawWidth + r.dx;
    if (r.type == RelationType::Height) h = target->_rawHeight + r.dy;
  }
  if (w != _rawWidth || h != _rawHeight) SetSize(w, h);
  for (auto& r : _relations)
    if (r.raw == target) ApplyRelation(r);
}

void Object::ApplyRelation(Relation& r) {
  Object* t = r.raw;
  if (r.type == RelationType::Center_Center) {
    float tx = t == _parent ? 0 : t->_x;
    SetPosition(tx + t->_rawWidth / 2 + r.dx - _rawWidth / 2, _y);
  } else if (r.type == RelationType::Middle_Middle) {
    float ty = t == _parent ? 0 : t->_y;
    SetPosition(_x, ty + t->_rawHeight / 2 + r.dy - _rawHeight / 2);
  }
}

// ---- Package set-up

// Section 0 of a child record: the common properties.
void Object::set_group(Group* g) {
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
  float x = buffer.ReadFloat(), y = buffer.ReadFloat();
  float w = buffer.ReadFloat(), h = buffer.ReadFloat();
  float sx = buffer.ReadFloat(), sy = buffer.ReadFloat();
  float a = buffer.ReadFloat();
  bool visible = buffer.ReadBool(), touchable = buffer.ReadBool();
  int order = buffer.ReadInt();
  if (!buffer.ok()) return;
  SetPosition(x, y);
  if (w >= 0 && h >= 0) SetSize(w, h);
  SetScale(sx, sy);
  set_alpha(a);
  set_visible(visible);
  set_touchable(touchable);
  _sortingOrder = order;
}

// Section 2: relations, targets by sibling index (-1: the parent).
void Object::Setup_AfterAdd(ByteBuffer& buffer, size_t beginPos) {
  if (!buffer.Seek(beginPos, 2)) return;
  int count = buffer.ReadUshort();
  for (int i = 0; i < count && buffer.ok(); ++i) {
    int target = buffer.ReadShort();
    auto type = static_cast<RelationType>(buffer.ReadByte());
    if (!buffer.ok() || static_cast<int>(type) > static_cast<int>(RelationType::Middle_Middle)) break;
    Object* t = nullptr;
    if (target < 0) t = _parent;
    else if (_parent) t = _parent->GetChildAt(static_cast<size_t>(target));
    if (t) AddRelation(t, type);
  }
  int groupIndex = buffer.ReadShort();
  if (buffer.ok() && groupIndex >= 0 && _parent) {
    if (auto* g = dynamic_cast<Group*>(_parent->GetChildAt(static_cast<size_t>(groupIndex)))) {
      set_group(g);
      if (_group == g) HandleVisibleChanged();
    }
  }
}

void Object::Dispose() {
  if (_disposed) return;
  _disposed = true;
  auto keep = weak_from_this().lock();
  RemoveFromParent();
  for (auto& r : _relations)
    if (auto t = r.target.lock()) t->RemoveDependent(this);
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
