// Helpers for tests that look at drawn pixels: the stage is drawn offscreen each frame and the
// last frame is kept.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/toolkit/stage.h"
#include "platform/toolkit/renderer.h"

namespace zarvo::test {

struct Rgba {
  int r, g, b, a;
};

// The pixel (x, y) of the last frame drawn (screen pixels); all -1 without a frame.
inline Rgba PixelAt(int x, int y) {
  std::shared_ptr<gui::Bitmap> frame = gui::Renderer::LastFrame();
  if (!frame || x < 0 || y < 0 || x >= frame->width || y >= frame->height) return {-1, -1, -1, -1};
  const uint8_t* p = frame->at(x, y);
  return {p[0], p[1], p[2], p[3]};
}

// Draws one frame of the stage now.
inline void RenderNow() {
  gui::Renderer::set_keepLastFrame(true);
  gui::Stage::Inst()->Render();
}

}  // namespace zarvo::test
