// Image bytes from the content server, a script's image request or a UI package's atlas: both
// decode paths (the engine's textures and the toolkit's bitmaps) refuse or decode them alike,
// never crash, never decode past the side bound; a decoded image has exactly its pixels.
#include <cstdint>
#include <span>
#include <string>

#include "fuzz/fuzz_engine.h"
#include "platform/engine/texture.h"
#include "platform/toolkit/texture.h"

using zarvo::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string textureError, bitmapError;
  const auto texture = eng::Texture::Decode(std::span<const uint8_t>(data, size), &textureError);
  const auto bitmap = gui::Bitmap::Decode(data, size, &bitmapError);
  Check(bool(texture) == bool(bitmap), "both paths decide alike");
  if (!texture) {
    Check(!textureError.empty() && textureError == bitmapError, "both name the same reason");
    return 0;
  }
  const int w = texture->width(), h = texture->height();
  Check(w > 0 && h > 0 && w <= eng::Texture::MaxSide && h <= eng::Texture::MaxSide, "within the bound");
  Check(texture->pixels().size() == size_t(w) * size_t(h) * 4, "the texture has its pixels");
  Check(bitmap->width == w && bitmap->height == h && bitmap->pixels == texture->pixels(), "the same pixels");
  return 0;
}
