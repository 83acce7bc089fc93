// The UI toolkit's input and window widgets as scripts see them (`host.gui.…`): text inputs,
// sliders, scroll bars, combo boxes, windows, the toolkit's settings, and the enumerations
// their properties take (`host.gui.SelectionMode.Multiple === 1`).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "binding/binding.h"
#include "binding/toolkit_support.h"
#include "binding/ui_color.h"
#include "platform/toolkit/text.h"
#include "platform/toolkit/stage.h"
#include "platform/toolkit/settings.h"
#include "platform/toolkit/widgets.h"
#include "platform/toolkit/window.h"

namespace Zarvo {
namespace {
struct SelectionModeNames {};
struct PopupDirectionNames {};
struct AutoSizeTypeNames {};
struct AlignTypeNames {};
struct VertAlignTypeNames {};

template <class E>
E Checked(int32_t v, int32_t max, const char* what) {
  if (v < 0 || v > max) throw jsb::ScriptException(std::string("no ") + what + " " + std::to_string(v));
  return static_cast<E>(v);
}
}  // namespace

ZARVO_BINDING_NAMED(SelectionModeNames, "gui.SelectionMode") {
  using M = gui::List::SelectionMode;
  t.StaticReadOnly("Single", [] { return static_cast<int>(M::Single); });
  t.StaticReadOnly("Multiple", [] { return static_cast<int>(M::Multiple); });
  t.StaticReadOnly("MultipleSingleClick", [] { return static_cast<int>(M::MultipleSingleClick); });
  t.StaticReadOnly("None", [] { return static_cast<int>(M::None); });
}

ZARVO_BINDING_NAMED(PopupDirectionNames, "gui.PopupDirection") {
  using D = gui::ComboBox::PopupDirection;
  t.StaticReadOnly("Auto", [] { return static_cast<int>(D::Auto); });
  t.StaticReadOnly("Up", [] { return static_cast<int>(D::Up); });
  t.StaticReadOnly("Down", [] { return static_cast<int>(D::Down); });
}

ZARVO_BINDING_NAMED(AutoSizeTypeNames, "gui.AutoSizeType") {
  using A = gui::AutoSizeType;
  t.StaticReadOnly("None", [] { return static_cast<int>(A::None); });
  t.StaticReadOnly("Both", [] { return static_cast<int>(A::Both); });
  t.StaticReadOnly("Height", [] { return static_cast<int>(A::Height); });
  t.StaticReadOnly("Shrink", [] { return static_cast<int>(A::Shrink); });
}

ZARVO_BINDING_NAMED(AlignTypeNames, "gui.AlignType") {
  using A = gui::AlignType;
  t.StaticReadOnly("Left", [] { return static_cast<int>(A::Left); });
  t.StaticReadOnly("Center", [] { return static_cast<int>(A::Center); });
  t.StaticReadOnly("Right", [] { return static_cast<int>(A::Right); });
}

ZARVO_BINDING_NAMED(VertAlignTypeNames, "gui.VertAlignType") {
  using A = gui::VertAlignType;
  t.StaticReadOnly("Top", [] { return static_cast<int>(A::Top); });
  t.StaticReadOnly("Middle", [] { return static_cast<int>(A::Middle); });
  t.StaticReadOnly("Bottom", [] { return static_cast<int>(A::Bottom); });
}

ZARVO_BINDING_NAMED(gui::TextInput, "gui.TextInput") {
  t.Base<gui::Text>();
  t.Constructor([] { return gui::New<gui::TextInput>(); });
  t.Field("editable", &gui::TextInput::editable);
  t.Property("promptText", &gui::TextInput::promptText, &gui::TextInput::set_promptText);
  t.Property("displayAsPassword", &gui::TextInput::displayAsPassword, &gui::TextInput::set_displayAsPassword);
  t.Property("passwordChar", &gui::TextInput::passwordChar, &gui::TextInput::set_passwordChar);
  // 0: no limit; counts characters.
  t.Property("maxLength", &gui::TextInput::maxLength, &gui::TextInput::set_maxLength);
  // A pattern each typed character must match, e.g. "[0-9]"; a bad pattern raises.
  t.Property("restrict", &gui::TextInput::restrict, [](gui::TextInput& i, const std::string& pattern) {
    std::string error;
    if (!i.set_restrict(pattern, &error)) throw jsb::ScriptException(error);
  });
  t.Property("multiline", &gui::TextInput::multiline, &gui::TextInput::set_multiline);
  t.Property("caretPosition", &gui::TextInput::caretPosition, &gui::TextInput::set_caretPosition);
  t.ReadOnly("selectionStart", &gui::TextInput::selectionStart);
  t.ReadOnly("selectionEnd", &gui::TextInput::selectionEnd);
  t.ReadOnly("selectedText", &gui::TextInput::selectedText);
  t.Method("SetSelection", &gui::TextInput::SetSelection).Params({"start", "length"});
  t.Method("SelectAll", &gui::TextInput::SelectAll);
  // Typing by a program: replaces the selection, by the input's rules.
  t.Method("ReplaceSelection", &gui::TextInput::ReplaceSelection).Params({"text"});
  t.Method("RequestFocus", &gui::TextInput::RequestFocus);
  t.ReadOnly("hasFocus", &gui::TextInput::hasFocus);
}

ZARVO_BINDING_NAMED(gui::Slider, "gui.Slider") {
  t.Base<gui::ProgressBar>();
  t.Constructor([] { return gui::New<gui::Slider>(); });
  t.Property("wholeNumbers", &gui::Slider::wholeNumbers, &gui::Slider::set_wholeNumbers);
  t.Property("reverse", &gui::Slider::reverse, &gui::Slider::set_reverse);
  t.Field("changeOnClick", &gui::Slider::changeOnClick);
  t.ReadOnly("grip", &gui::Slider::grip);
  t.ReadOnly("vertical", &gui::Slider::vertical);
  // For a slider put together from children "bar" (or "bar_v") and "grip".
  t.Method("BindParts", &gui::Slider::BindParts);
}

ZARVO_BINDING_NAMED(gui::ScrollBar, "gui.ScrollBar") {
  t.Base<gui::Component>();
  t.Constructor([] { return gui::New<gui::ScrollBar>(); });
  t.Property("vertical", &gui::ScrollBar::vertical, &gui::ScrollBar::set_vertical);
  t.ReadOnly("displayPerc", &gui::ScrollBar::displayPerc);
  t.ReadOnly("scrollPerc", &gui::ScrollBar::scrollPerc);
  t.Field("minGripSize", &gui::ScrollBar::minGripSize);
  t.ReadOnly("grip", &gui::ScrollBar::grip);
  t.ReadOnly("bar", &gui::ScrollBar::bar);
  t.Method("BindParts", &gui::ScrollBar::BindParts);
  // Binds the bar to the scrolling component's pane (null unbinds).
  t.Method("SetTarget", [](gui::ScrollBar& b, gui::Component* target, bool vertical) {
    if (target && !target->scrollPane()) throw jsb::ScriptException("the component does not scroll");
    b.SetScrollPane(target ? target->scrollPane() : nullptr, vertical);
  }).Params({"target", "vertical"});
}

ZARVO_BINDING_NAMED(gui::ComboBox, "gui.ComboBox") {
  t.Base<gui::Label>();
  t.Constructor([] { return gui::New<gui::ComboBox>(); });
  t.Property("items", &gui::ComboBox::items, &gui::ComboBox::set_items);
  t.Property("values", &gui::ComboBox::values, &gui::ComboBox::set_values);
  t.Property("icons", &gui::ComboBox::icons, &gui::ComboBox::set_icons);
  t.Property("selectedIndex", &gui::ComboBox::selectedIndex, &gui::ComboBox::set_selectedIndex);
  t.Property("value", &gui::ComboBox::value, &gui::ComboBox::set_value);
  t.Property("visibleItemCount", &gui::ComboBox::visibleItemCount, &gui::ComboBox::set_visibleItemCount);
  // host.gui.PopupDirection.
  t.Property("popupDirection", [](gui::ComboBox& c) { return static_cast<int32_t>(c.popupDirection); },
             [](gui::ComboBox& c, int32_t v) {
               c.popupDirection = Checked<gui::ComboBox::PopupDirection>(v, 2, "popup direction");
             });
  t.Field("dropdownURL", &gui::ComboBox::dropdownURL);
  t.Method("ShowDropdown", &gui::ComboBox::ShowDropdown);
  t.Method("HideDropdown", &gui::ComboBox::HideDropdown);
  t.ReadOnly("dropdownShown", &gui::ComboBox::dropdownShown);
  t.ReadOnly("list", &gui::ComboBox::list);
}

ZARVO_BINDING_NAMED(gui::Window, "gui.Window") {
  t.Base<gui::Component>();
  t.Constructor([] { return gui::New<gui::Window>(); });
  t.Property("contentPane", &gui::Window::contentPane, [](gui::Window& w, gui::Component* pane) {
    w.set_contentPane(pane ? std::static_pointer_cast<gui::Component>(pane->shared_from_this()) : nullptr);
  });
  t.Field("contentURL", &gui::Window::contentURL);
  t.ReadOnly("frame", &gui::Window::frame);
  t.Property("closeButton", &gui::Window::closeButton, [](gui::Window& w, gui::Object* b) { w.set_closeButton(b); });
  t.Property("dragArea", &gui::Window::dragArea, [](gui::Window& w, gui::Object* a) { w.set_dragArea(a); });
  t.Property("title", &gui::Window::title, &gui::Window::set_title);
  t.Field("modal", &gui::Window::modal);
  t.ReadOnly("isShowing", &gui::Window::isShowing);
  t.ReadOnly("isTop", &gui::Window::isTop);
  t.ReadOnly("initialized", &gui::Window::initialized);
  t.Method("Show", &gui::Window::Show);
  t.Method("Hide", &gui::Window::Hide);
  t.Method("BringToFront", &gui::Window::BringToFront);
  t.Method("CenterOnStage", &gui::Window::CenterOnStage);
  // Hooks: once before the first show (the content is there), after every show and hide.
  t.Field("onInit", &gui::Window::onInit);
  t.Field("onShown", &gui::Window::onShown);
  t.Field("onHide", &gui::Window::onHide);
}

ZARVO_BINDING_NAMED(gui::Settings, "gui.Settings") {
  t.StaticField("defaultFont", &gui::Settings::defaultFont);
  t.StaticField("popupMenu", &gui::Settings::popupMenu);
  t.StaticField("popupMenuSeparator", &gui::Settings::popupMenuSeparator);
  t.StaticField("loaderErrorSign", &gui::Settings::loaderErrorSign);
  t.StaticField("modalLayerColor", &gui::Settings::modalLayerColor);
  t.StaticField("bringWindowToFrontOnClick", &gui::Settings::bringWindowToFrontOnClick);
  t.StaticField("touchDragSensitivity", &gui::Settings::touchDragSensitivity);
  t.StaticField("defaultScrollStep", &gui::Settings::defaultScrollStep);
  t.StaticField("doubleClickTime", &gui::Settings::doubleClickTime);
}

}  // namespace Zarvo
