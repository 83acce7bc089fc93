// The renderer: draws the display list with SDL_Renderer into the engine's window, or into an
// offscreen software surface when there is no window; keeps the last frame for screenshots.
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/texture.h"
#include "platform/toolkit/types.h"

struct SDL_Renderer;

namespace gui {

class Container;
class ColorFilter;

// A 2 x 3 affine transform: the point (x, y) goes to (a x + c y + tx, b x + d y + ty).
struct Affine {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  bool operator==(const Affine&) const = default;
  // Neither turned nor skewed: x goes by x alone and y by y alone.
  bool axisAligned() const { return b == 0 && c == 0; }
  // Axis-aligned and not mirrored: drawn with plain copies and fills (anything else is drawn
  // as triangles).
  bool upright() const { return b == 0 && c == 0 && a >= 0 && d >= 0; }
  Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // This transform after `inner` (`inner` applies first).
  Affine operator*(const Affine& inner) const {
    return {a * inner.a + c * inner.b, b * inner.a + d * inner.b, a * inner.c + c * inner.d,
            b * inner.c + d * inner.d, a * inner.tx + c * inner.ty + tx, b * inner.tx + d * inner.ty + ty};
  }
  // The point that goes to `p`. An axis-aligned transform with a zero scale takes that scale as
  // 1; any other transform that flattens the plane gives a point that is not a number (no
  // rectangle contains it).
  Vec2 Unapply(Vec2 p) const;
  // The upright box around `r` transformed.
  Rect Bounds(Rect r) const;
};

// What a display object draws with: where its own units land on the screen and what applies
// to it.
struct DrawState {
  Affine transform;              // local units -> screen pixels
  float alpha = 1;
  const ColorFilter* filter = nullptr;
  bool clipped = false;
  Rect clip;                     // screen pixels, when clipped
};

// A corner of a textured triangle: a point in the object's own units, a place on the texture
// (0..1 over its region) and a colour that multiplies the texture's.
struct TexturedVertex {
  float x = 0, y = 0;
  float u = 0, v = 0;
  Color color = Color::White();
};

// The drawing operations display objects use (implemented over SDL_Renderer).
class Painter {
 public:
  virtual ~Painter() = default;
  // `local` in the object's own units.
  virtual void FillRect(const DrawState& s, Rect local, Color color) = 0;
  // Draws `tex` (a region's whole original box mapped onto `local`), tinted.
  virtual void DrawTexture(const DrawState& s, Texture* tex, Rect local, Color tint) = 0;
  // Draws the part `src` (texture pixels) of `tex` into `local`.
  virtual void DrawTexturePart(const DrawState& s, Texture* tex, Rect src, Rect local, Color tint) = 0;
  // Draws triangles of `tex` (three indices into `vertices` each), blended with straight alpha.
  // Indices outside `vertices` leave the whole call undrawn.
  virtual void DrawTriangles(const DrawState& s, Texture* tex, const std::vector<TexturedVertex>& vertices,
                             const std::vector<int>& indices) = 0;
};

class Renderer {
 public:
  // Draws the stage: clears, draws `stage` scaled by `scale`, presents. Returns false when no
  // target could be made (logged once). The stage's drawing operations are first recorded
  // with a fingerprint of everything they draw with (transforms, sizes, colours, clips,
  // filters, and each texture's pixels by their version); a frame whose operations are the
  // same as the last drawn frame's, on the same target, is not drawn again: the target keeps
  // that frame.
  static bool RenderFrame(Container* stage, float scale, int screenWidth, int screenHeight);
  // The next frame is drawn whatever it holds (the window was shown again, resized, exposed).
  static void Invalidate();
  // Frames drawn and presented since the process started (frames left as they were not
  // counted).
  static int framesDrawn();
  // Keep a copy of every frame's pixels (screenshots of a window cost a read-back).
  static void set_keepLastFrame(bool keep);
  static bool keepLastFrame();
  // The last frame drawn (straight RGBA), or null before the first frame.
  static std::shared_ptr<Bitmap> LastFrame();
  // Writes the last frame as PNG; false (logged) when there is none or the file cannot be
  // written. The file is written to a temporary name and renamed into place.
  static bool SaveLastFrame(const std::string& path);
  static SDL_Renderer* sdl();
  // Uploads the renderer holds now, for leak checks in tests.
  static int uploadCount();
  // Gives a released bitmap (see Bitmap) its pixels back from the upload that holds them.
  // False when no upload holds them.
  static bool RestorePixels(Bitmap& bitmap);
  // Frees the SDL renderer and its textures (the engine's shutdown calls it); released
  // bitmaps get their pixels back first.
  static void Reset();
};

}  // namespace gui
