// PNG pictures for tests, written by stb_image_write.
#pragma once

#include <cstdint>
#include <string>

namespace zarvo::test {

// The PNG file of a w x h picture from its RGBA bytes, row after row.
std::string PngBytes(int w, int h, const uint8_t* rgba);
// The PNG file of a w x h picture of one colour, 0xRRGGBBAA.
std::string PngBytes(int w, int h, uint32_t rgba);

}  // namespace zarvo::test
