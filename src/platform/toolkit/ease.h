// Easing: how a tween's progress (0..1 of its time) maps to its value's progress. The standard
// set (sine, quad, cubic, quart, quint, expo, circ, elastic, back, bounce, each in, out and
// in-out) in their usual closed forms, plus a custom cubic curve from (0, 0) to (1, 1).
#pragma once

#include <cstdint>
#include <string_view>

namespace gui {

// Stored in package files: never renumber.
enum class Easing : uint8_t {
  Linear = 0,
  SineIn, SineOut, SineInOut,
  QuadIn, QuadOut, QuadInOut,
  CubicIn, CubicOut, CubicInOut,
  QuartIn, QuartOut, QuartInOut,
  QuintIn, QuintOut, QuintInOut,
  ExpoIn, ExpoOut, ExpoInOut,
  CircIn, CircOut, CircInOut,
  ElasticIn, ElasticOut, ElasticInOut,
  BackIn, BackOut, BackInOut,
  BounceIn, BounceOut, BounceInOut,
  Custom,  // a cubic curve (EaseCurve)
};
constexpr int kEaseTypeCount = static_cast<int>(Easing::Custom) + 1;

// A cubic Bézier curve from (0, 0) to (1, 1) through two control points; x is time, y value.
// The control points' x are kept in 0..1 so the curve is a function of time.
struct EaseCurve {
  float x1 = 0.25f, y1 = 0.1f, x2 = 0.25f, y2 = 1.0f;
  bool operator==(const EaseCurve&) const = default;
};

namespace ease_detail {
// t^n by multiplication (n is 2 to 5).
constexpr double IntPow(double t, int n) {
  double r = t;
  for (int i = 1; i < n; ++i) r *= t;
  return r;
}
// In, out and in-out of t^n.
constexpr double PowIn(double t, int n) { return IntPow(t, n); }
constexpr double PowOut(double t, int n) { return 1 - IntPow(1 - t, n); }
constexpr double PowInOut(double t, int n) {
  return t < 0.5 ? IntPow(2, n - 1) * IntPow(t, n) : 1 - IntPow(-2 * t + 2, n) / 2;
}
}  // namespace ease_detail

class Ease {
 public:
  // The eased progress of `t` (clamped to 0..1). Custom uses `curve`. The linear and power
  // eases are worked out here, inline (every running tween asks once a frame); the others in
  // ease.cpp.
  static float Evaluate(Easing type, float t, const EaseCurve& curve = {}) {
    using namespace ease_detail;
    double d = t < 0 ? 0.0 : t > 1 ? 1.0 : static_cast<double>(t);
    double v;
    switch (type) {
      case Easing::Linear: v = d; break;
      case Easing::QuadIn: v = PowIn(d, 2); break;
      case Easing::QuadOut: v = PowOut(d, 2); break;
      case Easing::QuadInOut: v = PowInOut(d, 2); break;
      case Easing::CubicIn: v = PowIn(d, 3); break;
      case Easing::CubicOut: v = PowOut(d, 3); break;
      case Easing::CubicInOut: v = PowInOut(d, 3); break;
      case Easing::QuartIn: v = PowIn(d, 4); break;
      case Easing::QuartOut: v = PowOut(d, 4); break;
      case Easing::QuartInOut: v = PowInOut(d, 4); break;
      case Easing::QuintIn: v = PowIn(d, 5); break;
      case Easing::QuintOut: v = PowOut(d, 5); break;
      case Easing::QuintInOut: v = PowInOut(d, 5); break;
      default: return EvaluateCurved(type, t, curve);
    }
    return static_cast<float>(v);
  }
  // The other eases (sine, expo, circ, elastic, back, bounce, custom) by their closed forms.
  static float EvaluateCurved(Easing type, float t, const EaseCurve& curve = {});
  // The y of the curve at time x.
  static float Curve(const EaseCurve& curve, float x);
  // "quadOut" and so on (the names of package sources); Linear for an unknown name, with
  // `known` false.
  static Easing FromName(std::string_view name, bool* known = nullptr);
  static const char* Name(Easing type);
};

}  // namespace gui
