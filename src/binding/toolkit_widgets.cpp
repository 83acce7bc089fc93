// The UI toolkit's widgets as scripts see them (`host.gui.…`): labels, buttons, progress bars,
// lists, text fields, rich text, loaders and popup menus (text inputs, sliders, scroll bars,
// combo boxes and windows: toolkit_widgets2.cpp).
#include <functional>
#include <memory>
#include <string>

#include "binding/binding.h"
#include "binding/toolkit_support.h"
#include "binding/ui_color.h"
#include "platform/toolkit/controller.h"
#include "platform/toolkit/loader.h"
#include "platform/toolkit/text.h"
#include "platform/toolkit/widgets.h"

namespace Zarvo {

// Binds the toolkit's display widgets to script types, one block per class. Members a script can
// use unchanged go straight to the toolkit's getters, setters, methods or fields, and Base passes
// on what the parent type binds, as from gui.List to gui.Tree. A lambda stands where the two sides
// differ: enums cross as plain integers, raw pointers come back as shared ones or null, and
// listeners are added and removed by a key. The blocks hold no state of their own, so what a
// script sets lives in the widget. An integer outside its enum either raises or is turned into 0,
// depending on the property.
ZARVO_BINDING_NAMED(gui::Label, "gui.Label") {
  t.Base<gui::Component>();
  t.Constructor([] { return gui::New<gui::Label>(); });
  t.Property("title", &gui::Label::title, &gui::Label::set_title);
  t.Property("icon", &gui::Label::icon, &gui::Label::set_icon);
}

// The base is gui.Component and not gui.Label, so title and icon are bound again here, and a
// member added to gui.Label does not reach buttons.
ZARVO_BINDING_NAMED(gui::Button, "gui.Button") {
  t.Base<gui::Component>();
  t.Constructor([] { return gui::New<gui::Button>(); });
  t.Property("title", &gui::Button::title, &gui::Button::set_title);
  t.Property("icon", &gui::Button::icon, &gui::Button::set_icon);
  t.Property("selected", &gui::Button::selected, &gui::Button::set_selected);
  // Common 0, Check 1, Radio 2.
  t.Property("mode", [](gui::Button& b) { return static_cast<int32_t>(b.mode()); },
             [](gui::Button& b, int32_t m) {
               // The test must come before the cast, which would accept any number. A 3 raises "no
               // button mode 3", and the button keeps its mode because set_mode is not reached.
               if (m < 0 || m > 2) throw jsb::ScriptException("no button mode " + std::to_string(m));
               b.set_mode(static_cast<gui::Button::Mode>(m));
             });
  t.ReadOnly("down", &gui::Button::down);
  t.ReadOnly("over", &gui::Button::over);
  // Bound to a page of a controller: a click selects the page; selected while it is.
  t.ReadOnly("relatedController", [](gui::Button& b) -> std::shared_ptr<gui::Controller> {
    // The button hands out a raw pointer, and shared_from_this turns it into a share in the
    // controller's ownership, so the object stays alive while the script holds it. A button
    // without a controller reads as null.
    gui::Controller* c = b.relatedController();
    return c ? c->shared_from_this() : nullptr;
  });
  // Read-only like relatedController: the page id and its controller belong together, so scripts
  // set them as a pair through SetRelatedController.
  t.ReadOnly("relatedPageId", &gui::Button::relatedPageId);
  t.Method("SetRelatedController", [](gui::Button& b, gui::Controller* c, const std::string& pageId) {
    b.set_relatedController(c, pageId);
  }).Params({"controller", "pageId"});
}

// Also the base of gui.Slider, so value, min, max and AnimateTo bound here are the slider's
// members too, and a change to them reaches both types.
ZARVO_BINDING_NAMED(gui::ProgressBar, "gui.ProgressBar") {
  t.Base<gui::Component>();
  t.Constructor([] { return gui::New<gui::ProgressBar>(); });
  t.Property("value", &gui::ProgressBar::value, &gui::ProgressBar::set_value);
  t.Property("min", &gui::ProgressBar::min, &gui::ProgressBar::set_min);
  t.Property("max", &gui::ProgressBar::max, &gui::ProgressBar::set_max);
  // AnimateTo(value, duration): the value moves there over the seconds given.
  t.Method("AnimateTo", &gui::ProgressBar::AnimateTo).Params({"value", "duration"});
}

// Also the base of gui.Tree, which gets every member bound here. Scripts fill a list through
// itemCount and renderItem or through pooled items, and the virtual mode further down keeps rows
// only for what is in view.
ZARVO_BINDING_NAMED(gui::List, "gui.List") {
  t.Base<gui::Component>();
  t.Constructor([] { return gui::New<gui::List>(); });
  t.Field("defaultItem", &gui::List::defaultItem);
  // SingleColumn 0, SingleRow 1.
  t.Property("layout", [](gui::List& l) { return static_cast<int32_t>(l.layout()); },
             [](gui::List& l, int32_t v) { l.set_layout(static_cast<gui::List::Layout>(v == 1 ? 1 : 0)); });
  t.Property("lineGap", &gui::List::lineGap, &gui::List::set_lineGap);
  t.Property("selectedIndex", &gui::List::selectedIndex, &gui::List::set_selectedIndex);
  // renderItem(index, item) runs for every item when itemCount is set.
  t.Field("renderItem", &gui::List::renderItem).Args({"index", "item!"});
  // Set renderItem first: it is a plain field, so assigning it runs no code, and it is the setting
  // of itemCount that calls it for the items.
  t.Property("itemCount", &gui::List::itemCount, &gui::List::set_itemCount);
  t.Method("AddPooledItem", [](gui::List& l, const std::string& url) { return l.AddPooledItem(url); },
           jsb::Defaults(std::string())).Params({"url"});
  t.Method("ReturnToPool", [](gui::List& l, gui::Object& item) {
    // Takes back only a direct child of this list. A row of another list, or a button inside one
    // of this list's rows (its parent is the row), is passed over without an error.
    if (item.parent() == &l) l.ReturnToPool(&item);
  }).Params({"item"});
  t.Method("ReturnAllToPool", &gui::List::ReturnAllToPool);
  t.Method("RefreshLayout", &gui::List::RefreshLayout);
  // ScrollToView(index [, setFirst]): the least distance, or the row at the top.
  t.Method("ScrollToView", &gui::List::ScrollToView, jsb::Defaults(false)).Params({"index", "setFirst"});
  // host.gui.SelectionMode.
  t.Property("selectionMode", [](gui::List& l) { return static_cast<int32_t>(l.selectionMode); },
             [](gui::List& l, int32_t v) {
               // selectionMode is a plain field with no setter to check it, so the range is tested
               // here. The four values 0 to 3 are as many as gui.SelectionMode has names; 4 raises
               // and leaves the field as it was.
               if (v < 0 || v > 3) throw jsb::ScriptException("no selection mode " + std::to_string(v));
               l.selectionMode = static_cast<gui::List::SelectionMode>(v);
             });
  t.Method("GetSelection", &gui::List::GetSelection);
  // AddSelection(5) is the same call as AddSelection(5, false).
  t.Method("AddSelection", &gui::List::AddSelection, jsb::Defaults(false)).Params({"index", "scrollItToView"});
  t.Method("RemoveSelection", &gui::List::RemoveSelection).Params({"index"});
  t.Method("ClearSelection", &gui::List::ClearSelection);
  t.Method("SelectAll", &gui::List::SelectAll);
  // Both arguments may be left out: ResizeToFit() passes -1 and 0.0, ResizeToFit(5) passes 5 and
  // 0.0. Since -1 cannot be a real count, a call without one stays distinct from ResizeToFit(0).
  t.Method("ResizeToFit", &gui::List::ResizeToFit, jsb::Defaults(int32_t{-1}, 0.0f)).Params({"itemCount", "minSize"});
  // Virtual lists: only the rows in view exist; renderItem fills each as it shows.
  t.Method("MakeVirtual", &gui::List::MakeVirtual);
  t.Method("SetVirtualAndLoop", &gui::List::SetVirtualAndLoop);
  t.ReadOnly("isVirtual", &gui::List::isVirtual);
  t.Field("itemUrl", &gui::List::itemUrl);
  // In a virtual list the children are just the rows that exist now, so a child's place among them
  // need not be its item's index. Use this and ItemIndexToChildIndex to go between the two instead
  // of taking them as equal.
  t.Method("ChildIndexToItemIndex", &gui::List::ChildIndexToItemIndex).Params({"childIndex"});
  t.Method("ItemIndexToChildIndex", &gui::List::ItemIndexToChildIndex).Params({"itemIndex"});
  t.Method("RefreshVirtualList", &gui::List::RefreshVirtualList);
  // Item clicks: the listener's context carries the item as `data`.
  t.Method("onClickItem", [](gui::List& l, ScriptListener s) {
    // The key is stored along with the callback because offClickItem has nothing else to find the
    // listener by.
    l.AddEventListener(gui::Events::ClickItem, s.callback, s.key());
  }).Params({"listener"});
  t.Method("offClickItem", [](gui::List& l, ScriptListener s) {
    // Removal goes by the key alone, so the script has to pass a listener that yields the same key
    // as the one it gave to onClickItem.
    l.RemoveEventListener(gui::Events::ClickItem, s.key());
  }).Params({"listener"});
}

// A tree is a list whose rows stand for nodes, so the members of gui.List are there as well.
// Scripts work on the nodes from rootNode down, and the row count follows from them.
ZARVO_BINDING_NAMED(gui::Tree, "gui.Tree") {
  t.Base<gui::List>();
  t.Constructor([] { return gui::New<gui::Tree>(); });
  // The tree's nodes hang under rootNode; rows follow every change (see gui.TreeNode).
  t.ReadOnly("rootNode", [](gui::Tree& tr) { return tr.rootNode()->shared_from_this(); });
  t.Field("indent", &gui::Tree::indent);
  t.Field("folderItem", &gui::Tree::folderItem);
  t.Field("treeNodeRender", &gui::Tree::treeNodeRender);
  t.Field("treeNodeWillExpand", &gui::Tree::treeNodeWillExpand);
  t.Method("GetSelectedNode", [](gui::Tree& tr) -> std::shared_ptr<gui::TreeNode> {
    // With no node selected this is null, and the test keeps shared_from_this from being called
    // through a null pointer.
    auto* n = tr.GetSelectedNode();
    return n ? n->shared_from_this() : nullptr;
  });
  t.Method("SelectNode", &gui::Tree::SelectNode).Params({"node"});
  // The cast gives the default the parameter's own pointer type, where a bare nullptr would be a
  // nullptr_t. ExpandAll() and CollapseAll() thus reach the tree with a null from.
  t.Method("ExpandAll", &gui::Tree::ExpandAll, jsb::Defaults(static_cast<gui::TreeNode*>(nullptr))).Params({"from"});
  t.Method("CollapseAll", &gui::Tree::CollapseAll, jsb::Defaults(static_cast<gui::TreeNode*>(nullptr))).Params({"from"});
  t.Method("Refresh", &gui::Tree::Refresh);
}

// The base of gui.RichText and gui.TextInput, so members bound here show up on both.
ZARVO_BINDING_NAMED(gui::Text, "gui.Text") {
  t.Base<gui::Object>();
  t.Constructor([] { return gui::New<gui::Text>(); });
  t.Property("text", &gui::Text::text, &gui::Text::set_text);
  t.Property("color", &gui::Text::color, &gui::Text::set_color);
  t.Property("textFormat", &gui::Text::textFormat, &gui::Text::set_textFormat);
  // A shortcut to the size inside textFormat with no storage of its own: assigning a whole
  // textFormat changes fontSize as well.
  t.Property("fontSize", [](gui::Text& f) { return f.textFormat().size; },
             [](gui::Text& f, int32_t size) {
               // Works on a copy of the format, changes the size and sets the whole format again.
               // The other settings keep their values, and the change passes through
               // set_textFormat; altering the copy alone would leave the text as it was.
               auto format = f.textFormat();
               format.size = size;
               f.set_textFormat(format);
             });
  // None 0, Both 1, Height 2, Shrink 3.
  t.Property("autoSize", [](gui::Text& f) { return static_cast<int32_t>(f.autoSize()); },
             [](gui::Text& f, int32_t v) { f.set_autoSize(static_cast<gui::AutoSize>(v < 0 || v > 3 ? 0 : v)); });
  // Left 0, Center 1, Right 2; Top 0, Middle 1, Bottom 2.
  t.Property("align", [](gui::Text& f) { return static_cast<int32_t>(f.align()); },
             [](gui::Text& f, int32_t v) { f.set_align(static_cast<gui::HAlign>(v < 0 || v > 2 ? 0 : v)); });
  t.Property("verticalAlign", [](gui::Text& f) { return static_cast<int32_t>(f.verticalAlign()); },
             [](gui::Text& f, int32_t v) {
               // Out of range does not raise here: -1 and 3 both become 0, while 2 stays 2.
               // autoSize and align above do the same.
               f.set_verticalAlign(static_cast<gui::VAlign>(v < 0 || v > 2 ? 0 : v));
             });
  t.Property("singleLine", &gui::Text::singleLine, &gui::Text::set_singleLine);
  t.Property("maxWidth", &gui::Text::maxWidth, &gui::Text::set_maxWidth);
  t.ReadOnly("textWidth", [](gui::Text& f) { return f.textWidth(); });
  t.ReadOnly("textHeight", [](gui::Text& f) { return f.textHeight(); });
  // Template variables: "{name}" in the text shows the value once FlushVars runs.
  t.Method("SetVar", &gui::Text::SetVar).Params({"name", "value"});
  // Several SetVar calls can share one flush: for "{hp}/{max}", set both names and then call this
  // once.
  t.Method("FlushVars", &gui::Text::FlushVars);
  // Markup (gui.TextMarkup) and emoji: the text draws its styled runs; a click on a link sends
  // "onClickLink" (bubbling) with the link's target as the context's data.
  t.Property("markup", &gui::Text::markup, [](gui::Text& f, int32_t m) {
    // Unlike autoSize and the alignments, a number out of range raises here instead of becoming 0,
    // and the text keeps the markup it had.
    if (m < 0 || m > 2) throw jsb::ScriptException("no text markup " + std::to_string(m));
    f.set_markup(static_cast<gui::TextMarkup>(m));
  });
  t.Property("ubbEnabled", &gui::Text::ubbEnabled, &gui::Text::set_ubbEnabled);
  t.Property("htmlEnabled", &gui::Text::htmlEnabled, &gui::Text::set_htmlEnabled);
  t.Property("emojiEnabled", &gui::Text::emojiEnabled, &gui::Text::set_emojiEnabled);
  t.ReadOnly("linkTargets", &gui::Text::linkTargets);
  t.Method("onClickLink", [](gui::Text& f, ScriptListener s) {
    // Stored under the listener's key, which offClickLink needs to find it again.
    f.AddEventListener(gui::Events::ClickLink, s.callback, s.key());
  }).Params({"listener"});
  t.Method("offClickLink", [](gui::Text& f, ScriptListener s) {
    f.RemoveEventListener(gui::Events::ClickLink, s.key());
  }).Params({"listener"});
}

// Adds no members: what sets it apart from gui.Text in a script is the class its constructor
// makes.
ZARVO_BINDING_NAMED(gui::RichText, "gui.RichText") {
  t.Base<gui::Text>();
  t.Constructor([] { return gui::New<gui::RichText>(); });
}

// Derives from gui.Object and not from gui.Component, so a script reaches a loaded component's
// members through the component property and not on the loader itself.
ZARVO_BINDING_NAMED(gui::Loader, "gui.Loader") {
  t.Base<gui::Object>();
  t.Constructor([] { return gui::New<gui::Loader>(); });
  t.Property("url", &gui::Loader::url, &gui::Loader::set_url);
  t.Property("icon", &gui::Loader::icon, &gui::Loader::set_icon);
  // The tint of the content.
  t.Property("color", &gui::Loader::color, &gui::Loader::set_color);
  // None 0, Scale 1, FitHeight 2, FitWidth 3, Stretch 4, Cover 5.
  t.Property("fill", [](gui::Loader& l) { return static_cast<int32_t>(l.fill()); },
             [](gui::Loader& l, int32_t v) { l.set_fill(static_cast<gui::LoaderFit>(v < 0 || v > 5 ? 0 : v)); });
  t.Property("align", [](gui::Loader& l) { return static_cast<int32_t>(l.align()); },
             [](gui::Loader& l, int32_t v) { l.set_align(static_cast<gui::HAlign>(v < 0 || v > 2 ? 0 : v)); });
  t.Property("verticalAlign", [](gui::Loader& l) { return static_cast<int32_t>(l.verticalAlign()); },
             [](gui::Loader& l, int32_t v) {
               // As in gui.Text, a number outside 0 to 2 becomes 0 without an error; fill does the
               // same outside 0 to 5.
               l.set_verticalAlign(static_cast<gui::VAlign>(v < 0 || v > 2 ? 0 : v));
             });
  t.Property("autoSize", &gui::Loader::autoSize, &gui::Loader::set_autoSize);
  t.Field("showErrorSign", &gui::Loader::showErrorSign);
  t.Property("texture", &gui::Loader::texture, &gui::Loader::set_texture);
  // The component shown for a component item's URL, or null.
  t.ReadOnly("component", &gui::Loader::component);
}

// No base is bound, so a menu is not a display object and cannot be used as one; its visible part
// is contentPane. That is also why it is made with make_shared and not with gui::New like the
// widgets.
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
  t.Method("ShowUnder", &gui::PopupMenu::ShowUnder).Params({"target"});
  t.Method("ShowAtPointer", &gui::PopupMenu::ShowAtPointer);
  t.Method("Hide", &gui::PopupMenu::Hide);
  t.ReadOnly("shown", &gui::PopupMenu::shown);
  // The index goes between the caption and the callback, so AddItem's argument list does not carry
  // over by adding a number at its end.
  t.Method("AddItemAt", &gui::PopupMenu::AddItemAt).Params({"caption", "index", "callback"});
  t.Method("AddSeparator", &gui::PopupMenu::AddSeparator);
  // From here on the item methods take a caption and not an index, so a script has to know the
  // text of the item it means.
  t.Method("GetItem", &gui::PopupMenu::GetItem).Params({"caption"});
  t.Method("RemoveItem", &gui::PopupMenu::RemoveItem).Params({"caption"});
  t.Method("SetItemText", &gui::PopupMenu::SetItemText).Params({"caption", "text"});
  t.Method("SetItemGrayed", &gui::PopupMenu::SetItemGrayed).Params({"caption", "grayed"});
  t.Method("SetItemCheckable", &gui::PopupMenu::SetItemCheckable).Params({"caption", "checkable"});
  t.Method("SetItemChecked", &gui::PopupMenu::SetItemChecked).Params({"caption", "checked"});
  t.Method("IsItemChecked", &gui::PopupMenu::IsItemChecked).Params({"caption"});
  t.Method("SetItemSubMenu", &gui::PopupMenu::SetItemSubMenu).Params({"caption", "subMenu"});
}

}  // namespace Zarvo
