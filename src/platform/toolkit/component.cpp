/*
 * Keeps two orders in step: the child list, sorted by draw order, and the display objects inside
 * the container. Adding, moving and removing children edit the list, mark the controllers'
 * follower lists stale and then correct the display side. A controller's page change arrives in
 * ApplyController, which updates gears and bound buttons from the cached follower list and falls
 * back to walking the children when a step changes that list. ConstructFromResource builds a whole
 * component from its package description, where controllers, children and bindings must come in
 * that order. The image, graph and group code at the end forwards to a display object or to
 * siblings.
 */
#include "platform/toolkit/component.h"

#include <algorithm>

#include "platform/engine/log.h"
#include "platform/toolkit/controller.h"
#include "platform/toolkit/gear.h"
#include "platform/toolkit/object_factory.h"
#include "platform/toolkit/package.h"
#include "platform/toolkit/toolkit_internal.h"
#include "platform/toolkit/transition.h"
#include "platform/toolkit/widgets.h"

namespace gui {

namespace {

// The controllers' lists of followers are found again after the children change.
void ChildrenChanged(const std::vector<std::shared_ptr<Controller>>& controllers) {
  for (auto& c : controllers) c->InvalidateFollowers();
}

// The children from `first` on follow `c`, by a walk of the children. By index: a gear may
// change the children's order (a sorting order), or a button's listener the children
// themselves; each child is kept alive while it is applied.
void WalkChildren(const std::vector<std::shared_ptr<Object>>& children, Controller* c, bool animate, size_t first) {
  // The size is read again on each pass because applying a gear may add or remove children.
  for (size_t i = first; i < children.size(); ++i) {
    Object* child = children[i].get();
    if (child->hasGears()) {
      auto keep = child->hasAnyListeners() ? children[i] : nullptr;
      child->ApplyGears(c, animate);
    }
    if (auto* b = child->asButton(); b && b->relatedController() == c) b->set_selected(c->selectedPageId() == b->relatedPageId());
  }
}

// The rest of one child's visit of the walk after a step of the controller's list: its gears
// bound to `c` from kind `from` on, its display gears as one update after them (unless done),
// then the child as a bound button.
void FinishChild(Object* child, Controller* c, bool animate, int from, bool displayDone) {
  bool display = false;
  for (int t = 0; t < kGearTypeCount; ++t) {
    auto type = static_cast<GearKind>(t);
    Gear* g = child->gear(type);
    if (!g || g->controller() != c) continue;
    // Display gears are just noted here, even below `from`, because UpdateGearDisplay settles them
    // together. With `from` 4, other kinds 0 to 3 count as done and those from 4 on are applied;
    // kGearTypeCount skips them all.
    if (type == GearKind::Display || type == GearKind::Display2) display = true;
    else if (t >= from) g->Apply(animate);
  }
  if (display && !displayDone) child->UpdateGearDisplay();
  if (auto* b = child->asButton(); b && b->relatedController() == c) b->set_selected(c->selectedPageId() == b->relatedPageId());
}

}  // namespace

// ---- Component

Component::Component() = default;
// Controllers, transitions and children are shared and may outlive the component, so their links
// back to it are cut here.
Component::~Component() {
  for (auto& c : _controllers) c->Detach();
  for (auto& t : _transitions) t->Detach();
  for (auto& c : _children) c->_parent = nullptr;
}

// ---- Controllers

Controller* Component::AddController(const std::string& name) {
  auto c = std::make_shared<Controller>(this, name);
  AddController(c);
  return c.get();
}

void Component::AddController(std::shared_ptr<Controller> c) {
  if (!c) return;
  _controllers.push_back(c);
  // The controller is in the list before it is applied, and the children jump to its page without
  // animation.
  ApplyController(c.get(), false);
}

Controller* Component::GetController(const std::string& name) const {
  for (auto& c : _controllers)
    if (c->name() == name) return c.get();
  return nullptr;
}

Controller* Component::GetControllerAt(size_t index) const {
  return index < _controllers.size() ? _controllers[index].get() : nullptr;
}

std::shared_ptr<Controller> Component::SharedController(const Controller* c) const {
  for (auto& x : _controllers)
    if (x.get() == c) return x;
  return nullptr;
}

void Component::RemoveController(Controller* c) {
  // Holds the controller through the erase and the loop below, which still compares against `c`;
  // without it the last reference could go too early.
  auto keep = SharedController(c);
  if (!keep) return;
  std::erase(_controllers, keep);
  keep->Detach();
  // Gears and buttons bound to it let go (their weak links expire with the last holder).
  for (auto& child : _children) {
    for (int t = 0; t < kGearTypeCount; ++t)
      if (Gear* g = child->gear(static_cast<GearKind>(t)); g && g->controller() == c) g->set_controller(nullptr);
    if (auto* b = dynamic_cast<Button*>(child.get()); b && b->relatedController() == c) b->set_relatedController(nullptr);
  }
}


void Component::ApplyController(Controller* c, bool animate) {
  if (!c) return;
  // Unbound radio buttons take the pages in child order. With an unbound A, a B bound to another
  // controller and an unbound C, A gets page 0 and C page 1, since B does not advance the count.
  // Buttons beyond the last page stay unbound.
  if (c->autoRadioGroup) {
    size_t page = 0;
    for (auto& child : _children) {
      auto* b = dynamic_cast<Button*>(child.get());
      if (!b || b->mode() != Button::Mode::Radio) continue;
      if (!b->relatedController() && page < c->pageCount()) b->set_relatedController(c, c->GetPageId(page));
      if (b->relatedController() == c) ++page;
    }
  }
  // The cached follower list belongs to the controller's own parent, so a controller of another
  // component is applied by the plain walk.
  if (c->parent() != this) return WalkChildren(_children, c, animate, 0);
  // The controller's list of followers is the walk's result, kept until something it depends
  // on changes. A step may change that (a listener adds or removes children, binds or drops a
  // gear); the rest is then done by the walk, from the next child on, as if it had walked
  // from the start.
  auto keep = c->weak_from_this().lock();
  if (c->_followersStale) c->FindFollowers();
  // Read after the possible rebuild, so a later difference means that a step in this loop has
  // changed the followers.
  const uint64_t version = c->_followersVersion;
  const size_t count = c->_followers.size();
  for (size_t i = 0; i < count; ++i) {
    // Copied, not referenced, because the step below may cause the list to be rebuilt while the
    // entry is still needed.
    const Controller::Follower f = c->_followers[i];
    std::shared_ptr<Object> hold;
    if (f.object->hasAnyListeners()) hold = f.object->weak_from_this().lock();
    switch (f.kind) {
      case Controller::Follower::Kind::Gear: f.gear->ApplyPage(*c, animate); break;
      case Controller::Follower::Kind::Display: f.object->UpdateGearDisplay(); break;
      case Controller::Follower::Kind::Button: {
        auto* b = f.object->asButton();
        b->set_selected(c->selectedPageId() == b->relatedPageId());
        break;
      }
    }
    if (c->_followersVersion != version) {
      // The child finishes its visit when it is surely alive: held here, or still a child.
      if (hold || GetChildIndex(f.object) >= 0) {
        using Kind = Controller::Follower::Kind;
        // A child's order is ordinary gears, then display, then button. A change during gear kind
        // 2 therefore resumes at kind 3 with display still to do, while a change during the
        // display step leaves just the button. After a button step nothing of the child remains.
        if (f.kind == Kind::Gear) FinishChild(f.object, c, animate, static_cast<int>(f.gear->type()) + 1, false);
        else if (f.kind == Kind::Display) FinishChild(f.object, c, animate, kGearTypeCount, true);
      }
      return WalkChildren(_children, c, animate, f.child + 1);
    }
  }
}

void Component::ApplyAllControllers() {
  for (auto& c : _controllers) ApplyController(c.get(), false);
}

void Component::PlayAutoTransitions() {
  // Iterates over a copy, so starting a transition may change the component's list without
  // upsetting the loop.
  auto list = _transitions;
  for (auto& t : list)
    if (t->autoPlay) t->Play(t->autoPlayTimes, t->autoPlayDelay);
}

void Component::CreateDisplayObject() {
  _container = std::make_shared<Container>();
  set_displayObject(_container);
}

// Until this runs, the root and the children's container are one object. Afterwards the root holds
// a content container that holds the children. A second call does nothing.
void Component::SetupScroll() {
  if (_scrollPane) return;
  auto content = std::make_shared<Container>();
  Container* root = rootContainer();
  // The children's display objects move into the content container, order kept.
  auto displays = root->children();
  for (auto& d : displays) content->AddChild(d);
  root->AddChild(content);
  // Must be switched before the scroll pane is made, so that container() already gives the content
  // and not the root.
  _container = content;
  _scrollPane = std::make_unique<ScrollPane>(this);
  _scrollPane->OnOwnerSizeChanged();
}

std::shared_ptr<DisplayObject> Component::mask() const { return _container->mask(); }
void Component::set_mask(std::shared_ptr<DisplayObject> mask) { _container->set_mask(std::move(mask)); }
bool Component::opaque() const { return rootContainer()->opaque(); }
void Component::set_opaque(bool v) { rootContainer()->set_opaque(v); }

Object* Component::AddChild(std::shared_ptr<Object> child) {
  if (!child) return nullptr;
  // A child that is already here keeps its place; AddChildAt would move it.
  if (child->_parent == this) return child.get();
  size_t hi = 0;
  for (auto& c : _children)
    if (c->_drawOrder <= child->_drawOrder) ++hi;
  // Equal orders keep their insertion order: after the last child whose order is not greater.
  size_t index = 0;
  // With orders 0, 0, 5 and a new child of order 0, the index becomes 2, after its equals and
  // before the 5.
  for (size_t i = 0; i < _children.size(); ++i)
    if (_children[i]->_drawOrder <= child->_drawOrder) index = i + 1;
  (void)hi;
  return AddChildAt(std::move(child), index);
}

Object* Component::AddChildAt(std::shared_ptr<Object> child, size_t index) {
  if (!child || child.get() == this) return nullptr;
  if (child->_parent == this) {
    SetChildIndex(child.get(), index);
    return child.get();
  }
  // The old parent lets go first, so the child is in one list at a time. `child` keeps it alive in
  // between.
  if (child->_parent) child->_parent->RemoveChild(child.get());
  size_t lo = 0, hi = 0;
  for (auto& c : _children) {
    if (c->_drawOrder < child->_drawOrder) ++lo;
    if (c->_drawOrder <= child->_drawOrder) ++hi;
  }
  // `lo` is the start of the run of equal orders and `hi` its end. For orders 0, 0, 5, 5, 9 and a
  // new child of order 5, they are 2 and 4, so a request for index 0 lands at 2.
  index = std::clamp(index, lo, hi);
  child->_parent = this;
  _children.insert(_children.begin() + index, child);
  ChildrenChanged(_controllers);
  // Comes after the insertion, because the display position is worked out from the child's place
  // in the list.
  SyncChildDisplay(child.get());
  return child.get();
}

// Places the display object just before that of the next sibling which has one in the container,
// or at the end if there is none. Siblings without a display object there are skipped, so display
// indices can differ from child indices.
void Component::SyncChildDisplay(Object* child) {
  auto d = child->displayObject();
  if (!d) return;
  int i = GetChildIndex(child);
  size_t displayIndex = _container->numChildren();
  for (size_t k = static_cast<size_t>(i) + 1; k < _children.size(); ++k) {
    auto next = _children[k]->displayObject();
    int at = next ? _container->GetChildIndex(next.get()) : -1;
    if (at >= 0) {
      displayIndex = static_cast<size_t>(at);
      // Moving the object first takes it out of its old slot, which shifts later ones down. From
      // position 0 to before position 3, the target is therefore 2.
      if (d->parent() == _container.get() && _container->GetChildIndex(d.get()) < at) --displayIndex;
      break;
    }
  }
  _container->AddChildAt(d, displayIndex);
}

std::shared_ptr<Object> Component::RemoveChild(Object* child, bool dispose) {
  int i = GetChildIndex(child);
  if (i < 0) return nullptr;
  return RemoveChildAt(static_cast<size_t>(i), dispose);
}

std::shared_ptr<Object> Component::RemoveChildAt(size_t index, bool dispose) {
  if (index >= _children.size()) return nullptr;
  // This reference keeps the child alive after the erase and is what the caller receives.
  auto child = _children[index];
  _children.erase(_children.begin() + index);
  ChildrenChanged(_controllers);
  // The child has left the list and lost its parent before its display object goes and before it
  // is disposed, so code run by those steps sees a detached child.
  child->_parent = nullptr;
  if (auto d = child->displayObject(); d && d->parent() == _container.get()) _container->RemoveChild(d.get());
  if (dispose) child->Dispose();
  return child;
}

// Removes from the end, so the remaining children do not shift. The list is checked afresh on each
// pass, so a child added meanwhile goes too.
void Component::RemoveChildren(bool dispose) {
  while (!_children.empty()) RemoveChildAt(_children.size() - 1, dispose);
}

// Returns the first match in child order, so a later child with the same name is not found this
// way.
Object* Component::GetChild(const std::string& name) const {
  for (auto& c : _children)
    if (c->name() == name) return c.get();
  return nullptr;
}

Object* Component::GetChildAt(size_t index) const {
  return index < _children.size() ? _children[index].get() : nullptr;
}

Object* Component::GetChildById(const std::string& id) const {
  for (auto& c : _children)
    if (c->id() == id) return c.get();
  return nullptr;
}

// Compares addresses without reading `child`. ApplyController relies on that when it asks whether
// an object it does not hold is still a child.
int Component::GetChildIndex(const Object* child) const {
  for (size_t i = 0; i < _children.size(); ++i)
    if (_children[i].get() == child) return static_cast<int>(i);
  return -1;
}

void Component::SetChildIndex(Object* child, size_t index) {
  int old = GetChildIndex(child);
  if (old < 0) return;
  auto keep = _children[old];
  _children.erase(_children.begin() + old);
  size_t lo = 0, hi = 0;
  for (auto& c : _children) {
    if (c->_drawOrder < keep->_drawOrder) ++lo;
    if (c->_drawOrder <= keep->_drawOrder) ++hi;
  }
  // The index counts places with the child already taken out: moving A to 2 in A, B, C leaves B, C
  // and gives B, C, A. It is then held inside the run of equal draw orders, as in AddChildAt.
  index = std::clamp(index, lo, hi);
  _children.insert(_children.begin() + index, keep);
  ChildrenChanged(_controllers);
  SyncChildDisplay(keep.get());
}

Transition* Component::GetTransition(const std::string& name) const {
  for (auto& t : _transitions)
    if (t->name() == name) return t.get();
  return nullptr;
}

Transition* Component::GetTransitionAt(size_t index) const {
  return index < _transitions.size() ? _transitions[index].get() : nullptr;
}

void Component::HandleSizeChanged() {
  Object::HandleSizeChanged();
  if (_scrollPane) _scrollPane->OnOwnerSizeChanged();
}

// The component description (see docs/formats.md): section 0 size and flags, 1 children,
// 2 transitions, 3 the extension.
void Component::ConstructFromResource() {
  if (!_packageItem) return;
  auto item = _packageItem;
  // A buffer object of its own gives this build a separate read position, so the item's data can
  // be read again for another instance.
  ByteBuffer buf = item->rawData;
  buf.set_position(0);
  if (!buf.Seek(0, 0)) {
    eng::Log::Error("ui: component " + item->name + " has no description");
    return;
  }
  float w = buf.ReadFloat(), h = buf.ReadFloat();
  bool opaqueFlag = buf.ReadBool(), scroll = buf.ReadBool();
  SetSourceSize(w, h);
  SetSize(w, h);
  set_opaque(opaqueFlag);
  // Done before any child exists, so the children's display objects go straight into the content
  // container.
  if (scroll) SetupScroll();

  // Controllers first: the children's gears and buttons bind to them.
  if (buf.Seek(0, 4)) {
    int count = buf.ReadUshort();
    for (int i = 0; i < count && buf.ok(); ++i)
      if (auto c = Controller::Read(buf, this)) _controllers.push_back(c);
  }

  // Remembers where each child's record begins for a second pass, which runs when all siblings
  // exist and can thus bind to ones that come later in the data.
  std::vector<std::pair<Object*, size_t>> built;
  if (buf.Seek(0, 1)) {
    int count = buf.ReadUshort();
    for (int i = 0; i < count && buf.ok(); ++i) {
      uint32_t len = buf.ReadUint();
      size_t begin = buf.position();
      // A record that claims to reach past the end stops the loop. For one that begins at 100 with
      // length 40, the buffer must hold at least 140 bytes.
      if (!buf.ok() || begin + len > buf.length()) break;
      buf.Seek(begin, 0);
      auto type = static_cast<ObjectKind>(buf.ReadByte());
      buf.ReadString();  // id
      buf.ReadString();  // name
      std::string src = buf.ReadString(), pkgId = buf.ReadString();
      std::shared_ptr<Object> child;
      if (!src.empty()) {
        // An empty package id means the package that owns this component.
        Package* pkg = pkgId.empty() ? item->owner : Package::GetById(pkgId);
        auto srcItem = pkg ? pkg->GetItem(src) : nullptr;
        if (srcItem) srcItem = srcItem->getBranch();
        if (srcItem) {
          child = ObjectFactory::NewObject(srcItem);
          if (child) child->ConstructFromResource();
        } else {
          eng::Log::Warning("ui: " + item->name + ": a child names the missing item " + src);
        }
      }
      // A missing item still yields a bare object of the recorded kind, so its name, settings and
      // place among the siblings are kept.
      if (!child) child = ObjectFactory::NewObject(type);
      if (child) {
        child->Setup_BeforeAdd(buf, begin);
        detail::ApplyKindSettings(child.get(), buf, begin);
        AddChild(child);
        built.emplace_back(child.get(), begin);
      }
      // Jumps to the next record however much of this one was read, so unread data at its end does
      // no harm.
      buf.set_position(begin + len);
    }
  }
  for (auto& [child, begin] : built) {
    child->Setup_AfterAdd(buf, begin);
    detail::BindKindSettings(child, this, buf, begin);
  }

  if (buf.Seek(0, 2)) {
    int count = buf.ReadUshort();
    for (int i = 0; i < count && buf.ok(); ++i) {
      auto t = Transition::Read(buf, this);
      if (t) _transitions.push_back(t);
    }
  }
  // The extension is read after the children were added and bound, so a widget can look up its
  // parts by name.
  if (buf.Seek(0, 3)) ConstructWidget(buf);
  if (buf.Seek(0, 5)) detail::ApplyComponentSettings(this, buf);
  if (!buf.ok()) eng::Log::Error("ui: component " + item->name + " has a truncated description");
  // Applied once everything is bound, without animation, so OnConstruct already sees the children
  // in their starting state. This also happens after a truncated description, with whatever was
  // read.
  ApplyAllControllers();
  OnConstruct();
}

void Component::ConstructWidget(ByteBuffer&) {}

void Component::Dispose() {
  if (_disposed) return;
  for (auto& t : _transitions) t->Stop(false, false);
  for (auto& c : _controllers) c->Detach();
  // Works on a copy, because disposing a child may change the list. The copy also keeps the
  // children alive until this function ends, after _children is cleared.
  auto children = _children;
  for (auto& c : children) c->Dispose();
  _children.clear();
  ChildrenChanged(_controllers);
  Object::Dispose();
}

// ---- Image

Image::Image() { _touchable = false; }

void Image::CreateDisplayObject() { set_displayObject(std::make_shared<Sprite>()); }

std::shared_ptr<Texture> Image::texture() const { return image()->texture(); }

void Image::set_texture(std::shared_ptr<Texture> texture) {
  image()->set_texture(std::move(texture));
  // The object's size is given to the sprite again, so the image keeps its layout size whatever
  // the new texture measures.
  image()->SetSize(_rawWidth, _rawHeight);
}

Color Image::color() const { return image()->color(); }
void Image::set_color(Color c) { image()->set_color(c); }

void Image::ConstructFromResource() {
  if (!_packageItem) return;
  auto item = _packageItem->getBranch();
  // Loading comes first because the texture is taken from the item a few lines below.
  item->Load();
  SetSourceSize(static_cast<float>(item->width), static_cast<float>(item->height));
  image()->scale9Grid = item->scale9Grid;
  image()->tiled = item->tiled;
  image()->set_texture(item->texture);
  SetSize(static_cast<float>(item->width), static_cast<float>(item->height));
}

void Image::Setup_BeforeAdd(ByteBuffer& buffer, size_t beginPos) {
  Object::Setup_BeforeAdd(buffer, beginPos);
  if (!buffer.Seek(beginPos, 1)) return;
  Color c = buffer.ReadColor();
  // A truncated colour is ignored and the present tint stays.
  if (buffer.ok()) set_color(c);
}

// ---- Graph

Graph::Graph() = default;

void Graph::CreateDisplayObject() { set_displayObject(std::make_shared<Shape>()); }

void Graph::DrawRect(float width, float height, float lineSize, Color lineColor, Color fillColor) {
  // The shape's call takes no dimensions, so the size has to be set on the object first.
  SetSize(width, height);
  shape()->DrawRect(lineSize, lineColor, fillColor);
}

void Graph::Clear() { shape()->Clear(); }

// Section 1: u8 shape (0 none, 1 rectangle), f32 line size, line colour, fill colour.
void Graph::Setup_BeforeAdd(ByteBuffer& buffer, size_t beginPos) {
  Object::Setup_BeforeAdd(buffer, beginPos);
  if (!buffer.Seek(beginPos, 1)) return;
  int kind = buffer.ReadByte();
  float line = buffer.ReadFloat();
  Color lc = buffer.ReadColor(), fc = buffer.ReadColor();
  // Kinds other than 1 draw nothing, and so does a truncated record.
  if (buffer.ok() && kind == 1) shape()->DrawRect(line, lc, fc);
}

// ---- Group

Group::Group() { _touchable = false; }

// Found by scanning the siblings on each call, so nothing has to be updated when a child changes
// group. A group without a parent has no members.
std::vector<Object*> Group::members() const {
  std::vector<Object*> out;
  if (!_parent) return out;
  for (auto& c : _parent->children())
    if (c->group() == this) out.push_back(c.get());
  return out;
}

void Group::HandleVisibleChanged() {
  Object::HandleVisibleChanged();
  // A member that is itself a group passes the change on to its own members through this same
  // override.
  for (Object* m : members()) m->HandleVisibleChanged();
}

}  // namespace gui
