#include "platform/toolkit/hit_area.h"

#include <cmath>

namespace gui {

bool PixelHitArea::Contains(Vec2 p, float width, float height) const {
  if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0 || width <= 0 || height <= 0) return false;
  if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height) return false;
  // A drawn picture may have handed its pixels to the renderer: this brings them back once.
  if (!bitmap->Retain() || bitmap->pixels.size() < static_cast<size_t>(bitmap->width) * bitmap->height * 4)
    return false;
  int x = static_cast<int>(p.x * bitmap->width / width), y = static_cast<int>(p.y * bitmap->height / height);
  if (x >= bitmap->width) x = bitmap->width - 1;
  if (y >= bitmap->height) y = bitmap->height - 1;
  return bitmap->at(x, y)[3] >= alphaThreshold * 255.0f - 0.5f && bitmap->at(x, y)[3] > 0;
}

std::shared_ptr<ShapeHitArea> ShapeHitArea::Ellipse(Rect r) {
  auto s = std::make_shared<ShapeHitArea>(std::vector<Vec2>{});
  s->ellipse = true;
  s->bounds = r;
  return s;
}

bool ShapeHitArea::Contains(Vec2 p, float, float) const {
  if (ellipse) {
    if (bounds.width <= 0 || bounds.height <= 0) return false;
    float rx = bounds.width / 2, ry = bounds.height / 2;
    float dx = (p.x - bounds.x - rx) / rx, dy = (p.y - bounds.y - ry) / ry;
    return dx * dx + dy * dy <= 1;
  }
  bool inside = false;
  for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const Vec2 &a = polygon[i], &b = polygon[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

}  // namespace gui
