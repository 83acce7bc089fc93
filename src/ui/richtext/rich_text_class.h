// The toolkit makes a ZRichTextField for every rich text object. Main thread only; the toolkit
// set-up at boot calls it (again after the toolkit was reset).
#pragma once

namespace Zarvo {

// Registers ZRichTextField as the class of ObjectKind::RichText. Also puts the rich text hooks
// back as a fresh process has them when the engine shuts down.
void RegisterRichTextClass();

}  // namespace Zarvo
