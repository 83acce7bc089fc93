// Drag and drop. A draggable object follows the pointer (Object::set_draggable). The drag
// agent carries data: StartDrag during a press shows an icon that follows the pointer, and on
// release the data goes to the first object under the pointer (or above it) that listens for
// Drop, as the event's data. Main thread only.
#pragma once

#include <any>
#include <memory>
#include <string>

#include "platform/toolkit/loader.h"

namespace gui {

class DragAgent {
 public:
  static DragAgent& inst();
  // Starts carrying `data` from `source`, shown by a loader of `icon` (may be empty) centred
  // on the pointer. Only during a press; false otherwise.
  bool StartDrag(Object* source, const std::string& icon, std::any data);
  // Ends the drag without a drop.
  void StopDrag();
  bool dragging() const;
  Object* source() const { return _source.lock().get(); }
  const std::any& data() const { return _data; }
  Loader* agent() const { return _agent.get(); }

 private:
  void Drop(float screenX, float screenY);
  std::shared_ptr<Loader> _agent;
  std::weak_ptr<Object> _source;
  std::any _data;
};

}  // namespace gui
