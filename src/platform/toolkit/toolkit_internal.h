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

#include <cstddef>

namespace gui {
class ByteBuffer;
class Component;
class Object;
}  // namespace gui

namespace gui::detail {

// The settings of a child's kind (section 5 of its record, docs/formats.md): read before the
// child is added. A record without the section is left as it is.
void ApplyKindSettings(Object* child, ByteBuffer& buffer, size_t beginPos);
// The parts of those settings that name siblings (a list's scroll bar): once all exist.
void BindKindSettings(Object* child, Component* parent, ByteBuffer& buffer, size_t beginPos);
// A component's section 5: its window frame, its scroll pane's switches, a scroll bar's grip.
void ApplyComponentSettings(Component* component, ByteBuffer& buffer);

}  // namespace gui::detail
