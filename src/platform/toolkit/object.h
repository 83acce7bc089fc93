// Object: the UI object that packages, screens and scripts work with. It owns one display
// object (made by CreateDisplayObject when the object is built with gui::New) and keeps its
// properties itself, so a subclass constructor may set them before the display object exists.
//
// Objects are owned by shared_ptr: a component owns its children, scripts may hold objects
// too; `parent()` is a back-link. Build every object with gui::New<T>(...) (or the object
// factory): it runs the construction steps that need virtual calls.
//
// Relations keep an object's edges, centre or size in step with a target (its parent or a
// sibling): see RelationKind and relation.cpp. Main thread only.
#pragma once

#include <any>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/byte_buffer.h"
#include "platform/toolkit/display_object.h"
#include "platform/toolkit/events.h"
#include "platform/toolkit/types.h"

namespace gui {

class Controller;
class Button;
class Component;
class Gear;
class Group;
enum class GearKind : uint8_t;
class Stage;
class PackageItem;

class Object : public EventDispatcher, public std::enable_shared_from_this<Object> {
 public:
  Object();
  ~Object() override;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // Unique per object and process run ("_n1", "_n2", ...).
  const std::string& id() const { return _id; }
  const std::string& name() const { return _name; }
  void set_name(std::string name) { _name = std::move(name); }
  // Free data for users (scripts, the host's classes).
  std::any data;

  float x() const { return _x; }
  float y() const { return _y; }
  void set_x(float v) { SetPosition(v, _y); }
  void set_y(float v) { SetPosition(_x, v); }
  void SetPosition(float x, float y);
  // Reading a size first makes sure of it (a pending layout runs).
  float width();
  float height();
  void set_width(float w) { SetSize(w, _rawHeight); }
  void set_height(float h) { SetSize(_rawWidth, h); }
  void SetSize(float w, float h);
  float rawWidth() const { return _rawWidth; }
  float rawHeight() const { return _rawHeight; }
  float sourceWidth() const { return _sourceWidth; }
  float sourceHeight() const { return _sourceHeight; }
  void SetSourceSize(float w, float h) { _sourceWidth = w; _sourceHeight = h; }
  float scaleX() const { return _scaleX; }
  float scaleY() const { return _scaleY; }
  void SetScale(float sx, float sy);
  float alpha() const { return _alpha; }
  void set_alpha(float a);
  // Rotation in degrees (clockwise) and skew in degrees, around the pivot: tweened and driven
  // by gears and transitions; the display object draws and hit-tests them.
  float rotation() const { return _rotation; }
  void set_rotation(float degrees);
  float skewX() const { return _skewX; }
  float skewY() const { return _skewY; }
  void SetSkew(float x, float y);
  // The point scaling, rotation and skew happen around, as a fraction of the size (0, 0: the
  // top-left corner).
  float pivotX() const { return _pivotX; }
  float pivotY() const { return _pivotY; }
  void SetPivot(float x, float y);
  // Dragging: while set, gears leave the object's position alone (the stage or a script moves
  // it).
  bool dragging() const { return _dragging; }
  void set_dragging(bool v) { _dragging = v; }
  // Dragged by the pointer (drag_drop.h): a press that moves past the drag threshold drags
  // the object, kept inside dragBounds (stage units) when set; DragStart (its default
  // prevented: no drag), DragMove and DragEnd go to the object.
  bool draggable() const { return _draggable; }
  void set_draggable(bool v);
  std::optional<Rect> dragBounds;
  bool visible() const { return _visible; }
  void set_visible(bool v);
  bool touchable() const { return _touchable; }
  void set_touchable(bool v);
  // Children of a component are drawn in ascending sorting order (stable).
  int drawOrder() const { return _drawOrder; }
  void set_drawOrder(int order);
  std::shared_ptr<ColorFilter> filter() const { return _filter; }
  void set_filter(std::shared_ptr<ColorFilter> f);
  // Greyed out: drawn through a desaturating filter instead of its own filter while set
  // (the filter comes back when it is cleared). Touch is not changed.
  bool grayed() const { return _grayed; }
  void set_grayed(bool v);

  Component* parent() const { return _parent; }
  Group* group() const { return _group; }
  // A group that is this object, or lies in it through its own groups, is refused: groups
  // never contain themselves (a package's bytes may say so).
  void set_group(Group* g);
  // On the stage: its display object is under the stage's display root.
  bool onStage() const;
  // The object under the pointer is focused while it is pressed or hovered.
  bool focused() const;
  // A press on a focusable object (or inside it) gives it the stage's focus: keys go to it
  // (Stage::focus()).
  bool focusable() const { return _focusable; }
  void set_focusable(bool v) { _focusable = v; }
  Stage* root() const;
  void RemoveFromParent();
  // Centres the object in its parent (or the root when it has none).
  void Center();

  std::shared_ptr<DisplayObject> displayObject() const { return _displayObject; }

  // The package item the object was made from (null for objects made by type).
  std::shared_ptr<PackageItem> packageItem() const { return _packageItem; }
  void set_packageItem(std::shared_ptr<PackageItem> item) { _packageItem = std::move(item); }
  // "ui://" + package id + item id, or empty.
  std::string resourceURL() const;

  // The object as a button, or null (cheaper than a cast on hot paths).
  virtual Button* asButton() { return nullptr; }

  // Gears (gear.h): GetGear makes the gear of a kind on first use; gear() is null until then.
  Gear* GetGear(GearKind type);
  Gear* gear(GearKind type) const;
  bool hasGears() const;
  // Applies the gears bound to `c` (every gear when null).
  void ApplyGears(Controller* c = nullptr, bool animate = true);
  // Shown by its display gears (Display, and Display2 combined with it).
  bool gearDisplayed() const { return !_gearHidden; }
  void UpdateGearDisplay();
  // Shown, in a shown group, on a page its display gears show it on.
  bool internalVisible() const;

  // Relations. Each keeps what it finds when it is made: an offset between an edge (or the
  // centre) of the object and one of the target, or a size difference; with `percent`, the
  // place or size as a fraction of the target's size instead. Several relations may join one
  // pair. They hold while either side moves or resizes (a sibling target's moves count; the
  // parent's own place does not), always from the kept values, so many changes do not drift.
  // Moving or resizing the object itself keeps the new place: its relations take it as theirs.
  void AddRelation(Object* target, RelationKind type, bool percent = false);
  void RemoveRelation(Object* target, RelationKind type);
  void RemoveRelations(Object* target);
  bool hasRelation(Object* target, RelationKind type) const;
  size_t relationCount() const { return _relations.size(); }

  // Convenience listeners.
  int onClick(EventCallback callback, ListenerKey key = {}) {
    return AddEventListener(Events::Click, std::move(callback), key);
  }
  void offClick(const ListenerKey& key) { RemoveEventListener(Events::Click, key); }

  // Frees the display object and listeners; children too for components. Safe to call twice;
  // the object stays safe to touch afterwards.
  virtual void Dispose();
  bool isDisposed() const { return _disposed; }

  // Construction steps, in the order the toolkit calls them:
  //  New<T>(): constructor, CreateDisplayObject(), OnCreated()
  //  from a package: ConstructFromResource() for an object made from an item; for a child of a
  //  component, Setup_BeforeAdd(buffer, beginPos) before it is added and
  //  Setup_AfterAdd(buffer, beginPos) once all siblings exist (relations).
  virtual void ConstructFromResource() {}
  virtual void Setup_BeforeAdd(ByteBuffer& buffer, size_t beginPos);
  virtual void Setup_AfterAdd(ByteBuffer& buffer, size_t beginPos);

  // Hook before a size is read.
  virtual void EnsureSizeCorrect();

  EventDispatcher* bubbleParent() const override;

  // Called by the display list when the object's display object joins or leaves the stage.
  void NotifyStage(bool onStage);

  static int liveCount();

 protected:
  template <class T, class... Args>
  friend std::shared_ptr<T> New(Args&&... args);
  friend class Component;
  friend class Group;

  // Makes _displayObject (default: a plain Container).
  virtual void CreateDisplayObject();
  // Runs after CreateDisplayObject, from New<T>.
  virtual void OnCreated() {}
  virtual void HandleSizeChanged();
  virtual void HandlePositionChanged();
  virtual void HandleVisibleChanged();
  virtual void HandleAlphaChanged();
  // Applies the stored properties to a new display object.
  void SyncDisplayObject();
  // The filter the display object draws through: the grey one while greyed, else the own.
  std::shared_ptr<ColorFilter> effectiveFilter() const;
  void set_displayObject(std::shared_ptr<DisplayObject> d);
  // Sets the size without firing relations/events (used by auto-sizing subclasses with
  // care); SetSize is the normal path.
  void SetSizeDirectly(float w, float h);

  // What every move, resize or change of look reads and writes, declared together so that it
  // shares few cache lines: the relations and the objects that follow this one, the place,
  // size and look, and the display object.
 private:
  struct Relation {
    std::weak_ptr<Object> target;
    Object* raw = nullptr;
    RelationKind type;
    bool percent = false;
    float kept = 0;  // the offset, size difference or fraction kept by the relation
  };
  std::vector<Relation> _relations;
  // Objects whose relations target this one. Both sides hold weak links: either may be
  // destroyed first (a component's children die inside its own destruction).
  struct Dependent {
    std::weak_ptr<Object> obj;
    Object* raw = nullptr;
  };
  std::vector<Dependent> _dependents;
  bool _applyingRelations = false;

 protected:
  float _x = 0, _y = 0, _rawWidth = 0, _rawHeight = 0, _sourceWidth = 0, _sourceHeight = 0;
  float _scaleX = 1, _scaleY = 1, _alpha = 1;
  float _rotation = 0, _skewX = 0, _skewY = 0, _pivotX = 0, _pivotY = 0;
  bool _dragging = false, _gearHidden = false;
  bool _visible = true, _touchable = true, _grayed = false, _focusable = false;
  bool _draggable = false, _dragPending = false;
  std::shared_ptr<DisplayObject> _displayObject;
  std::string _id, _name;
  std::array<std::unique_ptr<Gear>, 10> _gears;
  int _dragListeners[3] = {0, 0, 0};
  Vec2 _dragPointer, _dragOrigin;
  int _drawOrder = 0;
  std::shared_ptr<ColorFilter> _filter;
  Component* _parent = nullptr;
  Group* _group = nullptr;
  std::shared_ptr<PackageItem> _packageItem;
  bool _disposed = false;
  bool _stageNotified = false;

 private:
  void Capture(Relation& r) const;
  void OnTargetChanged(Object* target);
  void NotifyRelations();
  void Init();  // called by New<T>
  void RemoveDependent(Object* d);
};

// Builds a UI object of class T: constructor, then the virtual construction steps.
template <class T, class... Args>
std::shared_ptr<T> New(Args&&... args) {
  auto obj = std::make_shared<T>(std::forward<Args>(args)...);
  static_cast<Object*>(obj.get())->Init();
  return obj;
}

}  // namespace gui
