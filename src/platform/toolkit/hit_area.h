// Hit areas: what part of a component takes touches, instead of its children's own shapes.
// A component with a hit area is hit where the area contains the point (and then by the child
// there, or by itself), and nowhere else: by a rectangle, by the pixels of a picture whose
// alpha reaches a threshold (stretched over the component's size), or by a shape (a polygon,
// an ellipse). Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/toolkit/texture.h"
#include "platform/toolkit/types.h"

namespace gui {

class HitArea {
 public:
  virtual ~HitArea() = default;
  // `local` in the owner's units; `width` x `height` its size.
  virtual bool Contains(Vec2 local, float width, float height) const = 0;
};

class RectHitArea : public HitArea {
 public:
  explicit RectHitArea(Rect r) : rect(r) {}
  bool Contains(Vec2 p, float, float) const override { return rect.Contains(p.x, p.y); }
  Rect rect;
};

class PixelHitArea : public HitArea {
 public:
  // alphaThreshold from 0 to 1: a pixel whose alpha is at least this takes the touch.
  PixelHitArea(std::shared_ptr<Bitmap> bitmap, float alphaThreshold) : bitmap(std::move(bitmap)), alphaThreshold(alphaThreshold) {}
  bool Contains(Vec2 p, float width, float height) const override;
  std::shared_ptr<Bitmap> bitmap;
  float alphaThreshold;
};

class ShapeHitArea : public HitArea {
 public:
  // A polygon (owner units, even-odd rule).
  explicit ShapeHitArea(std::vector<Vec2> polygon) : polygon(std::move(polygon)) {}
  // The ellipse inside a rectangle.
  static std::shared_ptr<ShapeHitArea> Ellipse(Rect bounds);
  bool Contains(Vec2 p, float width, float height) const override;
  std::vector<Vec2> polygon;
  bool ellipse = false;
  Rect bounds;
};

}  // namespace gui
