// ColorFilter: a 4x5 colour matrix (20 numbers, row-major: r' = m0 r + m1 g + m2 b + m3 a +
// m4, with the offsets m4, m9, m14, m19 on the 0..1 scale) applied to what an object draws.
// The adjustments multiply the current matrix, so they add up; Reset() goes back to identity.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/toolkit/types.h"

namespace gui {

class ColorFilter {
 public:
  using Matrix = std::array<float, 20>;
  ColorFilter() { Reset(); }
  virtual ~ColorFilter() = default;

  const Matrix& matrix() const { return _matrix; }
  void set_matrix(const Matrix& m);
  void Reset();
  // Values from -1 to 1 (0 changes nothing).
  void AdjustBrightness(float value);
  void AdjustContrast(float value);
  void AdjustSaturation(float value);
  void AdjustHue(float value);
  // Moves every colour towards `color` by `amount` (0..1).
  void Tint(const Color& color, float amount);

  // Applies the matrix to one straight-alpha RGBA pixel.
  void Apply(uint8_t* rgba) const;
  bool identity() const;
  // Changes with every change of the matrix (renderers cache filtered pixels by it).
  uint32_t version() const { return _version; }

 private:
  void Concat(const Matrix& m);
  Matrix _matrix{};
  uint32_t _version = 0;
};

}  // namespace gui
