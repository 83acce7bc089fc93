#include "platform/engine/texture.h"

#include <cstring>
#include <utility>

#include <stb/stb_image.h>

namespace eng {

Texture::Texture(int width, int height, std::vector<uint8_t> rgba)
    : _width(width), _height(height), _pixels(std::move(rgba)) {
  ++s_live;
}

Texture::~Texture() {
  if (_counted) --s_live;
}

void Texture::OnDestroyed() {
  std::vector<uint8_t>().swap(_pixels);
  if (_counted) {
    _counted = false;
    --s_live;
  }
}

bool Texture::DecodePixels(std::span<const uint8_t> bytes, int& width, int& height, std::vector<uint8_t>& rgba,
                             std::string* error) {
  if (bytes.empty() || bytes.size() > 0x7fffffff) {
    if (error) *error = "no image bytes";
    return false;
  }
  // PNG and JPEG only, the formats content and packages use. stb_image reads more (PNM, BMP,
  // TGA, ...), but its readers of those leave pixels unwritten when the data ends early, so a
  // few bytes would hand out whatever the memory held.
  const bool png = bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0;
  const bool jpeg = bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
  if (!png && !jpeg) {
    if (error) *error = "not a PNG or JPEG image";
    return false;
  }
  int w = 0, h = 0, channels = 0;
  if (stbi_info_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels) && (w > MaxSide || h > MaxSide)) {
    if (error)
      *error = "image too large: " + std::to_string(w) + "x" + std::to_string(h) + " (at most " +
               std::to_string(MaxSide) + " a side)";
    return false;
  }
  stbi_uc* data = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 4);
  if (!data) {
    const char* reason = stbi_failure_reason();
    if (error) *error = reason && *reason ? reason : "image decode failed";
    return false;
  }
  // What the header check could not see (a format whose size stb_image only learns as it
  // decodes, or an image of no pixels) is refused here all the same.
  if (w <= 0 || h <= 0 || w > MaxSide || h > MaxSide) {
    stbi_image_free(data);
    if (error)
      *error = w <= 0 || h <= 0 ? "image of no pixels"
                                : "image too large: " + std::to_string(w) + "x" + std::to_string(h) + " (at most " +
                                      std::to_string(MaxSide) + " a side)";
    return false;
  }
  rgba.assign(data, data + size_t(w) * size_t(h) * 4);
  stbi_image_free(data);
  width = w;
  height = h;
  return true;
}

std::shared_ptr<Texture> Texture::Decode(std::span<const uint8_t> bytes, std::string* error) {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  if (!DecodePixels(bytes, w, h, rgba, error)) return nullptr;
  return std::make_shared<Texture>(w, h, std::move(rgba));
}

std::vector<uint8_t> Texture::TakePixels(std::weak_ptr<void> holder) {
  _pixelsHolder = std::move(holder);
  return std::exchange(_pixels, {});
}

uint32_t Texture::GetPixel(int x, int y) const {
  if (destroyed() || _pixels.empty() || x < 0 || y < 0 || x >= _width || y >= _height) return 0;
  const uint8_t* p = &_pixels[(size_t(y) * size_t(_width) + size_t(x)) * 4];
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

}  // namespace eng
