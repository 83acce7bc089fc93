// The UI toolkit's widgets as scripts see them (`host.gui.…`): labels, buttons, progress bars,
// lists, text fields, rich text, loaders and popup menus.
#include <functional>
#include <memory>
#include <string>

#include "binding/binding.h"
#include "binding/toolkit_support.h"
#include "binding/ui_color.h"
#include "platform/toolkit/gloader.h"
#include "platform/toolkit/gtext.h"
#include "platform/toolkit/widgets.h"

namespace Zarvo {

ZARVO_BINDING_NAMED(gui::GLabel, "gui.GLabel") {
  t.Base<gui::GComponent>();
  t.Constructor([] { return gui::New<gui::GLabel>(); });
  t.Property("title", &gui::GLabel::title, &gui::GLabel::set_title);
  t.Property("icon", &gui::GLabel::icon, &gui::GLabel::set_icon);
}

ZARVO_BINDING_NAMED(gui::GButton, "gui.GButton") {
  t.Base<gui::GComponent>();
  t.Constructor([] { return gui::New<gui::GButton>(); });
  t.Property("title", &gui::GButton::title, &gui::GButton::set_title);
  t.Property("icon", &gui::GButton::icon, &gui::GButton::set_icon);
  t.Property("selected", &gui::GButton::selected, &gui::GButton::set_selected);
  // Common 0, Check 1, Radio 2.
  t.Property("mode", [](gui::GButton& b) { return static_cast<int32_t>(b.mode()); },
             [](gui::GButton& b, int32_t m) {
               if (m < 0 || m > 2) throw jsb::ScriptException("no button mode " + std::to_string(m));
               b.set_mode(static_cast<gui::GButton::Mode>(m));
             });
  t.ReadOnly("down", &gui::GButton::down);
}

ZARVO_BINDING_NAMED(gui::GProgressBar, "gui.GProgressBar") {
  t.Base<gui::GComponent>();
  t.Constructor([] { return gui::New<gui::GProgressBar>(); });
  t.Property("value", &gui::GProgressBar::value, &gui::GProgressBar::set_value);
  t.Property("min", &gui::GProgressBar::min, &gui::GProgressBar::set_min);
  t.Property("max", &gui::GProgressBar::max, &gui::GProgressBar::set_max);
}

ZARVO_BINDING_NAMED(gui::GList, "gui.GList") {
  t.Base<gui::GComponent>();
  t.Constructor([] { return gui::New<gui::GList>(); });
  t.Field("defaultItem", &gui::GList::defaultItem);
  // SingleColumn 0, SingleRow 1.
  t.Property("layout", [](gui::GList& l) { return static_cast<int32_t>(l.layout()); },
             [](gui::GList& l, int32_t v) { l.set_layout(static_cast<gui::GList::Layout>(v == 1 ? 1 : 0)); });
  t.Property("lineGap", &gui::GList::lineGap, &gui::GList::set_lineGap);
  t.Property("selectedIndex", &gui::GList::selectedIndex, &gui::GList::set_selectedIndex);
  // itemRenderer(index, item) runs for every item when numItems is set.
  t.Field("itemRenderer", &gui::GList::itemRenderer);
  t.Property("numItems", &gui::GList::numItems, &gui::GList::set_numItems);
  t.Method("AddItemFromPool", [](gui::GList& l, const std::string& url) { return l.AddItemFromPool(url); },
           jsb::Defaults(std::string())).Params({"url"});
  t.Method("RemoveChildToPool", [](gui::GList& l, gui::GObject& item) {
    if (item.parent() == &l) l.RemoveChildToPool(&item);
  }).Params({"item"});
  t.Method("RemoveChildrenToPool", &gui::GList::RemoveChildrenToPool);
  t.Method("RefreshLayout", &gui::GList::RefreshLayout);
  t.Method("ScrollToView", &gui::GList::ScrollToView).Params({"index"});
  // Item clicks: the listener's context carries the item as `data`.
  t.Method("onClickItem", [](gui::GList& l, ScriptListener s) {
    l.AddEventListener(gui::Events::ClickItem, s.callback, s.key());
  }).Params({"listener"});
  t.Method("offClickItem", [](gui::GList& l, ScriptListener s) {
    l.RemoveEventListener(gui::Events::ClickItem, s.key());
  }).Params({"listener"});
}

ZARVO_BINDING_NAMED(gui::GTree, "gui.GTree") {
  t.Base<gui::GList>();
  t.Constructor([] { return gui::New<gui::GTree>(); });
}

ZARVO_BINDING_NAMED(gui::GTextField, "gui.GTextField") {
  t.Base<gui::GObject>();
  t.Constructor([] { return gui::New<gui::GTextField>(); });
  t.Property("text", &gui::GTextField::text, &gui::GTextField::set_text);
  t.Property("color", &gui::GTextField::color, &gui::GTextField::set_color);
  t.Property("textFormat", &gui::GTextField::textFormat, &gui::GTextField::set_textFormat);
  t.Property("fontSize", [](gui::GTextField& f) { return f.textFormat().size; },
             [](gui::GTextField& f, int32_t size) {
               auto format = f.textFormat();
               format.size = size;
               f.set_textFormat(format);
             });
  // None 0, Both 1, Height 2, Shrink 3.
  t.Property("autoSize", [](gui::GTextField& f) { return static_cast<int32_t>(f.autoSize()); },
             [](gui::GTextField& f, int32_t v) { f.set_autoSize(static_cast<gui::AutoSizeType>(v < 0 || v > 3 ? 0 : v)); });
  // Left 0, Center 1, Right 2; Top 0, Middle 1, Bottom 2.
  t.Property("align", [](gui::GTextField& f) { return static_cast<int32_t>(f.align()); },
             [](gui::GTextField& f, int32_t v) { f.set_align(static_cast<gui::AlignType>(v < 0 || v > 2 ? 0 : v)); });
  t.Property("verticalAlign", [](gui::GTextField& f) { return static_cast<int32_t>(f.verticalAlign()); },
             [](gui::GTextField& f, int32_t v) {
               f.set_verticalAlign(static_cast<gui::VertAlignType>(v < 0 || v > 2 ? 0 : v));
             });
  t.Property("singleLine", &gui::GTextField::singleLine, &gui::GTextField::set_singleLine);
  t.Property("maxWidth", &gui::GTextField::maxWidth, &gui::GTextField::set_maxWidth);
  t.ReadOnly("textWidth", [](gui::GTextField& f) { return f.textWidth(); });
  t.ReadOnly("textHeight", [](gui::GTextField& f) { return f.textHeight(); });
  // Template variables: "{name}" in the text shows the value once FlushVars runs.
  t.Method("SetVar", &gui::GTextField::SetVar).Params({"name", "value"});
  t.Method("FlushVars", &gui::GTextField::FlushVars);
}

ZARVO_BINDING_NAMED(gui::GRichTextField, "gui.GRichTextField") {
  t.Base<gui::GTextField>();
  t.Constructor([] { return gui::New<gui::GRichTextField>(); });
}

ZARVO_BINDING_NAMED(gui::GTextInput, "gui.GTextInput") {
  t.Base<gui::GTextField>();
  t.Constructor([] { return gui::New<gui::GTextInput>(); });
  t.Field("editable", &gui::GTextInput::editable);
  t.Field("promptText", &gui::GTextInput::promptText);
}

ZARVO_BINDING_NAMED(gui::GLoader, "gui.GLoader") {
  t.Base<gui::GObject>();
  t.Constructor([] { return gui::New<gui::GLoader>(); });
  t.Property("url", &gui::GLoader::url, &gui::GLoader::set_url);
  t.Property("icon", &gui::GLoader::icon, &gui::GLoader::set_icon);
  // The tint of the content.
  t.Property("color", &gui::GLoader::color, &gui::GLoader::set_color);
  // None 0, Scale 1, ScaleMatchHeight 2, ScaleMatchWidth 3, ScaleFree 4, ScaleNoBorder 5.
  t.Property("fill", [](gui::GLoader& l) { return static_cast<int32_t>(l.fill()); },
             [](gui::GLoader& l, int32_t v) { l.set_fill(static_cast<gui::FillType>(v < 0 || v > 5 ? 0 : v)); });
  t.Property("align", [](gui::GLoader& l) { return static_cast<int32_t>(l.align()); },
             [](gui::GLoader& l, int32_t v) { l.set_align(static_cast<gui::AlignType>(v < 0 || v > 2 ? 0 : v)); });
  t.Property("verticalAlign", [](gui::GLoader& l) { return static_cast<int32_t>(l.verticalAlign()); },
             [](gui::GLoader& l, int32_t v) {
               l.set_verticalAlign(static_cast<gui::VertAlignType>(v < 0 || v > 2 ? 0 : v));
             });
  t.Property("autoSize", &gui::GLoader::autoSize, &gui::GLoader::set_autoSize);
  t.Field("showErrorSign", &gui::GLoader::showErrorSign);
  t.Property("texture", &gui::GLoader::texture, &gui::GLoader::set_texture);
  // The component shown for a component item's URL, or null.
  t.ReadOnly("component", &gui::GLoader::component);
}

ZARVO_BINDING_NAMED(gui::PopupMenu, "gui.PopupMenu") {
  // PopupMenu([resourceURL]): the menu's pane from the URL, or the default menu resource.
  t.Constructor([](const std::string& url) { return std::make_shared<gui::PopupMenu>(url); },
                jsb::Defaults(std::string()))
      .Params({"resourceURL"});
  t.ReadOnly("contentPane", &gui::PopupMenu::contentPane);
  t.ReadOnly("list", &gui::PopupMenu::list);
  t.Method("AddItem", &gui::PopupMenu::AddItem).Params({"caption", "callback"});
  t.ReadOnly("itemCount", [](gui::PopupMenu& m) { return static_cast<int32_t>(m.itemCount()); });
  t.Method("ClearItems", &gui::PopupMenu::ClearItems);
  t.Method("Show", &gui::PopupMenu::Show).Params({"x", "y"});
  t.Method("Hide", &gui::PopupMenu::Hide);
}

}  // namespace Zarvo
