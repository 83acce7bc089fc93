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
#include "platform/toolkit/drag_drop.h"
#include "platform/toolkit/gesture.h"
#include "platform/toolkit/stage.h"
#include "platform/toolkit/text.h"
#include "platform/toolkit/markup.h"
#include "platform/toolkit/movie_clip.h"
#include "platform/toolkit/settings.h"
#include "platform/toolkit/widgets.h"
#include "platform/toolkit/window.h"
#include "platform/toolkit/xml.h"

namespace Zarvo {
namespace {
// Binds the toolkit's input widgets, windows, gestures, tree nodes and movie clips, plus groups of
// static members for enumerations, dragging, markup, XML and settings. The empty structs give
// those static groups a C++ type to be bound under, as no object of them is ever needed. Enum
// values cross as plain integers, so a number read from a group can be assigned to the matching
// widget property. Parsed markup and XML are wrapped in shared objects that scripts can hold on
// to. Failures the toolkit reports through a result or an error string are turned into script
// exceptions.
struct SelectionModeNames {};
struct PopupDirectionNames {};
struct AutoSizeTypeNames {};
struct AlignTypeNames {};
struct VertAlignTypeNames {};
struct FillModeNames {};
struct DragDropStatics {};
struct MarkupStatics {};
struct XmlStatics {};

// An element of a read document; holding any element keeps the whole tree.
struct XmlNode {
  // Must not be null, as the members bound below read through it unchecked: Parse raises before it
  // would wrap a missing root, and Elements wraps existing children. For a child it points at that
  // element but shares the ownership of the root. It is const because scripts only read the tree.
  std::shared_ptr<const gui::XmlElement> el;
};

// Gives each run its own shared object so that a script can keep one after dropping the array. The
// order of the runs is kept, and a result without runs gives an empty array.
std::vector<std::shared_ptr<gui::MarkupRun>> Runs(gui::MarkupResult r) {
  std::vector<std::shared_ptr<gui::MarkupRun>> out;
  // Moving empties the runs in r, which is fine because r is this function's own parameter and is
  // not read again.
  for (auto& run : r.runs) out.push_back(std::make_shared<gui::MarkupRun>(std::move(run)));
  return out;
}

// Turns a script's integer into an enum, with max the greatest value allowed, itself included.
// Checked(2, 2, "popup direction") passes, while 3 raises "no popup direction 3". It fits only
// enums whose values run from 0 to max without gaps, and max has to be raised by hand when the
// enum grows.
template <class E>
E Checked(int32_t v, int32_t max, const char* what) {
  if (v < 0 || v > max) throw jsb::ScriptException(std::string("no ") + what + " " + std::to_string(v));
  return static_cast<E>(v);
}
}  // namespace

// Each value is read from the C++ enum, so the numbers scripts see follow it without a second
// table. gui.List's selectionMode takes and gives the same integers, but its upper limit of 3 is
// written there and must be changed along with the enum.
ZARVO_BINDING_NAMED(SelectionModeNames, "gui.SelectionMode") {
  using M = gui::List::SelectionMode;
  t.StaticReadOnly("Single", [] { return static_cast<int>(M::Single); });
  t.StaticReadOnly("Multiple", [] { return static_cast<int>(M::Multiple); });
  t.StaticReadOnly("MultipleSingleClick", [] { return static_cast<int>(M::MultipleSingleClick); });
  t.StaticReadOnly("None", [] { return static_cast<int>(M::None); });
}

// For gui.ComboBox's popupDirection, whose setter allows 0 to 2. A fourth direction needs a name
// here and a higher limit there.
ZARVO_BINDING_NAMED(PopupDirectionNames, "gui.PopupDirection") {
  using D = gui::ComboBox::PopupDirection;
  t.StaticReadOnly("Auto", [] { return static_cast<int>(D::Auto); });
  t.StaticReadOnly("Up", [] { return static_cast<int>(D::Up); });
  t.StaticReadOnly("Down", [] { return static_cast<int>(D::Down); });
}

// For gui.Text's autoSize. Its setter turns numbers outside 0 to 3 into 0, so a fifth value added
// here would have no effect until that limit is raised.
ZARVO_BINDING_NAMED(AutoSizeTypeNames, "gui.AutoSize") {
  using A = gui::AutoSize;
  t.StaticReadOnly("None", [] { return static_cast<int>(A::None); });
  t.StaticReadOnly("Both", [] { return static_cast<int>(A::Both); });
  t.StaticReadOnly("Height", [] { return static_cast<int>(A::Height); });
  t.StaticReadOnly("Shrink", [] { return static_cast<int>(A::Shrink); });
}

// Serves the align property of both gui.Text and gui.Loader, which keep their own limits of 0 to
// 2.
ZARVO_BINDING_NAMED(AlignTypeNames, "gui.HAlign") {
  using A = gui::HAlign;
  t.StaticReadOnly("Left", [] { return static_cast<int>(A::Left); });
  t.StaticReadOnly("Center", [] { return static_cast<int>(A::Center); });
  t.StaticReadOnly("Right", [] { return static_cast<int>(A::Right); });
}

// The counterpart for verticalAlign on the same two widgets.
ZARVO_BINDING_NAMED(VertAlignTypeNames, "gui.VAlign") {
  using A = gui::VAlign;
  t.StaticReadOnly("Top", [] { return static_cast<int>(A::Top); });
  t.StaticReadOnly("Middle", [] { return static_cast<int>(A::Middle); });
  t.StaticReadOnly("Bottom", [] { return static_cast<int>(A::Bottom); });
}

// These come from gui::FillMode, a different enum from the gui::LoaderFit behind gui.Loader's
// fill. Both are small integers, so a value of this group given to that property would be taken
// without an error and mean something else there.
ZARVO_BINDING_NAMED(FillModeNames, "gui.FillMode") {
  using F = gui::FillMode;
  t.StaticReadOnly("None", [] { return static_cast<int>(F::None); });
  t.StaticReadOnly("Horizontal", [] { return static_cast<int>(F::Horizontal); });
  t.StaticReadOnly("Vertical", [] { return static_cast<int>(F::Vertical); });
  t.StaticReadOnly("Radial90", [] { return static_cast<int>(F::Radial90); });
  t.StaticReadOnly("Radial180", [] { return static_cast<int>(F::Radial180); });
  t.StaticReadOnly("Radial360", [] { return static_cast<int>(F::Radial360); });
}

// The drag agent: StartDrag(source, icon, data) during a press; the data reaches the target's
// onDrop listener as the context's data.
ZARVO_BINDING_NAMED(DragDropStatics, "gui.DragDrop") {
  t.StaticMethod("StartDrag", [](gui::Object* source, const std::string& icon, ScriptData data) {
    // The three members work on the one shared agent, so dragging tells of a drag no matter which
    // script began it. The data is moved on to the agent, as the wrapper is not needed after the
    // call.
    return gui::DragAgent::inst().StartDrag(source, icon, std::move(data.value));
  }).Params({"source", "icon", "data"});
  t.StaticMethod("StopDrag", [] { gui::DragAgent::inst().StopDrag(); });
  t.StaticReadOnly("dragging", [] { return gui::DragAgent::inst().dragging(); });
}

// Like the other gestures below, this is an object of its own with no base, made for one host that
// is given at construction; no member is bound to change the host later.
ZARVO_BINDING_NAMED(gui::LongPressGesture, "gui.LongPressGesture") {
  t.Constructor([](gui::Object& host) { return std::make_shared<gui::LongPressGesture>(&host); }).Params({"host"});
  t.Field("duration", &gui::LongPressGesture::duration);
  t.Field("interval", &gui::LongPressGesture::interval);
  t.Field("holdRadius", &gui::LongPressGesture::holdRadius);
  t.ReadOnly("began", &gui::LongPressGesture::began);
}

ZARVO_BINDING_NAMED(gui::SwipeGesture, "gui.SwipeGesture") {
  t.Constructor([](gui::Object& host) { return std::make_shared<gui::SwipeGesture>(&host); }).Params({"host"});
  // The vectors are split into plain numbers, so a script needs no vector type. Each read asks the
  // gesture again, so a value needed later should be copied when it is read.
  t.ReadOnly("deltaX", [](gui::SwipeGesture& g) { return g.delta().x; });
  t.ReadOnly("deltaY", [](gui::SwipeGesture& g) { return g.delta().y; });
  t.ReadOnly("velocityX", [](gui::SwipeGesture& g) { return g.velocity().x; });
  t.ReadOnly("velocityY", [](gui::SwipeGesture& g) { return g.velocity().y; });
  // 0 none, 1 left, 2 right, 3 up, 4 down.
  t.ReadOnly("direction", &gui::SwipeGesture::direction);
  t.Field("actionDistance", &gui::SwipeGesture::actionDistance);
}

// Both values are read-only, as in gui.RotationGesture: the gesture works them out and scripts
// just follow them.
ZARVO_BINDING_NAMED(gui::PinchGesture, "gui.PinchGesture") {
  t.Constructor([](gui::Object& host) { return std::make_shared<gui::PinchGesture>(&host); }).Params({"host"});
  t.ReadOnly("scale", &gui::PinchGesture::scale);
  t.ReadOnly("delta", &gui::PinchGesture::delta);
}

ZARVO_BINDING_NAMED(gui::RotationGesture, "gui.RotationGesture") {
  t.Constructor([](gui::Object& host) { return std::make_shared<gui::RotationGesture>(&host); }).Params({"host"});
  t.ReadOnly("rotation", &gui::RotationGesture::rotation);
  t.ReadOnly("delta", &gui::RotationGesture::delta);
}

// No constructor is bound: scripts get runs from gui.Markup's ParseUbb and ParseHtml. The members
// are read-only, so changing a text's look means changing its markup and parsing again.
ZARVO_BINDING_NAMED(gui::MarkupRun, "gui.MarkupRun") {
  t.ReadOnly("text", [](gui::MarkupRun& r) { return r.text; });
  t.ReadOnly("bold", [](gui::MarkupRun& r) { return r.bold; });
  t.ReadOnly("italic", [](gui::MarkupRun& r) { return r.italic; });
  t.ReadOnly("underline", [](gui::MarkupRun& r) { return r.underline; });
  // Test this before using color, which holds a value to read whether or not the run has a colour
  // of its own.
  t.ReadOnly("hasColor", [](gui::MarkupRun& r) { return r.hasColor; });
  t.ReadOnly("color", [](gui::MarkupRun& r) { return r.color; });
  t.ReadOnly("size", [](gui::MarkupRun& r) { return r.size; });
  t.ReadOnly("font", [](gui::MarkupRun& r) { return r.font; });
  t.ReadOnly("link", [](gui::MarkupRun& r) { return r.link; });
  t.ReadOnly("image", [](gui::MarkupRun& r) { return r.image; });
}

// UBB and HTML texts read into runs (bounded; see the toolkit's markup notes).
ZARVO_BINDING_NAMED(MarkupStatics, "gui.Markup") {
  t.StaticMethod("ParseUbb", [](const std::string& text) { return Runs(gui::Markup::ParseUbb(text)); }).Params({"text"});
  t.StaticMethod("ParseHtml", [](const std::string& text) { return Runs(gui::Markup::ParseHtml(text)); }).Params({"text"});
  // Parses the text just as ParseUbb does and then reduces the result, so a script that wants both
  // the runs and the plain text pays for two parses.
  t.StaticMethod("UbbToPlainText", [](const std::string& text) { return gui::Markup::ParseUbb(text).PlainText(); })
      .Params({"text"});
  t.StaticMethod("HtmlToPlainText", [](const std::string& text) { return gui::Markup::ParseHtml(text).PlainText(); })
      .Params({"text"});
}

// No constructor is bound: a script gets its first element from gui.Xml.Parse and goes down from
// there with Elements.
ZARVO_BINDING_NAMED(XmlNode, "gui.XmlElement") {
  t.ReadOnly("name", [](XmlNode& n) { return n.el->name; });
  t.ReadOnly("text", [](XmlNode& n) { return n.el->text; });
  t.ReadOnly("attributeNames", [](XmlNode& n) {
    std::vector<std::string> out;
    // Copies the names alone, in the order in which the attributes are stored; the values are
    // fetched with GetAttribute.
    for (auto& [k, v] : n.el->attributes) out.push_back(k);
    return out;
  });
  t.Method("GetAttribute", [](XmlNode& n, const std::string& key, const std::string& fallback) {
    return n.el->GetAttribute(key, fallback);
  }, jsb::Defaults(std::string())).Params({"key", "fallback"});
  // Tells a missing attribute from one whose value happens to equal the fallback given to
  // GetAttribute.
  t.Method("HasAttribute", [](XmlNode& n, const std::string& key) { return n.el->HasAttribute(key); }).Params({"key"});
  // Child elements, all or by name.
  t.Method("Elements", [](XmlNode& n, const std::string& name) {
    // Each call builds new wrappers, so two calls give different objects for the same element;
    // compare their contents and not the objects.
    std::vector<std::shared_ptr<XmlNode>> out;
    // Looks at direct children and not deeper. With children b, c and b, Elements("b") gives two
    // and Elements() gives three. The two-argument shared_ptr points at the child but counts as an
    // owner of what n.el owns, so a child stays readable after the script has dropped its parent
    // and the root.
    for (auto& c : n.el->children)
      if (name.empty() || c->name == name)
        out.push_back(std::make_shared<XmlNode>(XmlNode{std::shared_ptr<const gui::XmlElement>(n.el, c.get())}));
    return out;
  }, jsb::Defaults(std::string())).Params({"name"});
}

// Xml.Parse(text): the root element; a document that cannot be read raises with its reason.
ZARVO_BINDING_NAMED(XmlStatics, "gui.Xml") {
  t.StaticMethod("Parse", [](const std::string& text) {
    std::string error;
    auto root = gui::Xml::Parse(text, error);
    // Raised before the root is wrapped, which is what lets XmlNode's members skip a null test.
    if (!root) throw jsb::ScriptException("XML: " + error);
    // This pointer becomes the first owner of the tree, and the nodes made by Elements share in
    // it. The tree is freed when the last of them is gone.
    return std::make_shared<XmlNode>(XmlNode{std::shared_ptr<const gui::XmlElement>(std::move(root))});
  }).Params({"text"});
}

// Nodes are not display objects. A script makes them on their own, then hangs them under a
// gui.Tree's rootNode or under one another with AddChild.
ZARVO_BINDING_NAMED(gui::TreeNode, "gui.TreeNode") {
  t.Constructor([](bool isFolder) { return std::make_shared<gui::TreeNode>(isFolder); }, jsb::Defaults(false))
      .Params({"isFolder"});
  t.ReadOnly("isFolder", &gui::TreeNode::isFolder);
  t.ReadOnly("parent", [](gui::TreeNode& n) -> std::shared_ptr<gui::TreeNode> {
    // A node without a parent reads as null; otherwise the script gets a share in the parent's
    // ownership and not a bare pointer.
    return n.parent() ? n.parent()->shared_from_this() : nullptr;
  });
  t.Field("text", &gui::TreeNode::text);
  t.Field("icon", &gui::TreeNode::icon);
  // ScriptData wraps the stored value on the way out and is unwrapped on the way in, so the node
  // itself holds just the bare value.
  t.Property("data", [](gui::TreeNode& n) { return ScriptData{n.data}; },
             [](gui::TreeNode& n, ScriptData d) { n.data = std::move(d.value); });
  t.Property("expanded", &gui::TreeNode::expanded, &gui::TreeNode::set_expanded);
  t.ReadOnly("level", &gui::TreeNode::level);
  t.ReadOnly("numChildren", [](gui::TreeNode& n) { return static_cast<int32_t>(n.numChildren()); });
  t.Method("GetChildAt", [](gui::TreeNode& n, int32_t i) -> std::shared_ptr<gui::TreeNode> {
    // A negative index must be caught before the cast, as -1 would become the greatest size_t. It
    // gives null, and so does an index for which the node itself returns no child.
    auto* c = i < 0 ? nullptr : n.GetChildAt(static_cast<size_t>(i));
    return c ? c->shared_from_this() : nullptr;
  }).Params({"index"});
  t.Method("AddChild", [](gui::TreeNode& n, std::shared_ptr<gui::TreeNode> child) {
    // The node can refuse a child, and the refusal is raised so that a script does not go on with
    // a node that was not added.
    if (!n.AddChild(child)) throw jsb::ScriptException("the node cannot go there");
    // Handing the child back lets a script create, add and keep a node in one expression.
    return child;
  }).Params({"child"});
  t.Method("RemoveChild", &gui::TreeNode::RemoveChild).Params({"child"});
  t.Method("RemoveChildren", &gui::TreeNode::RemoveChildren);
  t.ReadOnly("cell", &gui::TreeNode::cell);
}

ZARVO_BINDING_NAMED(gui::MovieClip, "gui.MovieClip") {
  t.Base<gui::Image>();
  t.Constructor([] { return gui::New<gui::MovieClip>(); });
  // SetFrames(textures, interval): one frame per texture, `interval` seconds each.
  t.Method("SetFrames", [](gui::MovieClip& m, std::vector<std::shared_ptr<gui::Texture>> textures, float interval) {
    std::vector<gui::MovieClip::Frame> frames;
    // The frames follow the order of the array, and the pointer is shared, so a texture used twice
    // is not duplicated. The 0 is the same for each frame; the common time goes to SetFrames as
    // interval.
    for (auto& tex : textures) frames.push_back({tex, 0});
    m.SetFrames(std::move(frames), interval);
  }).Params({"textures", "interval"});
  t.ReadOnly("frameCount", [](gui::MovieClip& m) { return static_cast<int32_t>(m.frameCount()); });
  t.Property("playing", &gui::MovieClip::playing, &gui::MovieClip::set_playing);
  t.Property("frame", &gui::MovieClip::frame, &gui::MovieClip::set_frame);
  // A plain field, like the three after it: assigning it stores the value without running a
  // setter, unlike playing and frame above.
  t.Field("interval", &gui::MovieClip::interval);
  t.Field("swing", &gui::MovieClip::swing);
  t.Field("repeatDelay", &gui::MovieClip::repeatDelay);
  t.Field("timeScale", &gui::MovieClip::timeScale);
  // SetPlaySettings([start [, end [, times [, endAt]]]]): -1 ends mean the last frame; times 0 plays on.
  t.Method("SetPlaySettings", &gui::MovieClip::SetPlaySettings, jsb::Defaults(0, -1, 0, -1))
      .Params({"start", "end", "times", "endAt"});
  t.Method("Rewind", &gui::MovieClip::Rewind);
  t.ReadOnly("ended", &gui::MovieClip::ended);
}

// Builds on gui.Text, so text, fontSize, color and the alignment members are used on an input just
// as on a label.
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
    // set_restrict reports a bad pattern through its result and this string, which becomes the
    // message the script sees.
    std::string error;
    if (!i.set_restrict(pattern, &error)) throw jsb::ScriptException(error);
  });
  t.Property("multiline", &gui::TextInput::multiline, &gui::TextInput::set_multiline);
  t.Property("caretPosition", &gui::TextInput::caretPosition, &gui::TextInput::set_caretPosition);
  t.ReadOnly("selectionStart", &gui::TextInput::selectionStart);
  t.ReadOnly("selectionEnd", &gui::TextInput::selectionEnd);
  t.ReadOnly("selectedText", &gui::TextInput::selectedText);
  // The second argument is a length and not an end, although selectionEnd is what can be read
  // back: SetSelection(2, 3) covers three characters from position 2.
  t.Method("SetSelection", &gui::TextInput::SetSelection).Params({"start", "length"});
  t.Method("SelectAll", &gui::TextInput::SelectAll);
  // Typing by a program: replaces the selection, by the input's rules.
  t.Method("ReplaceSelection", &gui::TextInput::ReplaceSelection).Params({"text"});
  t.Method("RequestFocus", &gui::TextInput::RequestFocus);
  t.ReadOnly("hasFocus", &gui::TextInput::hasFocus);
}

// The range and the current value come from gui.ProgressBar, so value, min, max and AnimateTo work
// here too; this block adds what concerns dragging and the grip.
ZARVO_BINDING_NAMED(gui::Slider, "gui.Slider") {
  t.Base<gui::ProgressBar>();
  t.Constructor([] { return gui::New<gui::Slider>(); });
  t.Property("wholeNumbers", &gui::Slider::wholeNumbers, &gui::Slider::set_wholeNumbers);
  t.Property("reverse", &gui::Slider::reverse, &gui::Slider::set_reverse);
  t.Field("changeOnClick", &gui::Slider::changeOnClick);
  t.ReadOnly("grip", &gui::Slider::grip);
  // Read-only here, while gui.ScrollBar lets a script set its direction.
  t.ReadOnly("vertical", &gui::Slider::vertical);
  // For a slider put together from children "bar" (or "bar_v") and "grip".
  t.Method("BindParts", &gui::Slider::BindParts);
}

ZARVO_BINDING_NAMED(gui::ScrollBar, "gui.ScrollBar") {
  t.Base<gui::Component>();
  t.Constructor([] { return gui::New<gui::ScrollBar>(); });
  t.Property("vertical", &gui::ScrollBar::vertical, &gui::ScrollBar::set_vertical);
  // Scripts can read this and scrollPerc but not set them; what they control is the pane the bar
  // is bound to, through SetTarget.
  t.ReadOnly("displayPerc", &gui::ScrollBar::displayPerc);
  t.ReadOnly("scrollPerc", &gui::ScrollBar::scrollPerc);
  t.Field("minGripSize", &gui::ScrollBar::minGripSize);
  t.ReadOnly("grip", &gui::ScrollBar::grip);
  t.ReadOnly("bar", &gui::ScrollBar::bar);
  t.Method("BindParts", &gui::ScrollBar::BindParts);
  // Binds the bar to the scrolling component's pane (null unbinds).
  t.Method("SetTarget", [](gui::ScrollBar& b, gui::Component* target, bool vertical) {
    // Without this test a component that has no pane would hand null to SetScrollPane below and
    // unbind the bar without a word. A null target is let through, because there unbinding is what
    // the script asked for.
    if (target && !target->scrollPane()) throw jsb::ScriptException("the component does not scroll");
    b.SetScrollPane(target ? target->scrollPane() : nullptr, vertical);
  }).Params({"target", "vertical"});
}

// The base is gui.Label, so the title and icon of the closed box are the ones bound there.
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
               // popupDirection is a plain field, so the check has to happen here. Checked raises
               // before the assignment, and the old direction stays in place.
               c.popupDirection = Checked<gui::ComboBox::PopupDirection>(v, 2, "popup direction");
             });
  t.Field("dropdownURL", &gui::ComboBox::dropdownURL);
  t.Method("ShowDropdown", &gui::ComboBox::ShowDropdown);
  t.Method("HideDropdown", &gui::ComboBox::HideDropdown);
  t.ReadOnly("dropdownShown", &gui::ComboBox::dropdownShown);
  t.ReadOnly("list", &gui::ComboBox::list);
}

// Give the window its content through contentPane or contentURL before the first Show, since
// onInit runs ahead of that show and expects the content to be there.
ZARVO_BINDING_NAMED(gui::Window, "gui.Window") {
  t.Base<gui::Component>();
  t.Constructor([] { return gui::New<gui::Window>(); });
  t.Property("contentPane", &gui::Window::contentPane, [](gui::Window& w, gui::Component* pane) {
    // The window wants a shared pointer, but the script's argument arrives as a raw one.
    // shared_from_this joins the existing ownership instead of starting a second one, which would
    // free the pane twice, and the cast returns to Component, which pane already is. Null is
    // passed on as no pane.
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
  // Each hook is one field, so a second assignment replaces the first function. Code that needs
  // several has to chain them itself, as there is no on/off pair like the one for gui.List's item
  // clicks.
  t.Field("onShown", &gui::Window::onShown);
  t.Field("onHide", &gui::Window::onHide);
}

// Static fields, so there is one set of values for the whole toolkit and a change by one script is
// seen by all others. Assigning runs no setter and no range check, so a new value takes effect
// where the toolkit next reads the field.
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
