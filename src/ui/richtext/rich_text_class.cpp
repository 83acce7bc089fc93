/*
 * Gives the toolkit a creator lambda that returns a new ZRichTextField as a gui::Object, and the
 * engine a reset hook that clears the static hooks and INITY.
 */
#include "ui/richtext/rich_text_class.h"

#include "platform/engine/engine.h"
#include "platform/toolkit/object_factory.h"
#include "ui/richtext/z_rich_text_field.h"

namespace Zarvo {

void RegisterRichTextClass() {
  gui::ObjectFactory::SetObjectCreator(gui::ObjectKind::RichText, [] {
    return std::static_pointer_cast<gui::Object>(gui::New<ZRichTextField>());
  });
  eng::Engine::AddResetHook([] {
    ZRichTextField::ResetHooks();
    GRichTextFieldItemTextLink::INITY = 0;
  });
}

}  // namespace Zarvo
