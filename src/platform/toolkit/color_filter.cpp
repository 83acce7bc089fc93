/*
 * Builds a colour matrix of 4 rows by 5 columns and applies it to RGBA pixels. A row makes one
 * output channel from r, g, b, a and a constant in the fifth column. The adjustments go through
 * Concat, so they add up in call order and Apply runs them in one step. Changes to the matrix take
 * a new version number.
 */
#include "platform/toolkit/color_filter.h"

#include <algorithm>
#include <cmath>

namespace gui {
namespace {
constexpr float kLumR = 0.299f, kLumG = 0.587f, kLumB = 0.114f;
uint32_t g_version = 1;
}  // namespace

void ColorFilter::set_matrix(const Matrix& m) {
  _matrix = m;
  _version = g_version++;
}

void ColorFilter::Reset() {
  _matrix.fill(0);
  _matrix[0] = _matrix[6] = _matrix[12] = _matrix[18] = 1;
  _version = g_version++;
}

bool ColorFilter::identity() const {
  ColorFilter id;
  return id._matrix == _matrix;
}

// this := m x this (m applied after the current matrix).
void ColorFilter::Concat(const Matrix& m) {
  // Built aside, since _matrix is still being read.
  Matrix out{};
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 5; ++col) {
      float v = 0;
      for (int k = 0; k < 4; ++k) v += m[row * 5 + k] * _matrix[k * 5 + col];
      if (col == 4) v += m[row * 5 + 4];
      out[row * 5 + col] = v;
    }
  }
  _matrix = out;
  _version = g_version++;
}

void ColorFilter::AdjustBrightness(float value) {
  Concat({1, 0, 0, 0, value, 0, 1, 0, 0, value, 0, 0, 1, 0, value, 0, 0, 0, 1, 0});
}

void ColorFilter::AdjustContrast(float value) {
  // Scales around 0.5: a value of 1 gives s = 2 and o = -0.5, so 0.75 becomes 1 and 0.5 stays.
  float s = value + 1, o = 0.5f * (1 - s);
  Concat({s, 0, 0, 0, o, 0, s, 0, 0, o, 0, 0, s, 0, o, 0, 0, 0, 1, 0});
}

void ColorFilter::AdjustSaturation(float value) {
  // At -1 the rows are all luminance weights, giving grey.
  float s = value + 1, i = 1 - s;
  float r = i * kLumR, g = i * kLumG, b = i * kLumB;
  Concat({r + s, g, b, 0, 0, r, g + s, b, 0, 0, r, g, b + s, 0, 0, 0, 0, 0, 1, 0});
}

void ColorFilter::AdjustHue(float value) {
  // The value counts half turns: 1 is 180 degrees, and 0 changes nothing.
  float a = value * 3.14159265f, c = std::cos(a), s = std::sin(a);
  Concat({kLumR + c * (1 - kLumR) + s * -kLumR, kLumG + c * -kLumG + s * -kLumG,
          kLumB + c * -kLumB + s * (1 - kLumB), 0, 0,
          kLumR + c * -kLumR + s * 0.143f, kLumG + c * (1 - kLumG) + s * 0.14f,
          kLumB + c * -kLumB + s * -0.283f, 0, 0,
          kLumR + c * -kLumR + s * -(1 - kLumR), kLumG + c * -kLumG + s * kLumG,
          kLumB + c * (1 - kLumB) + s * kLumB, 0, 0,
          0, 0, 0, 1, 0});
}

void ColorFilter::Tint(const Color& color, float amount) {
  // An amount of 1 gives the colour times the pixel's luminance.
  float q = 1 - amount;
  float rA = amount * color.r, gA = amount * color.g, bA = amount * color.b;
  Concat({q + rA * kLumR, rA * kLumG, rA * kLumB, 0, 0,
          gA * kLumR, q + gA * kLumG, gA * kLumB, 0, 0,
          bA * kLumR, bA * kLumG, q + bA * kLumB, 0, 0,
          0, 0, 0, 1, 0});
}

void ColorFilter::Apply(uint8_t* px) const {
  // Copied first, because the loop overwrites px while later rows still need the input.
  float in[4] = {px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f, px[3] / 255.0f};
  for (int row = 0; row < 4; ++row) {
    const float* m = &_matrix[row * 5];
    float v = m[0] * in[0] + m[1] * in[1] + m[2] * in[2] + m[3] * in[3] + m[4];
    px[row] = static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
  }
}

}  // namespace gui
