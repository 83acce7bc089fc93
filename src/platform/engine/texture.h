// Textures: pixels decoded from PNG or JPEG file bytes (stb_image), held as 8-bit RGBA rows.
// Destroying a texture frees its pixels at once. Decoding may run on any thread; a texture in
// use by the scene is main thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/asset.h"

namespace eng {

class Texture : public Asset {
 public:
  Texture(int width, int height, std::vector<uint8_t> rgba);
  ~Texture() override;

  // Decodes image file bytes (PNG, JPEG). None when the bytes are not an image it can read;
  // `error`, when given, then holds the decoder's reason. An image wider or higher than
  // MaxSide is refused before decoding: a few bytes from a server can declare a picture of
  // gigabytes.
  static constexpr int MaxSide = 8192;
  static std::shared_ptr<Texture> Decode(std::span<const uint8_t> bytes, std::string* error = nullptr);
  // The one decode of image bytes (PNG or JPEG) into RGBA pixels, with the MaxSide bound, for every path that
  // turns downloaded or packaged bytes into pixels (textures, UI package atlases, loaders).
  // False with the reason in `error`.
  static bool DecodePixels(std::span<const uint8_t> bytes, int& width, int& height, std::vector<uint8_t>& rgba,
                           std::string* error = nullptr);

  int width() const { return _width; }
  int height() const { return _height; }
  // Row-major RGBA bytes, width * height * 4; empty once destroyed.
  const std::vector<uint8_t>& pixels() const { return _pixels; }
  // The RGBA value at (x, y) as 0xRRGGBBAA; 0 outside the texture, once destroyed or once
  // its pixels were taken.
  uint32_t GetPixel(int x, int y) const;
  // Hands the decoded pixels to `holder`, which keeps them from now on (the toolkit's bitmap
  // of an image holder, so that one picture is not held twice); the texture keeps its size and
  // stays alive, and pixels() is empty from then on. Later users find the holder through
  // pixelsHolder() for as long as it lives (its type is the one kind of caller's business).
  std::vector<uint8_t> TakePixels(std::weak_ptr<void> holder);
  std::shared_ptr<void> pixelsHolder() const { return _pixelsHolder.lock(); }

  // Textures made and not yet destroyed or freed, in this process (leak checks).
  static int LiveCount() { return s_live.load(); }

 protected:
  void OnDestroyed() override;

 private:
  int _width;
  int _height;
  std::vector<uint8_t> _pixels;
  std::weak_ptr<void> _pixelsHolder;
  bool _counted = true;
  static inline std::atomic<int> s_live{0};
};

}  // namespace eng
