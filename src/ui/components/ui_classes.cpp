/*
 * Makes the toolkit build the host's classes wherever it creates an object of a listed kind, a
 * loader or an event context. Make supplies the creator functions, and RegisterUiClasses puts them
 * in the factory and arms a hook that clears the classes' static state on an engine reset.
 */
#include "ui/components/ui_classes.h"

#include "platform/engine/engine.h"
#include "platform/toolkit/object_factory.h"
#include "ui/components/z_button.h"
#include "ui/components/z_color_filter.h"
#include "ui/components/z_component.h"
#include "ui/components/z_event_context.h"
#include "ui/components/z_image.h"
#include "ui/components/z_list.h"
#include "ui/components/z_loader.h"
#include "ui/components/z_text_field.h"

namespace Zarvo {

namespace {

template <class T>
gui::ObjectFactory::Creator Make() {
  // The factory deals in base pointers, so each creator captures nothing and upcasts a newly made
  // object.
  return [] { return std::static_pointer_cast<gui::Object>(gui::New<T>()); };
}

}  // namespace

void RegisterUiClasses() {
  using gui::ObjectKind;
  using gui::ObjectFactory;
  ObjectFactory::SetObjectCreator(ObjectKind::Image, Make<ZImage>());
  ObjectFactory::SetObjectCreator(ObjectKind::Text, Make<ZTextField>());
  ObjectFactory::SetObjectCreator(ObjectKind::Component, Make<ZComponent>());
  ObjectFactory::SetObjectCreator(ObjectKind::List, Make<ZList>());
  ObjectFactory::SetObjectCreator(ObjectKind::Button, Make<ZButton>());
  ObjectFactory::SetObjectCreator(ObjectKind::Tree, Make<ZTree>());
  ObjectFactory::SetLoaderType(Make<ZLoader>());
  ZEventContext::Install();
  // Reset hooks run once, so each registration has to arm this one again.
  eng::Engine::AddResetHook([] {
    ZLoader::LoadAction = nullptr;
    ZColorFilter::_colorTemp = gui::Color{0, 0, 0, 0};
  });
}

}  // namespace Zarvo
