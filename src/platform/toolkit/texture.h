// Textures: decoded RGBA pixels (Bitmap) and the toolkit's texture (Texture), either a whole
// bitmap or a region of another Texture (an atlas sprite: region, rotated flag, original
// size, offset of the trimmed region inside the original).
//
// An Texture is owned by shared_ptr; a region keeps its root alive. Dispose() lets the
// pixels go (a region only forgets its root); a disposed texture draws nothing and reports
// disposed(). A root texture may get new pixels (ReplaceBitmap) when its package reloads.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/types.h"

namespace eng {
class Texture;
}

namespace gui {

// Straight (not premultiplied) RGBA, 8 bits a channel, rows top to bottom.
//
// A releasable bitmap (decoded images, rendered texts) hands its pixels to the renderer when a
// renderer that keeps its uploads in memory (the software renderer) uploads it: the upload is
// then their only copy, `pixels` is empty and `released` is set, and the renderer keeps that
// upload for as long as the bitmap lives. Whoever reads the pixels of a bitmap that may have
// been drawn calls Retain() first (pixel hit tests do). When the renderer goes (a new target,
// the engine's shutdown) it gives every released bitmap its pixels back.
struct Bitmap {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // empty while released
  uint32_t version = 0;  // changes when the pixels change (renderers re-upload)
  // May the renderer take the only copy of the pixels? Only for a bitmap nobody draws into
  // after its first upload.
  bool releasable = false;
  bool released = false;  // set by the renderer while its upload holds the pixels

  // The pixels in hand again (read back from the upload, no decode) and kept from now on:
  // the renderer no longer takes them. False when they cannot be had.
  bool Retain();

  static std::shared_ptr<Bitmap> Make(int width, int height, Color fill = Color::Clear());
  // Decodes PNG/JPEG/... bytes through eng::Texture::DecodePixels (its 8192-pixel bound).
  // Null for bytes that are not an image or too large, with the reason in `error`.
  static std::shared_ptr<Bitmap> Decode(const uint8_t* data, size_t size, std::string* error = nullptr);
  uint8_t* at(int x, int y) { return pixels.data() + (static_cast<size_t>(y) * width + x) * 4; }
  const uint8_t* at(int x, int y) const {
    return pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
  }
};

class Texture : public std::enable_shared_from_this<Texture> {
 public:
  // The whole bitmap.
  explicit Texture(std::shared_ptr<Bitmap> bitmap);
  // A wrapper over an engine texture: draws its pixels for as long as it is not destroyed.
  explicit Texture(std::shared_ptr<eng::Texture> texture);
  // A region of `root` (in root pixels). `originalSize` is the untrimmed size the region
  // stands for and `offset` where the region sits inside it; both default to the region.
  Texture(std::shared_ptr<Texture> root, Rect region, bool rotated = false,
           Vec2 originalSize = {}, Vec2 offset = {});
  ~Texture();

  // A 1x1 white texture, for filled areas.
  static std::shared_ptr<Texture> Empty();

  int width() const { return static_cast<int>(_region.width); }
  int height() const { return static_cast<int>(_region.height); }
  Vec2 originalSize() const { return _originalSize; }
  Vec2 offset() const { return _offset; }
  Rect region() const { return _region; }
  bool rotated() const { return _rotated; }
  // The texture at the bottom of the region chain (itself for a whole bitmap).
  Texture* root();
  std::shared_ptr<Bitmap> bitmap() const;  // the root's pixels; null once disposed
  // The engine texture this wraps (at the root), or null.
  std::shared_ptr<eng::Texture> engineTexture() const;

  void Dispose();
  bool disposed() const;

  // New pixels for a root texture; regions over it show the new pixels.
  void ReplaceBitmap(std::shared_ptr<Bitmap> bitmap);

  // Live Texture objects, for leak checks in tests.
  static int liveCount();

 private:
  std::shared_ptr<Bitmap> _bitmap;      // root only
  std::shared_ptr<eng::Texture> _engineTexture;  // root only, when it wraps one
  std::shared_ptr<Texture> _root;      // regions only
  Rect _region;
  bool _rotated = false;
  Vec2 _originalSize, _offset;
  bool _disposed = false;
};

}  // namespace gui
