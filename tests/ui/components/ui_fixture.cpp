#include "ui/components/ui_fixture.h"

#include <stb/stb_image_write.h>

#include <vector>

namespace zarvo::test {

std::string PatternPng(int w, int h, const std::function<uint32_t(int, int)>& pixel) {
  std::vector<unsigned char> rgba(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t p = pixel(x, y);
      unsigned char* d = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
      for (int k = 0; k < 4; ++k) d[k] = static_cast<unsigned char>(p >> (24 - 8 * k));
    }
  std::string out;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
      },
      &out, w, h, 4, rgba.data(), w * 4);
  return out;
}

}  // namespace zarvo::test
