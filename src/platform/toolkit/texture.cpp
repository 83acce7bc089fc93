/*
 * Builds bitmaps from a fill colour, encoded bytes or an engine texture, and lets textures view
 * them whole or in part. A region holds its own geometry and a pointer to the texture below it;
 * pixels, the engine texture and disposal are looked up through that chain on each call, so a
 * change at the root shows in its regions at once. Live textures and bitmap versions are tracked
 * by two plain counters shared by all the functions here.
 */
#include "platform/toolkit/texture.h"

#include "platform/engine/texture.h"
#include "platform/toolkit/renderer.h"

#include <algorithm>
#include <cstring>

namespace gui {
namespace {
int g_live = 0;
// Starts at 1 so a stamped bitmap differs from the default version 0; Make, Decode and the engine
// wrapper each take the next number.
uint32_t g_version = 1;
}  // namespace

std::shared_ptr<Bitmap> Bitmap::Make(int width, int height, Color fill) {
  auto b = std::make_shared<Bitmap>();
  b->width = std::max(0, width);
  b->height = std::max(0, height);
  b->pixels.resize(static_cast<size_t>(b->width) * b->height * 4);
  // Clamps, then rounds to the nearest byte: 0.5 gives 127.5 + 0.5, stored as 128.
  auto q = [](float f) { return static_cast<uint8_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); };
  const uint8_t px[4] = {q(fill.r), q(fill.g), q(fill.b), q(fill.a)};
  for (size_t i = 0; i < b->pixels.size(); i += 4) std::memcpy(&b->pixels[i], px, 4);
  b->version = g_version++;
  return b;
}

std::shared_ptr<Bitmap> Bitmap::Decode(const uint8_t* data, size_t size, std::string* error) {
  if (!data) {
    if (error) *error = "no image bytes";
    return nullptr;
  }
  // The engine's decode, with its size bound: one path for every image.
  auto b = std::make_shared<Bitmap>();
  if (!eng::Texture::DecodePixels(std::span<const uint8_t>(data, size), b->width, b->height, b->pixels, error))
    return nullptr;
  b->version = g_version++;
  // Decoded bytes: nobody draws into them, the renderer may keep the only copy.
  b->releasable = true;
  return b;
}

bool Bitmap::Retain() {
  // Cleared before the restore, so the renderer has no leave to take the pixels again. An
  // unreleased bitmap succeeds without asking the renderer.
  releasable = false;
  return !released || Renderer::RestorePixels(*this);
}

Texture::Texture(std::shared_ptr<Bitmap> bitmap) : _bitmap(std::move(bitmap)) {
  ++g_live;
  if (_bitmap) _region = {0, 0, static_cast<float>(_bitmap->width), static_cast<float>(_bitmap->height)};
  _originalSize = {_region.width, _region.height};
}

Texture::Texture(std::shared_ptr<eng::Texture> texture) : _engineTexture(std::move(texture)) {
  ++g_live;
  if (_engineTexture && !_engineTexture->destroyed()) {
    // The pixels are copied once into the toolkit's bitmap; destroying the engine texture
    // still ends the wrapper (disposed() follows it).
    auto b = std::make_shared<Bitmap>();
    b->width = _engineTexture->width();
    b->height = _engineTexture->height();
    b->pixels = _engineTexture->pixels();
    b->version = g_version++;
    b->releasable = true;
    _bitmap = b;
    _region = {0, 0, static_cast<float>(b->width), static_cast<float>(b->height)};
  }
  _originalSize = {_region.width, _region.height};
}

std::shared_ptr<eng::Texture> Texture::engineTexture() const {
  return _root ? _root->engineTexture() : _engineTexture;
}

Texture::Texture(std::shared_ptr<Texture> root, Rect region, bool rotated, Vec2 originalSize,
                   Vec2 offset)
    : _root(std::move(root)), _region(region), _rotated(rotated), _offset(offset) {
  ++g_live;
  // A rotated region is stored turned a quarter clockwise: its drawn size swaps the sides.
  float w = rotated ? region.height : region.width, h = rotated ? region.width : region.height;
  // A stored 30x50 region that is rotated counts as 50x30 here, unless the caller gives an
  // original size with both sides positive.
  _originalSize = (originalSize.x > 0 && originalSize.y > 0) ? originalSize : Vec2{w, h};
}

Texture::~Texture() { --g_live; }

int Texture::liveCount() { return g_live; }

std::shared_ptr<Texture> Texture::Empty() {
  static std::shared_ptr<Texture> empty;
  if (!empty || empty->disposed()) empty = std::make_shared<Texture>(Bitmap::Make(1, 1, Color::White()));
  return empty;
}

Texture* Texture::root() { return _root ? _root->root() : this; }

std::shared_ptr<Bitmap> Texture::bitmap() const {
  // Checked first because a wrapper still holds its copied pixels after the engine texture is
  // destroyed.
  if (disposed()) return nullptr;
  if (_root) return _root->bitmap();
  return _bitmap;
}

void Texture::Dispose() {
  _disposed = true;
  _bitmap.reset();
  _root.reset();
  _engineTexture.reset();
}

bool Texture::disposed() const {
  if (_disposed) return true;
  if (_root) return _root->disposed();
  return _engineTexture && _engineTexture->destroyed();
}

// Does nothing on a region. On a root it also revives a disposed texture and drops the engine
// texture, whose destruction then no longer ends this one; a null bitmap leaves the old region and
// size.
void Texture::ReplaceBitmap(std::shared_ptr<Bitmap> bitmap) {
  if (_root) return;
  _bitmap = std::move(bitmap);
  _engineTexture.reset();
  _disposed = false;
  if (_bitmap) {
    _region = {0, 0, static_cast<float>(_bitmap->width), static_cast<float>(_bitmap->height)};
    _originalSize = {_region.width, _region.height};
  }
}

}  // namespace gui
