// Shapes other than the plain rectangle, drawn as triangle meshes: the fill (a fan, or ear
// clipping for polygons that are not convex) and an outline of one quad per edge.
#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/toolkit/display_object.h"
#include "platform/toolkit/component.h"
#include "platform/toolkit/renderer.h"

namespace gui {
namespace {

constexpr float kPi = 3.14159265358979f;

// One white texel, built on first use and kept for the rest of the run. The vertices built here
// sample its middle (0.5, 0.5), so the colour comes from the vertices and not from the texture.
Texture* White() {
  static std::shared_ptr<Texture> white = std::make_shared<Texture>(Bitmap::Make(1, 1, Color::White()));
  return white.get();
}

// Twice the signed area of the triangle o, a, b. With o (0,0), a (1,0) and b (0,1) it is 1, so
// positive means clockwise on a screen whose y runs down.
float Cross(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Works for either winding: the point is outside only when the three signs disagree. A zero sets
// neither flag, so a point on an edge counts as inside and keeps Triangulate from cutting that
// ear.
bool Inside(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  float d1 = Cross(a, b, p), d2 = Cross(b, c, p), d3 = Cross(c, a, p);
  bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}

// Triangles of a simple polygon by ear clipping (indices into `pts`).
std::vector<int> Triangulate(const std::vector<Vec2>& pts) {
  std::vector<int> out, idx;
  int n = static_cast<int>(pts.size());
  if (n < 3) return out;
  float area = 0;
  // The sum is twice the polygon's signed area, and its sign gives the winding.
  for (int i = 0; i < n; ++i) area += Cross({0, 0}, pts[i], pts[(i + 1) % n]);
  // Points wound the other way are walked backwards (3, 2, 1, 0 for four), so a convex corner has
  // a positive Cross in the loop below. The entries still index `pts` as given.
  for (int i = 0; i < n; ++i) idx.push_back(area >= 0 ? i : n - 1 - i);
  int guard = 0;
  while (idx.size() > 3 && guard++ < n * n) {
    bool clipped = false;
    for (size_t i = 0; i < idx.size(); ++i) {
      int a = idx[(i + idx.size() - 1) % idx.size()], b = idx[i], c = idx[(i + 1) % idx.size()];
      // Zero is skipped as well: a corner on a straight run makes no ear of its own but stays in
      // idx as a neighbour for others.
      if (Cross(pts[a], pts[b], pts[c]) <= 0) continue;  // a reflex corner
      bool empty = true;
      for (int k : idx)
        if (k != a && k != b && k != c && Inside(pts[k], pts[a], pts[b], pts[c])) {
          empty = false;
          break;
        }
      if (!empty) continue;
      out.insert(out.end(), {a, b, c});
      // Only the ear's tip goes; a and c stay and may become ears in the next pass, which starts
      // again from the first corner.
      idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(i));
      clipped = true;
      break;
    }
    if (!clipped) break;  // not a simple polygon: what is left is not drawn
  }
  if (idx.size() == 3) out.insert(out.end(), {idx[0], idx[1], idx[2]});
  return out;
}

// Widens an edge by half the width to each side along its normal. From (0,0) to (10,0) with width
// 2 the corners are (0,1), (10,1), (10,-1), (0,-1). Neighbouring edges are not joined at their
// corners.
void Quad(std::vector<TexturedVertex>& v, std::vector<int>& idx, Vec2 a, Vec2 b, float width, Color c) {
  float dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
  // An edge between two equal points has no direction, and the normal would divide by zero.
  if (len <= 0 || width <= 0) return;
  float nx = -dy / len * width / 2, ny = dx / len * width / 2;
  // Indices count from what the buffer already holds, so fill and edges can share one vertex list.
  int base = static_cast<int>(v.size());
  for (Vec2 p : {Vec2{a.x + nx, a.y + ny}, Vec2{b.x + nx, b.y + ny}, Vec2{b.x - nx, b.y - ny}, Vec2{a.x - nx, a.y - ny}})
    v.push_back({p.x, p.y, 0.5f, 0.5f, c});
  idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

}  // namespace

// Records the parameters only; DrawMesh builds the points. The radii run top left, top right,
// bottom right, bottom left and are kept unclamped, because their limit depends on the size at
// drawing time.
void Shape::DrawRoundRect(float lineSize, Color lineColor, Color fillColor, std::array<float, 4> radii) {
  _filled = true;
  _kind = Kind::RoundRect;
  _lineSize = lineSize;
  _line = lineColor;
  _fill = fillColor;
  _radii = radii;
}

void Shape::DrawEllipse(float lineSize, Color lineColor, Color fillColor, float startDegree, float endDegree) {
  _filled = true;
  _kind = Kind::Ellipse;
  _lineSize = lineSize;
  _line = lineColor;
  _fill = fillColor;
  _startDegree = startDegree;
  _endDegree = endDegree;
}

// The points are used as given, in the shape's own units; they are not scaled to its size.
void Shape::DrawPolygon(std::vector<Vec2> points, float lineSize, Color lineColor, Color fillColor) {
  _filled = true;
  _kind = Kind::Polygon;
  _points = std::move(points);
  _lineSize = lineSize;
  _line = lineColor;
  _fill = fillColor;
}

void Shape::DrawRegularPolygon(int sides, float lineSize, Color lineColor, Color fillColor, float rotation) {
  _filled = true;
  _kind = Kind::RegularPolygon;
  // Fewer than 3 sides enclose nothing, so 2 becomes 3.
  _sides = std::clamp(sides, 3, 256);
  _lineSize = lineSize;
  _line = lineColor;
  _fill = fillColor;
  _rotation = rotation;
}

// An open run of segments: the last point is not joined to the first, and there is no fill.
void Shape::DrawLine(std::vector<Vec2> points, float lineSize, Color lineColor) {
  _filled = true;
  _kind = Kind::Line;
  _points = std::move(points);
  _lineSize = lineSize;
  _line = lineColor;
  _fill = Color::Clear();
}

// Returns the closed outline in the shape's own space, without repeating the first point at the
// end. A kind with no case here gives an empty list, on which DrawMesh draws nothing.
std::vector<Vec2> Shape::Outline() const {
  std::vector<Vec2> pts;
  const float w = _width, h = _height;
  switch (_kind) {
    case Kind::RoundRect: {
      // Half the shorter side, so two corners cannot overlap: in a 100 by 40 box a radius of 30
      // becomes 20.
      float limit = std::min(w, h) / 2;
      // Corner centres and the angle each corner's arc starts at.
      const float r[4] = {std::clamp(_radii[0], 0.0f, limit), std::clamp(_radii[1], 0.0f, limit),
                          std::clamp(_radii[2], 0.0f, limit), std::clamp(_radii[3], 0.0f, limit)};
      const Vec2 centres[4] = {{r[0], r[0]}, {w - r[1], r[1]}, {w - r[2], h - r[2]}, {r[3], h - r[3]}};
      // With y down, 180 to 270 degrees runs from the arc's left point to its top, so the four
      // corners follow each other clockwise.
      const float starts[4] = {180, 270, 0, 90};
      for (int k = 0; k < 4; ++k) {
        // One step for each two units of radius, at least 2: radius 10 gives 5 steps and 6 points.
        // Radius 0 gives the bare corner point, and the test below avoids dividing by zero steps.
        int steps = r[k] > 0 ? std::max(2, static_cast<int>(r[k] / 2)) : 0;
        for (int i = 0; i <= steps; ++i) {
          float a = (starts[k] + (steps ? 90.0f * i / steps : 0)) * kPi / 180;
          pts.push_back({centres[k].x + r[k] * std::cos(a), centres[k].y + r[k] * std::sin(a)});
        }
      }
      break;
    }
    case Kind::Ellipse: {
      float rx = w / 2, ry = h / 2;
      // A negative sweep runs backwards; more than a full turn is cut to one.
      float sweep = std::clamp(_endDegree - _startDegree, -360.0f, 360.0f);
      // Steps grow with size and sweep: a full 100 by 60 ellipse takes 40, a quarter of it 10, and
      // none takes fewer than 8.
      int steps = std::max(8, static_cast<int>(std::abs(sweep) / 360 * std::max(24.0f, (rx + ry) / 2)));
      bool full = std::abs(sweep) >= 360;
      if (!full) pts.push_back({rx, ry});  // a pie: the centre first
      // A full turn stops one step early, since its last angle would repeat the first; a pie needs
      // both ends.
      for (int i = 0; i < (full ? steps : steps + 1); ++i) {
        float a = (_startDegree + sweep * i / steps) * kPi / 180;
        pts.push_back({rx + rx * std::cos(a), ry + ry * std::sin(a)});
      }
      break;
    }
    case Kind::RegularPolygon: {
      float rx = w / 2, ry = h / 2;
      for (int i = 0; i < _sides; ++i) {
        // The -90 puts the first corner at the top when rotation is 0. Separate radii stretch the
        // figure to fill a box that is not square.
        float a = (_rotation - 90 + 360.0f * i / _sides) * kPi / 180;
        pts.push_back({rx + rx * std::cos(a), ry + ry * std::sin(a)});
      }
      break;
    }
    case Kind::Polygon: pts = _points; break;
    default: break;
  }
  return pts;
}

// Fill and outline go into one triangle list, fill first, so the outline is painted over it.
void Shape::DrawMesh(Painter& painter, const DrawState& s) {
  std::vector<TexturedVertex> v;
  std::vector<int> idx;
  if (_kind == Kind::Line) {
    // Written as i + 1 < size because size - 1 would wrap round on an empty list.
    for (size_t i = 0; i + 1 < _points.size(); ++i) Quad(v, idx, _points[i], _points[i + 1], _lineSize, _line);
  } else {
    std::vector<Vec2> pts = Outline();
    if (pts.size() < 3) return;
    if (_fill.a > 0) {
      for (Vec2 p : pts) v.push_back({p.x, p.y, 0.5f, 0.5f, _fill});
      // Only free polygons need ear clipping. The other kinds fan out from point 0, which for a
      // pie is the centre, so a sweep beyond 180 degrees is still covered properly.
      if (_kind == Kind::Polygon) idx = Triangulate(pts);
      else
        for (int i = 1; i + 1 < static_cast<int>(pts.size()); ++i) idx.insert(idx.end(), {0, i, i + 1});
    }
    // Each quad is centred on its edge, so half the line width lies outside the outline.
    if (_lineSize > 0 && _line.a > 0) {
      bool pie = _kind == Kind::Ellipse && std::abs(_endDegree - _startDegree) < 360;
      for (size_t i = 0; i < pts.size(); ++i) {
        if (pie && i + 1 == pts.size()) {
          Quad(v, idx, pts[i], pts[0], _lineSize, _line);
          break;
        }
        Quad(v, idx, pts[i], pts[(i + 1) % pts.size()], _lineSize, _line);
      }
    }
  }
  if (!idx.empty()) painter.DrawTriangles(s, White(), v, idx);
}

// Width and height go to SetSize because the shape's own call takes none; Outline works from the
// shape's size.
void Graph::DrawRoundRect(float width, float height, float lineSize, Color lineColor, Color fillColor,
                           std::array<float, 4> cornerRadii) {
  SetSize(width, height);
  shape()->DrawRoundRect(lineSize, lineColor, fillColor, cornerRadii);
}

void Graph::DrawEllipse(float width, float height, float lineSize, Color lineColor, Color fillColor,
                         float startDegree, float endDegree) {
  SetSize(width, height);
  shape()->DrawEllipse(lineSize, lineColor, fillColor, startDegree, endDegree);
}

void Graph::DrawPolygon(float width, float height, std::vector<Vec2> points, float lineSize, Color lineColor,
                         Color fillColor) {
  SetSize(width, height);
  shape()->DrawPolygon(std::move(points), lineSize, lineColor, fillColor);
}

void Graph::DrawRegularPolygon(float width, float height, int sides, float lineSize, Color lineColor,
                                Color fillColor, float rotation) {
  SetSize(width, height);
  shape()->DrawRegularPolygon(sides, lineSize, lineColor, fillColor, rotation);
}

void Graph::DrawLine(float width, float height, std::vector<Vec2> points, float lineSize, Color lineColor) {
  SetSize(width, height);
  shape()->DrawLine(std::move(points), lineSize, lineColor);
}

}  // namespace gui
