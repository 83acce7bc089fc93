/*
 * Lets callers share a 20-number array with the colour filter. SetMatrix copies the array into the
 * filter and keeps hold of it; each adjustment changes the filter's own matrix, and WriteBack then
 * copies the result out, so holders of the array see it.
 */
#include "ui/components/z_color_filter.h"

#include <algorithm>
#include <string>

#include "platform/engine/log.h"

namespace Zarvo {

void ZColorFilter::SetMatrix(MatrixArray value) {
  if (!value || value->size() != 20) {
    eng::Log::Warning("ZColorFilter.SetMatrix: a colour matrix holds 20 numbers, not " +
                      std::to_string(value ? value->size() : 0));
    return;
  }
  _matrixArray = std::move(value);
  Matrix m;
  std::copy_n(_matrixArray->begin(), 20, m.begin());
  set_matrix(m);
}

void ZColorFilter::AdjustColor(float brightness, float contrast, float saturation, float hue) {
  AdjustBrightness(brightness);
  AdjustContrast(contrast);
  AdjustSaturation(saturation);
  AdjustHue(hue);
  WriteBack();
}

void ZColorFilter::AdjustTint(float r, float g, float b, float a) {
  Reset();
  // Scales 0–255 to 0–1, so 51 becomes 0.2; the tint amount travels separately as a.
  _colorTemp = gui::Color{r / 255.0f, g / 255.0f, b / 255.0f, 0};
  Tint(_colorTemp, a);
  WriteBack();
}

void ZColorFilter::WriteBack() {
  if (_matrixArray) std::copy(matrix().begin(), matrix().end(), _matrixArray->begin());
}

}  // namespace Zarvo
