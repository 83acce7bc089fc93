// ZEventContext: the event context the toolkit makes for every dispatch (the host installs its
// factory). It tells the UI object an event concerns and the event's input data.
// Main thread only.
#pragma once

#include <memory>

#include "platform/toolkit/events.h"
#include "platform/toolkit/object.h"

namespace Zarvo {

class ZEventContext : public gui::EventContext {
 public:
  static constexpr const char* FullName = "Zarvo.ZEventContext";

  // The UI object the event concerns:
  //  the stage as initiator: the root's current touch target;
  //  no initiator: none;
  //  a display object: the UI object that owns it;
  //  a list: for data none, none; for a component, its last child (searching backwards) that
  //    is touchable, on the stage and focused, else the list itself; for another UI object,
  //    that object;
  //  any other initiator: the initiator itself.
  gui::Object* source() const;
  std::shared_ptr<gui::Object> sourcePtr() const;

  // The event's input data; 0 or false when it carries none.
  int keyCode() const;
  bool ctrlKey() const;
  bool altKey() const;
  bool shiftKey() const;
  bool isDoubleClick() const;

  // Makes every new context of the toolkit's pool a ZEventContext.
  static void Install();
};

}  // namespace Zarvo
