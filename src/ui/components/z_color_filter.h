// ZColorFilter: the toolkit's colour-matrix filter, taking whole matrices and tints on the
// 0–255 scale. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/toolkit/color_filter.h"

namespace Zarvo {

class ZColorFilter : public gui::ColorFilter {
 public:
  static constexpr const char* FullName = "Zarvo.ZColorFilter";
  using MatrixArray = std::shared_ptr<std::vector<float>>;

  // The colour between the two steps of AdjustTint; all components 0 at start.
  static inline gui::Color _colorTemp{0, 0, 0, 0};

  // The filter's matrix becomes `value` — the array itself: the filter keeps it, and the
  // adjustments below write the resulting matrix back into it. The filter is re-applied.
  // An array that does not hold exactly 20 numbers is refused with a warning.
  void SetMatrix(MatrixArray value);
  // Brightness, contrast, saturation and hue adjustments, in this order.
  void AdjustColor(float brightness, float contrast, float saturation, float hue);
  // Identity, then a tint towards (r / 255, g / 255, b / 255) by the amount `a`.
  void AdjustTint(float r, float g, float b, float a);

  const MatrixArray& matrixArray() const { return _matrixArray; }

 private:
  void WriteBack();
  MatrixArray _matrixArray;
};

}  // namespace Zarvo
