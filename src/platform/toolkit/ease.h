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

class Ease {
 public:
  // The eased progress of `t` (clamped to 0..1). Custom uses `curve`.
  static float Evaluate(Easing type, float t, const EaseCurve& curve = {});
  // The y of the curve at time x.
  static float Curve(const EaseCurve& curve, float x);
  // "quadOut" and so on (the names of package sources); Linear for an unknown name, with
  // `known` false.
  static Easing FromName(std::string_view name, bool* known = nullptr);
  static const char* Name(Easing type);
};

}  // namespace gui
