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
gui::UIObjectFactory::Creator Make() {
  return [] { return std::static_pointer_cast<gui::GObject>(gui::New<T>()); };
}

}  // namespace

void RegisterUiClasses() {
  using gui::ObjectType;
  using gui::UIObjectFactory;
  UIObjectFactory::SetObjectCreator(ObjectType::Image, Make<ZImage>());
  UIObjectFactory::SetObjectCreator(ObjectType::Text, Make<ZTextField>());
  UIObjectFactory::SetObjectCreator(ObjectType::Component, Make<ZComponent>());
  UIObjectFactory::SetObjectCreator(ObjectType::List, Make<ZList>());
  UIObjectFactory::SetObjectCreator(ObjectType::Button, Make<ZButton>());
  UIObjectFactory::SetObjectCreator(ObjectType::Tree, Make<ZTree>());
  UIObjectFactory::SetLoaderExtension(Make<ZLoader>());
  ZEventContext::Install();
  eng::Engine::AddResetHook([] {
    ZLoader::LoadAction = nullptr;
    ZColorFilter::_colorTemp = gui::Color{0, 0, 0, 0};
  });
}

}  // namespace Zarvo
