// The rich text field as scripts see it: its layout triggers, links, size and the five hooks.
//
// NOTE: g++ 12 reports a false -Wrestrict inside std::string's operator+ where the bridge
// builds the declaration text of these two-parameter hooks (GCC bug 105329); it is off here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
#include <optional>
#include <string>

#include "binding/binding.h"
#include "binding/optional_text.h"
#include "platform/toolkit/byte_buffer.h"
#include "ui/components/z_component.h"
#include "ui/components/z_text_field.h"
#include "ui/richtext/z_rich_text_field.h"

namespace Zarvo {

namespace {

// RichTextResize reaches scripts as (field, null).
using ScriptResize = std::function<void(std::shared_ptr<ZRichTextField>, std::optional<std::string>)>;
ScriptResize& ScriptResizeHook() {
  static ScriptResize hook;
  return hook;
}

}  // namespace

ZARVO_BINDING(ZRichTextField) {
  t.Base<ZTextField>();
  t.Constructor([] { return gui::New<ZRichTextField>(); });
  t.DisposedWhen([](ZRichTextField& f) { return f.isDisposed(); });
  t.Method("dispatchLink", [](ZRichTextField& f, const std::string& type,
                              std::optional<std::string> params) { f.dispatchLink(type, params); }).Params({"type", "paramsStr"});
  t.Method("setChange", &ZRichTextField::setChange);
  t.Method("ensureSizeCorrect", &ZRichTextField::ensureSizeCorrect);
  t.Method("Setup_BeforeAdd", [](ZRichTextField& f, gui::ByteBuffer& buffer, double beginPos) {
    f.Setup_BeforeAdd(buffer, beginPos < 0 ? 0 : static_cast<size_t>(beginPos));
  }).Params({"buffer", "beginPos"});
  t.Method("executeLink", [](ZRichTextField& f, int32_t idx) { f.executeLink(idx); },
           jsb::Defaults(int32_t{0})).Params({"idx"});
  t.ReadOnly("textWidth", [](ZRichTextField& f) { return f.textWidth(); });
  t.ReadOnly("textHeight", [](ZRichTextField& f) { return f.textHeight(); });
  // The text the field shows, as its text object's text.
  t.Property("text", [](ZRichTextField& f) { return f.text(); },
             [](ZRichTextField& f, std::string text) { f.set_text(text); });

  t.StaticField("LinkAction", &ZRichTextField::LinkAction).Args({"type", "params"});
  t.StaticField("LinkAnimActionPlay", &ZRichTextField::LinkAnimActionPlay).Args({"item!", "effect"});
  t.StaticField("LinkAnimActionHide", &ZRichTextField::LinkAnimActionHide).Args({"item!", "effect"});
  t.StaticField("LinkSetTip", &ZRichTextField::LinkSetTip).Args({"item!", "tip"});
  t.StaticProperty(
      "RichTextResize",
      // The script's function while it is the hook (a reset of the hooks forgets it too).
      [] { return ZRichTextField::RichTextResize ? ScriptResizeHook() : ScriptResize(); },
      [](ScriptResize hook) {
        ScriptResizeHook() = hook;
        if (!hook) {
          ZRichTextField::RichTextResize = nullptr;
          return;
        }
        ZRichTextField::RichTextResize = [hook](const std::shared_ptr<ZRichTextField>& field) {
          hook(field, std::nullopt);
        };
      }).Args({"field!", "extra"});
}

}  // namespace Zarvo
