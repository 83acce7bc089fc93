/*
 * Builds PNG test images from a per-pixel function, so a test can state its picture as a formula.
 */
#include "ui/components/ui_fixture.h"

#include <vector>

#include "support/png.h"

namespace zarvo::test {

std::string PatternPng(int w, int h, const std::function<uint32_t(int, int)>& pixel) {
  std::vector<unsigned char> rgba(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t p = pixel(x, y);
      unsigned char* d = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
      // Top byte first, whatever the machine's byte order: 0x11223344 is stored as 11 22 33 44.
      for (int k = 0; k < 4; ++k) d[k] = static_cast<unsigned char>(p >> (24 - 8 * k));
    }
  return PngBytes(w, h, rgba.data());
}

}  // namespace zarvo::test
