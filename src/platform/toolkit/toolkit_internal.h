// Internals shared by the toolkit's files.
#pragma once

namespace gui::detail {

// Registers (once per engine run) the reset that puts every piece of toolkit state back as a
// fresh process has it when the engine shuts down: the root, packages, the object factory,
// timers, fonts, the settings, the event-context pool and the renderer.
void EnsureResetHook();

}  // namespace gui::detail
