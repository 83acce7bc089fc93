/*
 * Encodes pictures as PNG in memory, with the one-colour form filling a pixel buffer for the
 * general one.
 */
#include "support/png.h"

#include <stb/stb_image_write.h>

#include <vector>

namespace zarvo::test {

std::string PngBytes(int w, int h, const uint8_t* rgba) {
  std::string out;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        // The context is `out`, so encoded bytes are appended there.
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
      },
      &out, w, h, 4, rgba, w * 4);
  return out;
}

std::string PngBytes(int w, int h, uint32_t rgba) {
  std::vector<uint8_t> pixels;
  pixels.reserve(size_t(w) * size_t(h) * 4);
  // Shifts by 24, 16, 8 and 0 turn 0x11223344 into bytes 11 22 33 44.
  for (int i = 0; i < w * h; ++i)
    for (int s = 24; s >= 0; s -= 8) pixels.push_back(uint8_t(rgba >> s));
  return PngBytes(w, h, pixels.data());
}

}  // namespace zarvo::test
