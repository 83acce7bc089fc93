// Which thread is the main thread: the one that made the engine (or the first to ask).
#pragma once

namespace eng {

bool IsMainThread();
// Makes the calling thread the main thread (the engine does this when it is made).
void BindMainThread();

}  // namespace eng
