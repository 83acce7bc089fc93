/*
 * Implements the display tree: nodes with a position, scale, rotation, skew and pivot, containers
 * that hold them, and the shapes and sprites that paint. Drawing walks down from a container,
 * combining transform, alpha, clip and filter into a state for each child, and the leaves turn
 * that state into painter calls. Hit testing walks the same tree from the last child to the first,
 * taking the point back through each child's transform. Parents hold their children by shared
 * pointer while children keep a plain pointer back, so the list and that pointer must change
 * together.
 */
#include "platform/toolkit/display_object.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/toolkit/object.h"
#include "platform/toolkit/hit_area.h"
#include "platform/toolkit/renderer.h"

namespace gui {
namespace {
int g_live = 0;

// Sine and cosine of an angle in degrees; quarter turns are exact (they stay axis-aligned).
std::pair<float, float> SinCos(float degrees) {
  // fmod keeps the sign, so negative angles are lifted into 0 to 360 before the exact cases: −90
  // becomes 270 and 450 becomes 90.
  double d = std::fmod(static_cast<double>(degrees), 360.0);
  if (d < 0) d += 360;
  if (d == 0) return {0.0f, 1.0f};
  if (d == 90) return {1.0f, 0.0f};
  if (d == 180) return {0.0f, -1.0f};
  if (d == 270) return {-1.0f, 0.0f};
  const double r = d * (3.14159265358979323846 / 180.0);
  return {static_cast<float>(std::sin(r)), static_cast<float>(std::cos(r))};
}

// Tells the owners of `d` and everything below it that they joined or left the stage.
void NotifyStageTree(DisplayObject* d, bool onStage) {
  // The owner hears of it before the owners further down.
  if (Object* owner = d->gOwner()) owner->NotifyStage(onStage);
  if (auto* c = dynamic_cast<Container*>(d)) {
    auto children = c->children();  // a listener may change the list
    for (auto& child : children) NotifyStageTree(child.get(), onStage);
  }
}
}  // namespace

DisplayObject::DisplayObject() { ++g_live; }
DisplayObject::~DisplayObject() { --g_live; }
int DisplayObject::liveCount() { return g_live; }

void DisplayObject::SetSize(float w, float h) {
  // Setting the same size again does not reach OnSizeChanged.
  if (w == _width && h == _height) return;
  _width = w;
  _height = h;
  OnSizeChanged();
}

Object* DisplayObject::FindOwner() const {
  for (const DisplayObject* d = this; d; d = d->_parent)
    if (d->_owner) return d->_owner;
  return nullptr;
}

bool DisplayObject::onStage() const {
  for (const DisplayObject* d = this; d; d = d->_parent) {
    if (auto* c = dynamic_cast<const Container*>(d); c && c->isStage()) return true;
  }
  return false;
}

void DisplayObject::RemoveFromParent() {
  if (_parent) _parent->RemoveChild(this);
}

Affine DisplayObject::LocalTransform() const {
  // Without rotation or skew the pivot has no effect, because scaling alone already defines where
  // it lies.
  if (!turned()) return {_scaleX, 0, 0, _scaleY, _x, _y};
  const auto [sinX, cosX] = SinCos(_rotation + _skewY);  // where the x axis goes
  const auto [sinY, cosY] = SinCos(_rotation + _skewX);  // where the y axis goes, from down
  Affine m{cosX * _scaleX, sinX * _scaleX, -sinY * _scaleY, cosY * _scaleY, 0, 0};
  // The pivot stays where scaling alone puts it.
  const Vec2 turnedPivot = m.Apply({_pivotX, _pivotY});
  // With scale 1, position 0, pivot (50, 50) and a 90 degree turn, the matrix sends the pivot to
  // (−50, 50). The offset becomes (100, 0), which brings it back to (50, 50).
  m.tx = _x + _scaleX * _pivotX - turnedPivot.x;
  m.ty = _y + _scaleY * _pivotY - turnedPivot.y;
  return m;
}

Vec2 DisplayObject::LocalToGlobal(Vec2 p) const {
  // Goes outwards from this node, each step giving a point in the parent's space. The topmost
  // node's own transform is applied too.
  for (const DisplayObject* d = this; d; d = d->_parent) p = d->LocalTransform().Apply(p);
  return p;
}

Vec2 DisplayObject::GlobalToLocal(Vec2 p) const {
  std::vector<const DisplayObject*> chain;
  for (const DisplayObject* d = this; d; d = d->_parent) chain.push_back(d);
  // The inverse has to start at the root, but only parent links exist, so the chain is collected
  // upwards and walked backwards.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->ParentToLocal(p);
  return p;
}

DisplayObject* DisplayObject::HitTest(Vec2 local) {
  if (!_visible || !_touchable) return nullptr;
  return Rect{0, 0, _width, _height}.Contains(local.x, local.y) ? this : nullptr;
}

void DisplayObject::Draw(Painter&, const DrawState&) {}

EventDispatcher* DisplayObject::bubbleParent() const { return _parent; }

// ---- Container

Container::Container() = default;

Container::~Container() {
  // Children held elsewhere may outlive the container and must not keep a pointer to it.
  for (auto& c : _children) c->_parent = nullptr;
}

void Container::AddChild(std::shared_ptr<DisplayObject> child) { AddChildAt(std::move(child), _children.size()); }

void Container::AddChildAt(std::shared_ptr<DisplayObject> child, size_t index) {
  if (!child || child.get() == this) return;
  // Adding a child that is already here only moves it; AddChild thus brings it to the end, on top.
  if (child->_parent == this) {
    SetChildIndex(child.get(), index);
    return;
  }
  bool wasOnStage = child->onStage();
  if (child->_parent) child->_parent->RemoveChild(child.get());
  // Clamped after the removal above, whose listeners may have changed this container's list.
  index = std::min(index, _children.size());
  child->_parent = this;
  _children.insert(_children.begin() + index, child);
  bool nowOnStage = child->onStage();
  if (nowOnStage != wasOnStage) NotifyStageTree(child.get(), nowOnStage);
}

void Container::RemoveChild(DisplayObject* child) {
  // Searched from the last child: RemoveChildren takes them from there.
  auto found = std::find_if(_children.rbegin(), _children.rend(), [&](auto& c) { return c.get() == child; });
  if (found == _children.rend()) return;
  // A reverse iterator's base() is one element further on, so it is advanced first: for B in A, B,
  // C, found.base() is C and next(found).base() is B.
  auto it = std::next(found).base();
  auto keep = *it;  // alive while listeners run
  // Read before the parent link is cut, since onStage() climbs through it. Listeners then run last
  // and find the child already detached.
  bool wasOnStage = keep->onStage();
  _children.erase(it);
  keep->_parent = nullptr;
  if (wasOnStage) NotifyStageTree(keep.get(), false);
}

void Container::RemoveChildren() {
  while (!_children.empty()) RemoveChild(_children.back().get());
}

int Container::GetChildIndex(const DisplayObject* child) const {
  for (size_t i = 0; i < _children.size(); ++i)
    if (_children[i].get() == child) return static_cast<int>(i);
  return -1;
}

void Container::SetChildIndex(DisplayObject* child, size_t index) {
  int old = GetChildIndex(child);
  if (old < 0) return;
  auto keep = _children[old];
  _children.erase(_children.begin() + old);
  // The index counts positions after the child is taken out: in A, B, C, moving A to 1 gives B, A,
  // C, and 3 is clamped to 2, giving B, C, A.
  index = std::min(index, _children.size());
  _children.insert(_children.begin() + index, keep);
}

void Container::set_mask(std::shared_ptr<DisplayObject> mask) {
  _mask = std::move(mask);
  // The mask has to be a child, as MaskBounds reads its transform as relative to this container.
  // Setting null ends the masking but leaves the former mask in the list.
  if (_mask && _mask->parent() != this) AddChild(_mask);
}

DisplayObject* Container::HitTest(Vec2 local) {
  if (!_visible || !_touchable) return nullptr;
  if (clipRect && !clipRect->Contains(local.x, local.y)) return nullptr;
  if (_mask && !MaskBounds().Contains(local.x, local.y)) return nullptr;
  if (hitArea && !hitArea->Contains(local, _width, _height)) return nullptr;
  // Later children are drawn over earlier ones, so the search starts at the end and the topmost
  // hit wins.
  for (auto it = _children.rbegin(); it != _children.rend(); ++it) {
    DisplayObject* c = it->get();
    if (c == _mask.get()) continue;
    // The pointer goes back through the child's transform: a turned child is hit where it is
    // drawn.
    if (DisplayObject* hit = c->HitTest(c->ParentToLocal(local))) return hit;
  }
  // The point already passed the hit area test above, so the container takes what no child took,
  // opaque or not.
  if (hitArea) return this;
  if (_opaque && Rect{0, 0, _width, _height}.Contains(local.x, local.y)) return this;
  return nullptr;
}

Rect Container::MaskBounds() const {
  // Needs a mask to be set; callers check. The result is the box around the mask, not its shape.
  return _mask->LocalTransform().Bounds({0, 0, _mask->width(), _mask->height()});
}

void Container::Draw(Painter& painter, const DrawState& state) {
  DrawState s = state;
  // Clips are screen rectangles: under a turned or skewed transform a clip is the upright box
  // around the clip's transformed rectangle (what falls in its corners outside the turned
  // rectangle still draws).
  auto clipWith = [&](Rect localRect) {
    Rect screen = s.transform.Bounds(localRect);
    // Clips only ever shrink on the way down: an inherited (0, 0, 100, 100) and a new (50, 50,
    // 100, 100) leave (50, 50, 50, 50).
    s.clip = s.clipped ? s.clip.Intersect(screen) : screen;
    s.clipped = true;
  };
  if (clipRect) clipWith(*clipRect);
  if (_mask) clipWith(MaskBounds());
  if (s.clipped && (s.clip.width <= 0 || s.clip.height <= 0)) return;
  auto children = _children;  // drawing never changes the list, but keep them alive anyway
  const Affine& m = s.transform;
  const bool upright = m.axisAligned();
  for (auto& c : children) {
    if (c.get() == _mask.get() || !c->visible() || c->alpha() <= 0) continue;
    DrawState cs = s;
    // Gives the same result as the full product when neither side turns: a parent scale of 2 at 10
    // and a child scale of 3 at 5 give scale 6 at 10 + 5 × 2 = 20.
    if (upright && !c->turned()) {
      // Translation and scale only (the common case).
      cs.transform = {m.a * c->scaleX(), 0, 0, m.d * c->scaleY(), m.tx + c->x() * m.a, m.ty + c->y() * m.d};
    } else {
      cs.transform = m * c->LocalTransform();
    }
    cs.alpha = s.alpha * c->alpha();
    // A child's filter replaces the inherited one rather than adding to it; without one, the
    // inherited filter carries on.
    if (c->filter()) cs.filter = c->filter().get();
    c->Draw(painter, cs);
  }
}

void Container::RunUpdates() {
  // Hiding a container also pauses the updates of everything below it.
  if (!_visible) return;
  if (onUpdate) {
    auto fn = onUpdate;  // it may replace itself
    fn();
  }
  // Walks a copy, as an update may add or remove children. One removed during the walk is still
  // updated this time.
  auto children = _children;
  for (auto& c : children)
    if (auto* cc = dynamic_cast<Container*>(c.get())) cc->RunUpdates();
}

// ---- Shape

void Shape::Clear() {
  _filled = false;
  _kind = Kind::Empty;
}

void Shape::DrawRect(float lineSize, Color lineColor, Color fillColor) {
  _filled = true;
  // Only the style is recorded; the rectangle takes its extent from the node's size at drawing
  // time.
  _kind = Kind::Rect;
  _lineSize = lineSize;
  _line = lineColor;
  _fill = fillColor;
}

DisplayObject* Shape::HitTest(Vec2 local) {
  if (!_filled) return nullptr;
  return DisplayObject::HitTest(local);
}

void Shape::Draw(Painter& painter, const DrawState& s) {
  if (!_filled) return;
  if (_kind != Kind::Rect) {
    DrawMesh(painter, s);
    return;
  }
  painter.FillRect(s, {0, 0, _width, _height}, _fill);
  // The side strips fit between the top and bottom ones, so a translucent line colour is not
  // blended twice at the corners. At height 50 and line size 2 they start at 2 and are 46 high.
  if (_lineSize > 0) {
    float l = _lineSize;
    painter.FillRect(s, {0, 0, _width, l}, _line);
    painter.FillRect(s, {0, _height - l, _width, l}, _line);
    painter.FillRect(s, {0, l, l, _height - 2 * l}, _line);
    painter.FillRect(s, {_width - l, l, l, _height - 2 * l}, _line);
  }
}

// ---- Image

void Sprite::set_texture(std::shared_ptr<Texture> texture) {
  _texture = std::move(texture);
  // The texture's size is adopted only while both dimensions are 0, so a size set earlier survives
  // a texture change.
  if (_texture && _width == 0 && _height == 0) SetSize(_texture->originalSize().x, _texture->originalSize().y);
}

DisplayObject* Sprite::HitTest(Vec2 local) {
  if (!_texture) return nullptr;
  return DisplayObject::HitTest(local);
}

void Sprite::Draw(Painter& painter, const DrawState& s) {
  if (!_texture || _texture->disposed() || _width <= 0 || _height <= 0) return;
  Texture* t = _texture.get();
  // A partial fill takes precedence over slicing and tiling. An amount of 1 or more falls through
  // to the ordinary ways of drawing.
  if (fillMode != FillMode::None) {
    if (fillAmount <= 0) return;
    if (fillAmount < 1) {
      std::vector<Vec2> fan = FillPolygon();
      if (fan.size() < 3) return;
      std::vector<TexturedVertex> v;
      std::vector<int> idx;
      // The polygon is in fractions of the sprite: each point serves directly as a texture
      // coordinate and, scaled by the size, as a position. Five points make the triangles 0-1-2,
      // 0-2-3 and 0-3-4.
      for (auto& p : fan) v.push_back({p.x * _width, p.y * _height, p.x, p.y, _color});
      for (int i = 1; i + 1 < static_cast<int>(fan.size()); ++i) idx.insert(idx.end(), {0, i, i + 1});
      painter.DrawTriangles(s, t, v, idx);
      return;
    }
  }
  if (scale9Grid && !t->rotated()) {
    // Nine slices: corners keep their size, edges and centre stretch.
    Rect g = *scale9Grid;
    float tw = static_cast<float>(t->width()), th = static_cast<float>(t->height());
    float sx[4] = {0, g.x, g.x + g.width, tw}, sy[4] = {0, g.y, g.y + g.height, th};
    float right = tw - (g.x + g.width), bottom = th - (g.y + g.height);
    // For a texture 30 wide with a grid from 10 to 20, a sprite 100 wide is cut at 0, 10, 90 and
    // 100. At width 15 the max() gives 0, 10, 10, 15: the centre column vanishes and the right one
    // is squeezed to 5.
    float dx[4] = {0, g.x, std::max(g.x, _width - right), _width};
    float dy[4] = {0, g.y, std::max(g.y, _height - bottom), _height};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        Rect src{sx[c], sy[r], sx[c + 1] - sx[c], sy[r + 1] - sy[r]};
        Rect dst{dx[c], dy[r], dx[c + 1] - dx[c], dy[r + 1] - dy[r]};
        if (src.width > 0 && src.height > 0 && dst.width > 0 && dst.height > 0)
          painter.DrawTexturePart(s, t, src, dst, _color);
      }
    return;
  }
  // A texture of zero size must not get here, as the loops step by its width and height.
  if (tiled && !t->rotated() && t->width() > 0 && t->height() > 0) {
    float tw = static_cast<float>(t->width()), th = static_cast<float>(t->height());
    for (float y = 0; y < _height; y += th)
      for (float x = 0; x < _width; x += tw) {
        // Tiles at the far edges are cropped, not squeezed: width 70 with a tile of 32 gives 32,
        // 32 and 6, the last showing only the tile's first 6 units.
        float w = std::min(tw, _width - x), h = std::min(th, _height - y);
        painter.DrawTexturePart(s, t, {0, 0, w, h}, {x, y, w, h}, _color);
      }
    return;
  }
  painter.DrawTexture(s, t, {0, 0, _width, _height}, _color);
}

}  // namespace gui
