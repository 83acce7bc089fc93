// The host's UI classes as scripts see them: colour texts, loaders, images, text objects, view
// rectangles, list and tree set-up, buttons, popup menus, colour filters and event contexts.
// UI objects are held by scripts through shared handles; touching a disposed one raises.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "binding/binding.h"
#include "binding/optional_text.h"
#include "binding/ui_color.h"
#include "platform/toolkit/byte_buffer.h"
#include "platform/toolkit/object.h"
#include "platform/toolkit/widgets.h"
#include "ui/components/color_utils.h"
#include "ui/components/z_button.h"
#include "ui/components/z_color_filter.h"
#include "ui/components/z_component.h"
#include "ui/components/z_event_context.h"
#include "ui/components/z_image.h"
#include "ui/components/z_list.h"
#include "ui/components/z_loader.h"
#include "ui/components/z_pop_menu.h"
#include "ui/components/z_text_field.h"

namespace Zarvo {

namespace {

size_t Position(double beginPos) { return beginPos < 0 ? 0 : static_cast<size_t>(beginPos); }

// A host UI class over its toolkit class B: scripts see every member of B too.
template <class B, class T>
void UiObject(jsb::Class<T>& t) {
  t.template Base<B>();
  t.Constructor([] { return gui::New<T>(); });
  t.DisposedWhen([](T& o) { return o.isDisposed(); });
}

}  // namespace

ZARVO_BINDING(ColorUtils) {
  t.Constructor([] { return std::make_shared<ColorUtils>(); });
  t.StaticMethod("GetColor", [](std::optional<std::string> color) { return ColorUtils::GetColor(color); }).Params({"color"});
  t.StaticMethod("GetColorHtml", [](gui::Color color) { return ColorUtils::GetColorHtml(color); }).Params({"color"});
}

ZARVO_BINDING(ZLoader) {
  UiObject<gui::Loader>(t);
  t.Property("yColor", [](ZLoader& l) { return l.yColor(); },
             [](ZLoader& l, std::optional<std::string> v) { l.set_yColor(v); });
  t.StaticField("LoadAction", &ZLoader::LoadAction).Args({"loader!"});
  // The URL, so scripts can point a loader somewhere and see what it reports.
  t.Property("url", [](ZLoader& l) { return l.url(); },
             [](ZLoader& l, std::string url) { l.set_url(url); });
}

ZARVO_BINDING(ZImage) {
  UiObject<gui::Image>(t);
  t.Method("ConstructFromResource", [](ZImage& i) { i.ConstructFromResource(); });
}

ZARVO_BINDING(ZTextField) {
  UiObject<gui::Text>(t);
  t.Property("fontSize", [](ZTextField& f) { return f.fontSize(); },
             [](ZTextField& f, int32_t size) { f.set_fontSize(size); });
  t.Property("font", [](ZTextField& f) { return f.font(); },
             [](ZTextField& f, std::string name) { f.set_font(name); });
  t.Property("yColor", [](ZTextField& f) { return f.yColor(); },
             [](ZTextField& f, std::optional<std::string> v) { f.set_yColor(v); });
  t.Property("color", [](ZTextField& f) { return f.color(); },
             [](ZTextField& f, gui::Color c) { f.set_color(c); });
}

ZARVO_BINDING(ZComponent) {
  UiObject<gui::Component>(t);
  t.Method("SetViewRect", [](ZComponent& c, float x, float y, float w, float h) { c.SetViewRect(x, y, w, h); }).Params({"x", "y", "width", "height"});
  t.Method("RemoveViewRect", [](ZComponent& c) { c.RemoveViewRect(); });
}

ZARVO_BINDING(ZList) {
  UiObject<gui::List>(t);
  t.Method("Setup_BeforeAdd", [](ZList& l, gui::ByteBuffer& buffer, double beginPos) {
    l.Setup_BeforeAdd(buffer, Position(beginPos));
  }).Params({"buffer", "beginPos"});
}

ZARVO_BINDING(ZTree) {
  UiObject<gui::Tree>(t);
  t.Method("Setup_BeforeAdd", [](ZTree& l, gui::ByteBuffer& buffer, double beginPos) {
    l.Setup_BeforeAdd(buffer, Position(beginPos));
  }).Params({"buffer", "beginPos"});
}

ZARVO_BINDING(ZButton) {
  UiObject<gui::Button>(t);
  t.Method("ConstructFromResource", [](ZButton& b) { b.ConstructFromResource(); });
  t.Property("icon", [](ZButton& b) { return b.icon(); },
             [](ZButton& b, std::string url) { b.set_icon(url); });
}

ZARVO_BINDING(ZPopMenu) {
  t.Base<gui::PopupMenu>();
  t.Constructor([] { return std::make_shared<ZPopMenu>(); });
}

ZARVO_BINDING(ZColorFilter) {
  t.Base<gui::ColorFilter>();
  t.Constructor([] { return std::make_shared<ZColorFilter>(); });
  // A script's array of numbers arrives as a new array; the filter keeps that one.
  t.Method("SetMatrix", [](ZColorFilter& f, std::vector<float> numbers) {
    f.SetMatrix(std::make_shared<std::vector<float>>(std::move(numbers)));
  }).Params({"numbers"});
  t.Method("AdjustColor", [](ZColorFilter& f, float b, float c, float s, float h) { f.AdjustColor(b, c, s, h); }).Params({"brightness", "contrast", "saturation", "hue"});
  t.Method("AdjustTint", [](ZColorFilter& f, float r, float g, float b, float a) { f.AdjustTint(r, g, b, a); }).Params({"r", "g", "b", "a"});
  // The current matrix, for scripts that read it back.
  t.ReadOnly("matrix", [](ZColorFilter& f) {
    return std::vector<float>(f.matrix().begin(), f.matrix().end());
  });
}

ZARVO_BINDING(ZEventContext) {
  t.Base<gui::EventContext>();
  t.Constructor([] { return std::make_shared<ZEventContext>(); });
  t.ReadOnly("source", [](ZEventContext& e) { return e.sourcePtr(); });
  t.ReadOnly("keyCode", [](ZEventContext& e) { return e.keyCode(); });
  t.ReadOnly("ctrlKey", [](ZEventContext& e) { return e.ctrlKey(); });
  t.ReadOnly("altKey", [](ZEventContext& e) { return e.altKey(); });
  t.ReadOnly("shiftKey", [](ZEventContext& e) { return e.shiftKey(); });
  t.ReadOnly("isDoubleClick", [](ZEventContext& e) { return e.isDoubleClick(); });
}

}  // namespace Zarvo
