// The shown part of a filled image, as a triangle fan over the unit square.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/toolkit/display_object.h"

namespace gui {
namespace {

constexpr float kPi = 3.14159265358979f;

// Where the ray from `c` at `angle` (radians, screen axes: y down) leaves the unit square.
Vec2 Edge(Vec2 c, float angle) {
  float dx = std::cos(angle), dy = std::sin(angle);
  float t = 1e9f;
  if (dx > 1e-6f) t = std::min(t, (1 - c.x) / dx);
  if (dx < -1e-6f) t = std::min(t, (0 - c.x) / dx);
  if (dy > 1e-6f) t = std::min(t, (1 - c.y) / dy);
  if (dy < -1e-6f) t = std::min(t, (0 - c.y) / dy);
  if (t > 1e8f) t = 0;
  Vec2 p{c.x + dx * t, c.y + dy * t};
  p.x = std::clamp(p.x, 0.0f, 1.0f);
  p.y = std::clamp(p.y, 0.0f, 1.0f);
  return p;
}

// A sweep of `sweep` radians (positive: clockwise on the screen) from `start` around `c`.
std::vector<Vec2> Sweep(Vec2 c, float start, float sweep) {
  std::vector<Vec2> fan{c, Edge(c, start)};
  // The square's corners the sweep passes, in its order.
  std::vector<std::pair<float, Vec2>> corners;
  for (Vec2 k : {Vec2{0, 0}, Vec2{1, 0}, Vec2{1, 1}, Vec2{0, 1}}) {
    float dx = k.x - c.x, dy = k.y - c.y;
    if (std::abs(dx) < 1e-6f && std::abs(dy) < 1e-6f) continue;  // the hub itself
    float rel = std::atan2(dy, dx) - start;
    if (sweep < 0) rel = -rel;
    while (rel < 0) rel += 2 * kPi;
    while (rel >= 2 * kPi) rel -= 2 * kPi;
    if (rel > 1e-5f && rel < std::abs(sweep) - 1e-5f) corners.push_back({rel, k});
  }
  std::sort(corners.begin(), corners.end(), [](auto& a, auto& b) { return a.first < b.first; });
  for (auto& [rel, k] : corners) fan.push_back(k);
  fan.push_back(Edge(c, start + sweep));
  return fan;
}

float Deg(float d) { return d * kPi / 180; }

}  // namespace

std::vector<Vec2> Sprite::FillPolygon() const {
  float a = std::clamp(fillAmount, 0.0f, 1.0f);
  if (a <= 0) return {};
  const int o = fillOrigin;
  const bool cw = fillClockwise;
  switch (fillMode) {
    case FillMode::None: return {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    case FillMode::Horizontal: {
      float x0 = o == 1 ? 1 - a : 0, x1 = o == 1 ? 1 : a;
      return {{x0, 0}, {x1, 0}, {x1, 1}, {x0, 1}};
    }
    case FillMode::Vertical: {
      float y0 = o == 1 ? 1 - a : 0, y1 = o == 1 ? 1 : a;
      return {{0, y0}, {1, y0}, {1, y1}, {0, y1}};
    }
    case FillMode::Radial90: {
      // Hubs: bottom-left, top-left, top-right, bottom-right; clockwise starts.
      static const Vec2 hubs[] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
      static const float cwStart[] = {-90, 0, 90, 180};
      int k = std::clamp(o, 0, 3);
      float start = cw ? cwStart[k] : cwStart[k] + 90;
      return Sweep(hubs[k], Deg(start), Deg(cw ? 90 * a : -90 * a));
    }
    case FillMode::Radial180: {
      // Hubs: top, bottom, left, right edge middles.
      static const Vec2 hubs[] = {{0.5f, 0}, {0.5f, 1}, {0, 0.5f}, {1, 0.5f}};
      static const float cwStart[] = {0, 180, -90, 90};
      int k = std::clamp(o, 0, 3);
      float start = cw ? cwStart[k] : cwStart[k] + 180;
      return Sweep(hubs[k], Deg(start), Deg(cw ? 180 * a : -180 * a));
    }
    case FillMode::Radial360: {
      // Starts pointing at the origin's edge: up, down, left, right.
      static const float starts[] = {-90, 90, 180, 0};
      int k = std::clamp(o, 0, 3);
      if (a >= 1) return {{0.5f, 0.5f}, {0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
      return Sweep({0.5f, 0.5f}, Deg(starts[k]), Deg(cw ? 360 * a : -360 * a));
    }
  }
  return {};
}

}  // namespace gui
