// Internals shared by the toolkit's files.
#pragma once

struct SDL_Surface;

namespace gui {
struct Bitmap;
}

namespace gui::detail {

// Alpha-over of a rendered text surface (any SDL format) onto the bitmap at (dx, dy), its
// alpha scaled by `alpha`; pixels outside the bitmap are dropped.
void BlitSurface(Bitmap& dst, SDL_Surface* src, int dx, int dy, float alpha);

// Registers (once per engine run) the reset that puts every piece of toolkit state back as a
// fresh process has it when the engine shuts down: the root, packages, the object factory,
// timers, fonts, the settings, the event-context pool and the renderer.
void EnsureResetHook();

}  // namespace gui::detail
