// The engine's small value types: 2D and 3D vectors, a rectangle and a colour. Plain copies;
// scripts get them by value (a new object for every read).
#pragma once

#include <cmath>

namespace eng {

struct Vector2 {
  float x = 0, y = 0;
  // Exact comparison of both components, with no tolerance for rounding.
  bool operator==(const Vector2&) const = default;
  Vector2 operator+(const Vector2& o) const { return {x + o.x, y + o.y}; }
  Vector2 operator-(const Vector2& o) const { return {x - o.x, y - o.y}; }
  Vector2 operator*(float k) const { return {x * k, y * k}; }
  float sqrMagnitude() const { return x * x + y * y; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  // The vector scaled to length 1; the zero vector stays zero.
  Vector2 normalized() const {
    float m = magnitude();
    // A length of 1e-5 or less also gives zero, which keeps the division from blowing up; (3, 4)
    // has length 5 and gives (0.6, 0.8).
    return m > 1e-5f ? Vector2{x / m, y / m} : Vector2{};
  }
  static float Dot(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }
  static float Distance(const Vector2& a, const Vector2& b) { return (a - b).magnitude(); }
  // a + (b - a) * t with t clamped to [0, 1].
  static Vector2 Lerp(const Vector2& a, const Vector2& b, float t) {
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    // From (2, 0) to (6, 0) at t = 0.25 this gives (3, 0).
    return a + (b - a) * t;
  }
};

struct Vector3 {
  float x = 0, y = 0, z = 0;
  bool operator==(const Vector3&) const = default;
  Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vector3 operator*(float k) const { return {x * k, y * k, z * k}; }
  float sqrMagnitude() const { return x * x + y * y + z * z; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  Vector3 normalized() const {
    float m = magnitude();
    return m > 1e-5f ? Vector3{x / m, y / m, z / m} : Vector3{};
  }
  static float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // Perpendicular to both inputs: (1, 0, 0) and (0, 1, 0) give (0, 0, 1). Swapping the arguments
  // flips the sign, and parallel vectors give zero.
  static Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static float Distance(const Vector3& a, const Vector3& b) { return (a - b).magnitude(); }
  static Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return a + (b - a) * t;
  }
};

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  // The low edges are inside and the high edges outside, so rectangles side by side never both
  // hold a point: x 0, width 10 holds 0 but not 10.
  bool Contains(const Vector2& p) const { return p.x >= x && p.y >= y && p.x < xMax() && p.y < yMax(); }
  // Strict comparisons: rectangles that only share an edge do not overlap, such as x 0, width 10
  // beside one starting at x 10.
  bool Overlaps(const Rect& o) const { return o.xMax() > x && o.x < xMax() && o.yMax() > y && o.y < yMax(); }
};

// Components from 0 to 1.
struct Color {
  // The default is opaque black.
  float r = 0, g = 0, b = 0, a = 1;
  bool operator==(const Color&) const = default;
  static Color Lerp(const Color& p, const Color& q, float t) {
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    // Alpha blends like the other components, so 1 to 0 at t = 0.25 gives 0.75. Only t is clamped;
    // components outside 0 to 1 pass through.
    return {p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t, p.a + (q.a - p.a) * t};
  }
};

}  // namespace eng
