// The host's UI classes in place of the toolkit's: the object factory's table and the event
// context factory.
//
//   image      ZImage          text     ZTextField     component  ZComponent
//   list       ZList           button   ZButton        tree       ZTree
//   loader     ZLoader (the toolkit's loader class)
//   every event context: ZEventContext
//
// Rich text (ZRichTextField) registers itself with the rich text field. Every other object
// type keeps the toolkit's own class. Main thread only; the toolkit set-up at boot calls it.
#pragma once

namespace Zarvo {

// Installs the table above (again, after the toolkit was reset). Also puts the classes'
// static settings and hooks back as a fresh process has them when the engine shuts down.
void RegisterUiClasses();

}  // namespace Zarvo
