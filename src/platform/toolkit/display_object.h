// The display list: what is drawn and hit-tested. UI objects (Object) own display objects;
// a display object knows its owner by a back-link.
//
//   DisplayObject   position, scale, rotation, skew, pivot, size, alpha, visible, touchable,
//                   colour filter
//   Container       children, a mask (its bounds clip the children), opaque, an owner, a
//                   per-frame update callback while on the stage, a "make sure of your
//                   size" hook
//   Shape           cleared or a filled rectangle with an outline
//   Image           a texture or region, tinted, stretched, nine-sliced or tiled
//   TextField       text_field.h
//
// Coordinates are in the parent's space; the stage container is the root. Main thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/color_filter.h"
#include "platform/toolkit/events.h"
#include "platform/toolkit/renderer.h"
#include "platform/toolkit/texture.h"
#include "platform/toolkit/types.h"

namespace gui {

class Container;
class Object;
class HitArea;
class Painter;

class DisplayObject : public EventDispatcher, public std::enable_shared_from_this<DisplayObject> {
 public:
  DisplayObject();
  ~DisplayObject() override;

  const std::string& name() const { return _name; }
  void set_name(std::string name) { _name = std::move(name); }

  float x() const { return _x; }
  float y() const { return _y; }
  void SetPosition(float x, float y) { _x = x; _y = y; }
  float scaleX() const { return _scaleX; }
  float scaleY() const { return _scaleY; }
  void SetScale(float sx, float sy) { _scaleX = sx; _scaleY = sy; }
  // Rotation in degrees, clockwise on the screen, and skew in degrees (skewX leans the
  // vertical axis towards -x, skewY turns the horizontal axis towards +y); both turn the object
  // around its pivot.
  float rotation() const { return _rotation; }
  void set_rotation(float degrees) { _rotation = degrees; }
  float skewX() const { return _skewX; }
  float skewY() const { return _skewY; }
  void SetSkew(float x, float y) { _skewX = x; _skewY = y; }
  // The pivot in local units. Scaling keeps it at (x + scaleX * pivot.x, y + scaleY * pivot.y)
  // in the parent (where it is unscaled when the position already allows for the scale's
  // shift, as UI objects set it), and rotation and skew turn the object around that point.
  Vec2 pivot() const { return {_pivotX, _pivotY}; }
  void SetPivot(float x, float y) { _pivotX = x; _pivotY = y; }
  // Rotated or skewed.
  bool turned() const { return _rotation != 0 || _skewX != 0 || _skewY != 0; }
  // Local units -> the parent's units: scale, then skew and rotation around the pivot, then
  // the position.
  Affine LocalTransform() const;
  // A point in the parent's units -> local units (the inverse of LocalTransform).
  Vec2 ParentToLocal(Vec2 p) const { return LocalTransform().Unapply(p); }
  float width() const { return _width; }
  float height() const { return _height; }
  void SetSize(float w, float h);
  float alpha() const { return _alpha; }
  void set_alpha(float a) { _alpha = a; }
  bool visible() const { return _visible; }
  void set_visible(bool v) { _visible = v; }
  bool touchable() const { return _touchable; }
  void set_touchable(bool v) { _touchable = v; }

  // The colour filter applied to what this object (and, for a container, its children) draws.
  std::shared_ptr<ColorFilter> filter() const { return _filter; }
  void set_filter(std::shared_ptr<ColorFilter> f) { _filter = std::move(f); }

  Container* parent() const { return _parent; }
  // The UI object that shows this display object, or null.
  Object* gOwner() const { return _owner; }
  void set_gOwner(Object* owner) { _owner = owner; }
  // Walks up to the nearest display object with an owner.
  Object* FindOwner() const;
  bool onStage() const;
  void RemoveFromParent();

  // Stage coordinates <-> local coordinates (every transform up to the root).
  Vec2 LocalToGlobal(Vec2 p) const;
  Vec2 GlobalToLocal(Vec2 p) const;

  // The deepest touchable object under a local point, or null.
  virtual DisplayObject* HitTest(Vec2 local);
  // Hook: make sure the size is up to date before it is read (containers and text fields).
  virtual void EnsureSizeCorrect() {}
  virtual void Draw(Painter& painter, const DrawState& state);
  virtual void OnSizeChanged() {}

  // A display object's dispatcher bubbles to its parent container.
  EventDispatcher* bubbleParent() const override;

  static int liveCount();

 protected:
  friend class Container;
  std::string _name;
  float _x = 0, _y = 0, _scaleX = 1, _scaleY = 1, _width = 0, _height = 0, _alpha = 1;
  float _rotation = 0, _skewX = 0, _skewY = 0, _pivotX = 0, _pivotY = 0;
  bool _visible = true, _touchable = true;
  std::shared_ptr<ColorFilter> _filter;
  Container* _parent = nullptr;
  Object* _owner = nullptr;
};

class Container : public DisplayObject {
 public:
  Container();
  ~Container() override;

  size_t numChildren() const { return _children.size(); }
  const std::vector<std::shared_ptr<DisplayObject>>& children() const { return _children; }
  void AddChild(std::shared_ptr<DisplayObject> child);
  void AddChildAt(std::shared_ptr<DisplayObject> child, size_t index);
  void RemoveChild(DisplayObject* child);
  void RemoveChildren();
  int GetChildIndex(const DisplayObject* child) const;
  void SetChildIndex(DisplayObject* child, size_t index);

  // The mask: its bounds (in this container's space) clip the children; a turned mask clips
  // by the upright box around it. A mask that is not a
  // child yet is added as the last child; masks are never drawn.
  std::shared_ptr<DisplayObject> mask() const { return _mask; }
  void set_mask(std::shared_ptr<DisplayObject> mask);
  // A fixed clip rectangle in this container's space (scroll panes).
  std::optional<Rect> clipRect;

  // When set, only points inside the area hit this container (or its children there); the
  // area itself takes touches where no child does.
  std::shared_ptr<HitArea> hitArea;

  // Opaque containers catch touches over their own rectangle even where no child is.
  bool opaque() const { return _opaque; }
  void set_opaque(bool v) { _opaque = v; }

  // Called once per frame by the stage's update pass while the container is on the stage.
  std::function<void()> onUpdate;

  // The stage marks its own container; onStage() looks for it.
  bool isStage() const { return _isStage; }
  void set_isStage(bool v) { _isStage = v; }

  DisplayObject* HitTest(Vec2 local) override;
  void Draw(Painter& painter, const DrawState& state) override;

  // Runs onUpdate of this container and every container below it (on-stage pass).
  void RunUpdates();

 private:
  // The upright box around the mask, in this container's space.
  Rect MaskBounds() const;
  std::vector<std::shared_ptr<DisplayObject>> _children;
  std::shared_ptr<DisplayObject> _mask;
  bool _opaque = false;
  bool _isStage = false;
};

class Shape : public DisplayObject {
 public:
  enum class Kind : uint8_t { Empty = 0, Rect = 1, RoundRect = 2, Ellipse = 3, Polygon = 4, RegularPolygon = 5, Line = 6 };
  Kind kind() const { return _kind; }
  void Clear();
  // Meshes (shape_mesh.cpp), all over the current size unless points are given: corner radii
  // top-left, top-right, bottom-right, bottom-left; an ellipse (or its arc from startDegree to
  // endDegree, clockwise from the right); a polygon of points (local units); a regular polygon
  // of `sides` rotated by `rotation` degrees; a line through points, lineSize wide.
  void DrawRoundRect(float lineSize, Color lineColor, Color fillColor, std::array<float, 4> radii);
  void DrawEllipse(float lineSize, Color lineColor, Color fillColor, float startDegree = 0, float endDegree = 360);
  void DrawPolygon(std::vector<Vec2> points, float lineSize, Color lineColor, Color fillColor);
  void DrawRegularPolygon(int sides, float lineSize, Color lineColor, Color fillColor, float rotation = 0);
  void DrawLine(std::vector<Vec2> points, float lineSize, Color lineColor);
  // The fill's outline points (local units) for the current size; empty for Rect and Line.
  std::vector<Vec2> Outline() const;
  // A rectangle over the whole size: an outline `lineSize` wide in `lineColor`, filled with
  // `fillColor`. Follows later size changes.
  void DrawRect(float lineSize, Color lineColor, Color fillColor);
  bool isEmpty() const { return !_filled; }
  Color fillColor() const { return _fill; }
  // Changes the fill of a drawn rectangle (nothing while cleared).
  void set_fillColor(Color c) { _fill = c; }
  DisplayObject* HitTest(Vec2 local) override;
  void Draw(Painter& painter, const DrawState& state) override;

 private:
  bool _filled = false;
  float _lineSize = 0;
  Color _line, _fill;
  Kind _kind = Kind::Empty;
  std::array<float, 4> _radii{};
  float _startDegree = 0, _endDegree = 360, _rotation = 0;
  int _sides = 3;
  std::vector<Vec2> _points;
  void DrawMesh(Painter& painter, const DrawState& s);
};

// How much of an image shows (cooldowns, progress art): a part that grows from an edge
// (Horizontal, Vertical) or a sweep around a corner, an edge's middle or the centre.
enum class FillMode : uint8_t { None = 0, Horizontal = 1, Vertical = 2, Radial90 = 3, Radial180 = 4, Radial360 = 5 };
// Where the fill starts. Horizontal: Left 0, Right 1. Vertical: Top 0, Bottom 1. Radial90: the
// corner BottomLeft 0, TopLeft 1, TopRight 2, BottomRight 3. Radial180 and Radial360: the edge
// Top 0, Bottom 1, Left 2, Right 3.
using FillOrigin = int;

class Sprite : public DisplayObject {
 public:
  FillMode fillMode = FillMode::None;
  FillOrigin fillOrigin = 0;
  bool fillClockwise = true;
  // 0 (nothing shows) to 1 (all of it).
  float fillAmount = 1;
  // The shown part as a triangle fan over the unit square (the first point is the hub), or
  // empty when nothing shows. Exposed for tests.
  std::vector<Vec2> FillPolygon() const;
  std::shared_ptr<Texture> texture() const { return _texture; }
  // Also sets the size to the texture's original size when the size is still 0 x 0.
  void set_texture(std::shared_ptr<Texture> texture);
  Color color() const { return _color; }
  void set_color(Color c) { _color = c; }
  // Nine-slice grid (in texture pixels); unset stretches the whole texture.
  std::optional<Rect> scale9Grid;
  bool tiled = false;
  DisplayObject* HitTest(Vec2 local) override;
  void Draw(Painter& painter, const DrawState& state) override;

 private:
  std::shared_ptr<Texture> _texture;
  Color _color = Color::White();
};

}  // namespace gui
