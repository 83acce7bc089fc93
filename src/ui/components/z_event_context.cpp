/*
 * Works out which UI object an event is about, starting from the dispatcher that raised it, and
 * reads key and click details from the input event. Once Install has run, the toolkit creates its
 * event contexts as this class.
 */
#include "ui/components/z_event_context.h"

#include "platform/toolkit/stage.h"
#include "platform/toolkit/widgets.h"

namespace Zarvo {

namespace {

bool IsStage(gui::EventDispatcher* d) {
  if (gui::Stage::exists() && d == static_cast<gui::EventDispatcher*>(gui::Stage::Inst()))
    return true;
  auto* container = dynamic_cast<gui::Container*>(d);
  return container && container->isStage();
}

}  // namespace

// The order of the tests matters. The stage is itself a display object, so it is tested first and
// answers with the touch target; a list is itself an object, so it is tested before the final
// cast, which would return the list and never look at the item.
gui::Object* ZEventContext::source() const {
  gui::EventDispatcher* initiator = this->initiator();
  if (initiator && IsStage(initiator))
    return gui::Stage::exists() ? gui::Stage::Inst()->touchTarget() : nullptr;
  if (!initiator) return nullptr;
  if (auto* display = dynamic_cast<gui::DisplayObject*>(initiator)) return display->FindOwner();
  if (auto* list = dynamic_cast<gui::List*>(initiator)) {
    std::shared_ptr<gui::Object> item = dataObject();
    if (!item) return nullptr;
    if (auto* component = dynamic_cast<gui::Component*>(item.get())) {
      // Walks from the last child to the first, so with three children the order is 2, 1, 0 and
      // the highest focused one wins. If none qualifies, the list itself is the source.
      for (size_t i = component->numChildren(); i-- > 0;) {
        gui::Object* child = component->GetChildAt(i);
        if (child && child->touchable() && child->onStage() && child->focused()) return child;
      }
      return list;
    }
    // The item is held by the list (or by someone else) beyond this call.
    return item.get();
  }
  return dynamic_cast<gui::Object*>(initiator);
}

std::shared_ptr<gui::Object> ZEventContext::sourcePtr() const {
  gui::Object* s = source();
  return s ? s->shared_from_this() : nullptr;
}

// Events without input data read as key code 0 and, below, as no modifier and no double click.
int ZEventContext::keyCode() const { return inputEvent() ? inputEvent()->keyCode : 0; }
bool ZEventContext::ctrlKey() const { return inputEvent() && inputEvent()->ctrl; }
bool ZEventContext::altKey() const { return inputEvent() && inputEvent()->alt; }
bool ZEventContext::shiftKey() const { return inputEvent() && inputEvent()->shift; }
bool ZEventContext::isDoubleClick() const { return inputEvent() && inputEvent()->isDoubleClick; }

void ZEventContext::Install() {
  gui::EventContext::set_factory([] { return std::make_unique<ZEventContext>(); });
}

}  // namespace Zarvo
