/*
 * Works out eased progress in double precision and translates between easing types and their
 * names. A custom curve goes through a numeric search for the curve parameter that matches the
 * time, while the other types are direct formulas. Input is clamped to 0..1, but elastic, back and
 * custom results may go outside that range.
 */
#include "platform/toolkit/ease.h"

#include <algorithm>
#include <cmath>

namespace gui {
namespace {

using ease_detail::PowIn;
using ease_detail::PowInOut;
using ease_detail::PowOut;

constexpr double kPi = 3.14159265358979323846;

// Four parabolas with the same steepness, each shifted to meet the next at 1. The first reaches 1
// at t = 1/2.75 (7.5625 / 2.75² = 1); the second dips to 0.75 at 1.5/2.75 and is back at 1 at
// 2/2.75.
double BounceOut(double t) {
  constexpr double n = 7.5625, d = 2.75;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5 / d;
    return n * t * t + 0.75;
  }
  if (t < 2.5 / d) {
    t -= 2.25 / d;
    return n * t * t + 0.9375;
  }
  t -= 2.625 / d;
  return n * t * t + 0.984375;
}

// Indexed by the enum's value, so the order must match Easing exactly.
const char* const kNames[kEaseTypeCount] = {
    "linear",
    "sineIn", "sineOut", "sineInOut",
    "quadIn", "quadOut", "quadInOut",
    "cubicIn", "cubicOut", "cubicInOut",
    "quartIn", "quartOut", "quartInOut",
    "quintIn", "quintOut", "quintInOut",
    "expoIn", "expoOut", "expoInOut",
    "circIn", "circOut", "circInOut",
    "elasticIn", "elasticOut", "elasticInOut",
    "backIn", "backOut", "backInOut",
    "bounceIn", "bounceOut", "bounceInOut",
    "custom",
};

}  // namespace

float Ease::EvaluateCurved(Easing type, float tf, const EaseCurve& curve) {
  double t = std::clamp(static_cast<double>(tf), 0.0, 1.0);
  // c3 = c1 + 1 makes BackIn end at c3 - c1 = 1; on the way it dips to about -0.1 near t = 0.42.
  constexpr double c1 = 1.70158, c2 = c1 * 1.525, c3 = c1 + 1;
  constexpr double c4 = 2 * kPi / 3, c5 = 2 * kPi / 4.5;
  // Starting from t makes a value that matches no case behave as linear.
  double v = t;
  switch (type) {
    case Easing::Linear: v = t; break;
    case Easing::SineIn: v = 1 - std::cos(t * kPi / 2); break;
    case Easing::SineOut: v = std::sin(t * kPi / 2); break;
    case Easing::SineInOut: v = -(std::cos(kPi * t) - 1) / 2; break;
    case Easing::QuadIn: v = PowIn(t, 2); break;
    case Easing::QuadOut: v = PowOut(t, 2); break;
    case Easing::QuadInOut: v = PowInOut(t, 2); break;
    case Easing::CubicIn: v = PowIn(t, 3); break;
    case Easing::CubicOut: v = PowOut(t, 3); break;
    case Easing::CubicInOut: v = PowInOut(t, 3); break;
    case Easing::QuartIn: v = PowIn(t, 4); break;
    case Easing::QuartOut: v = PowOut(t, 4); break;
    case Easing::QuartInOut: v = PowInOut(t, 4); break;
    case Easing::QuintIn: v = PowIn(t, 5); break;
    case Easing::QuintOut: v = PowOut(t, 5); break;
    case Easing::QuintInOut: v = PowInOut(t, 5); break;
    // The formula alone would give 2^-10, about 0.001, at t = 0, so the end is set exactly; the
    // expo and elastic cases below pin their ends for the same reason.
    case Easing::ExpoIn: v = t == 0 ? 0 : std::pow(2, 10 * t - 10); break;
    case Easing::ExpoOut: v = t == 1 ? 1 : 1 - std::pow(2, -10 * t); break;
    case Easing::ExpoInOut:
      v = t == 0 ? 0 : t == 1 ? 1 : t < 0.5 ? std::pow(2, 20 * t - 10) / 2 : (2 - std::pow(2, -20 * t + 10)) / 2;
      break;
    // The clamp on t keeps the root's argument from going negative, which would give NaN.
    case Easing::CircIn: v = 1 - std::sqrt(1 - t * t); break;
    case Easing::CircOut: v = std::sqrt(1 - (t - 1) * (t - 1)); break;
    case Easing::CircInOut:
      v = t < 0.5 ? (1 - std::sqrt(1 - 4 * t * t)) / 2 : (std::sqrt(1 - std::pow(-2 * t + 2, 2)) + 1) / 2;
      break;
    case Easing::ElasticIn:
      v = t == 0 ? 0 : t == 1 ? 1 : -std::pow(2, 10 * t - 10) * std::sin((t * 10 - 10.75) * c4);
      break;
    case Easing::ElasticOut:
      v = t == 0 ? 0 : t == 1 ? 1 : std::pow(2, -10 * t) * std::sin((t * 10 - 0.75) * c4) + 1;
      break;
    case Easing::ElasticInOut:
      v = t == 0 ? 0
          : t == 1 ? 1
          : t < 0.5 ? -(std::pow(2, 20 * t - 10) * std::sin((20 * t - 11.125) * c5)) / 2
                    : (std::pow(2, -20 * t + 10) * std::sin((20 * t - 11.125) * c5)) / 2 + 1;
      break;
    case Easing::BackIn: v = c3 * t * t * t - c1 * t * t; break;
    case Easing::BackOut: v = 1 + c3 * std::pow(t - 1, 3) + c1 * std::pow(t - 1, 2); break;
    case Easing::BackInOut:
      v = t < 0.5 ? (std::pow(2 * t, 2) * ((c2 + 1) * 2 * t - c2)) / 2
                  : (std::pow(2 * t - 2, 2) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
      break;
    // Bounce in is bounce out run backwards and upside down; in-out squeezes one of each into half
    // the time and height.
    case Easing::BounceIn: v = 1 - BounceOut(1 - t); break;
    case Easing::BounceOut: v = BounceOut(t); break;
    case Easing::BounceInOut: v = t < 0.5 ? (1 - BounceOut(1 - 2 * t)) / 2 : (1 + BounceOut(2 * t - 1)) / 2; break;
    case Easing::Custom: return Curve(curve, static_cast<float>(t));
  }
  return static_cast<float>(v);
}

float Ease::Curve(const EaseCurve& c, float xf) {
  double x = std::clamp(static_cast<double>(xf), 0.0, 1.0);
  // Only the x values are clamped: y1 and y2 may lie outside 0..1, which lets a curve overshoot.
  double x1 = std::clamp(static_cast<double>(c.x1), 0.0, 1.0), x2 = std::clamp(static_cast<double>(c.x2), 0.0, 1.0);
  // One coordinate of the curve at s; the start point is 0, so its term drops out.
  auto bez = [](double p1, double p2, double s) {
    double u = 1 - s;
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
  };
  // x(s) rises monotonically with control x in 0..1: bisection finds s for x.
  double lo = 0, hi = 1, s = x;
  // Forty halvings narrow s to about 1e-12. With x1 = x2 = 0.25 and x = 0.5, the first middle s =
  // 0.5 gives 0.3125, which is too small, so the search goes on in 0.5..1.
  for (int i = 0; i < 40; ++i) {
    s = (lo + hi) / 2;
    if (bez(x1, x2, s) < x) lo = s;
    else hi = s;
  }
  return static_cast<float>(bez(c.y1, c.y2, (lo + hi) / 2));
}

// The match is exact, including case; `known` tells a real "linear" from the fallback.
Easing Ease::FromName(std::string_view name, bool* known) {
  for (int i = 0; i < kEaseTypeCount; ++i)
    if (name == kNames[i]) {
      if (known) *known = true;
      return static_cast<Easing>(i);
    }
  if (known) *known = false;
  return Easing::Linear;
}

const char* Ease::Name(Easing type) {
  int i = static_cast<int>(type);
  // The range check keeps a bad stored value from reading past the table.
  return i >= 0 && i < kEaseTypeCount ? kNames[i] : "linear";
}

}  // namespace gui
