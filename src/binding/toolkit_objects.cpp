// The UI toolkit's objects as scripts see them (`host.gui.…`): event dispatchers and contexts,
// UI objects, components and their scroll panes, the stage, transitions, colour filters,
// images, graphs, groups, textures and packages.
//
// UI objects are shared: a script that holds one keeps it alive (its parent owns it too), and
// touching a disposed one raises. Every object reaches scripts as its most derived bound class,
// so a button from a package is a `gui.GButton` (or the host's `Zarvo.ZButton`) however it was
// found; the `as…` casts give the same object typed, or null when it is not one.
#include <memory>
#include <string>
#include <vector>

#include "binding/binding.h"
#include "binding/toolkit_support.h"
#include "binding/ui_color.h"
#include "platform/jsbridge/byte_buffer.h"
#include "platform/toolkit/byte_buffer.h"
#include "platform/toolkit/color_filter.h"
#include "platform/toolkit/gcomponent.h"
#include "platform/toolkit/gloader.h"
#include "platform/toolkit/groot.h"
#include "platform/toolkit/gtext.h"
#include "platform/toolkit/package.h"
#include "platform/toolkit/texture.h"
#include "platform/toolkit/transition.h"
#include "platform/toolkit/widgets.h"

namespace Zarvo {

namespace {

size_t Index(int32_t i) { return i < 0 ? static_cast<size_t>(-1) : static_cast<size_t>(i); }

std::shared_ptr<gui::GObject> Shared(gui::GObject& o) {
  auto sp = o.weak_from_this().lock();
  if (!sp) throw jsb::ScriptException("the UI object is not shared (made outside gui::New)");
  return sp;
}

template <class T>
T* As(gui::GObject& o) {
  return dynamic_cast<T*>(&o);
}

}  // namespace

ZARVO_BINDING_NAMED(gui::EventDispatcher, "gui.EventDispatcher") {
  t.Method("AddEventListener", [](gui::EventDispatcher& d, const std::string& type, ScriptListener l) {
    d.AddEventListener(type, l.callback, l.key());
  }).Params({"type", "listener"});
  t.Method("RemoveEventListener", [](gui::EventDispatcher& d, const std::string& type, ScriptListener l) {
    d.RemoveEventListener(type, l.key());
  }).Params({"type", "listener"});
  t.Method("RemoveEventListeners", [](gui::EventDispatcher& d, const std::string& type) {
    if (type.empty()) d.RemoveEventListeners();
    else d.RemoveEventListeners(type);
  }, jsb::Defaults(std::string())).Params({"type"});
  t.Method("hasEventListeners", [](gui::EventDispatcher& d, const std::string& type) {
    return d.hasEventListeners(type);
  }).Params({"type"});
  // Calls this dispatcher's listeners (no bubbling) with the data; true when one prevented
  // the default.
  t.Method("DispatchEvent", [](gui::EventDispatcher& d, const std::string& type, ScriptData data) {
    return d.DispatchEvent(type, data.value);
  }, jsb::Defaults(ScriptData{})).Params({"type", "data"});
  t.Method("BubbleEvent", [](gui::EventDispatcher& d, const std::string& type, ScriptData data) {
    return d.BubbleEvent(type, data.value);
  }, jsb::Defaults(ScriptData{})).Params({"type", "data"});
}

ZARVO_BINDING_NAMED(gui::EventContext, "gui.EventContext") {
  t.ReadOnly("type", [](gui::EventContext& c) { return c.type(); });
  t.ReadOnly("sender", [](gui::EventContext& c) { return c.sender(); });
  t.ReadOnly("initiator", [](gui::EventContext& c) { return c.initiator(); });
  // The item of onClickItem, or what the dispatcher passed.
  t.ReadOnly("data", [](gui::EventContext& c) { return ScriptData{c.data()}; });
  // The pointer position on the stage, 0 for events without input.
  t.ReadOnly("inputX", [](gui::EventContext& c) { return c.inputEvent() ? c.inputEvent()->x : 0.0f; });
  t.ReadOnly("inputY", [](gui::EventContext& c) { return c.inputEvent() ? c.inputEvent()->y : 0.0f; });
  t.Method("StopPropagation", &gui::EventContext::StopPropagation);
  t.Method("PreventDefault", &gui::EventContext::PreventDefault);
  t.ReadOnly("isDefaultPrevented", &gui::EventContext::isDefaultPrevented);
}

ZARVO_BINDING_NAMED(gui::ColorFilter, "gui.ColorFilter") {
  t.Constructor<>();
  t.Method("Reset", &gui::ColorFilter::Reset);
  t.Method("AdjustBrightness", &gui::ColorFilter::AdjustBrightness).Params({"value"});
  t.Method("AdjustContrast", &gui::ColorFilter::AdjustContrast).Params({"value"});
  t.Method("AdjustSaturation", &gui::ColorFilter::AdjustSaturation).Params({"value"});
  t.Method("AdjustHue", &gui::ColorFilter::AdjustHue).Params({"value"});
  t.Method("Tint", [](gui::ColorFilter& f, gui::Color c, float amount) { f.Tint(c, amount); }).Params({"color", "amount"});
}

// The toolkit's byte buffer (component set-up data), made from a script's bytes (a copy).
ZARVO_BINDING_NAMED(gui::ByteBuffer, "gui.ByteBuffer") {
  t.Constructor([](jsb::ByteBufferPtr bytes) {
    return std::make_shared<gui::ByteBuffer>(bytes ? bytes->ToVector() : std::vector<uint8_t>{});
  }).Params({"bytes"});
  t.ReadOnly("length", [](gui::ByteBuffer& b) { return static_cast<double>(b.length()); });
}

ZARVO_BINDING_NAMED(gui::NTexture, "gui.NTexture") {
  t.ReadOnly("width", &gui::NTexture::width);
  t.ReadOnly("height", &gui::NTexture::height);
}

ZARVO_BINDING_NAMED(gui::GObject, "gui.GObject") {
  t.Base<gui::EventDispatcher>();
  t.Constructor([] { return gui::New<gui::GObject>(); });
  t.DisposedWhen([](gui::GObject& o) { return o.isDisposed(); });
  t.ReadOnly("id", [](gui::GObject& o) { return o.id(); });
  t.Property("name", [](gui::GObject& o) { return o.name(); },
             [](gui::GObject& o, std::string name) { o.set_name(std::move(name)); });
  t.Property("data", [](gui::GObject& o) { return ScriptData{o.data}; },
             [](gui::GObject& o, ScriptData d) { o.data = std::move(d.value); });
  t.Property("x", &gui::GObject::x, &gui::GObject::set_x);
  t.Property("y", &gui::GObject::y, &gui::GObject::set_y);
  t.Property("width", &gui::GObject::width, &gui::GObject::set_width);
  t.Property("height", &gui::GObject::height, &gui::GObject::set_height);
  t.Method("SetXY", [](gui::GObject& o, float x, float y) { o.SetPosition(x, y); }).Params({"x", "y"});
  t.Method("SetPosition", [](gui::GObject& o, float x, float y) { o.SetPosition(x, y); }).Params({"x", "y"});
  t.Method("SetSize", [](gui::GObject& o, float w, float h) { o.SetSize(w, h); }).Params({"width", "height"});
  t.Property("scaleX", &gui::GObject::scaleX, [](gui::GObject& o, float v) { o.SetScale(v, o.scaleY()); });
  t.Property("scaleY", &gui::GObject::scaleY, [](gui::GObject& o, float v) { o.SetScale(o.scaleX(), v); });
  t.Method("SetScale", [](gui::GObject& o, float sx, float sy) { o.SetScale(sx, sy); }).Params({"scaleX", "scaleY"});
  t.Property("alpha", &gui::GObject::alpha, &gui::GObject::set_alpha);
  t.Property("visible", &gui::GObject::visible, &gui::GObject::set_visible);
  t.Property("touchable", &gui::GObject::touchable, &gui::GObject::set_touchable);
  t.Property("sortingOrder", &gui::GObject::sortingOrder, &gui::GObject::set_sortingOrder);
  t.Property("filter", &gui::GObject::filter, &gui::GObject::set_filter);
  t.Property("grayed", &gui::GObject::grayed, &gui::GObject::set_grayed);
  t.ReadOnly("parent", &gui::GObject::parent);
  t.ReadOnly("onStage", &gui::GObject::onStage);
  t.ReadOnly("resourceURL", &gui::GObject::resourceURL);
  t.Method("Center", &gui::GObject::Center);
  t.Method("RemoveFromParent", &gui::GObject::RemoveFromParent);
  t.Method("Dispose", [](gui::GObject& o) { o.Dispose(); });
  // Relations: RelationType's numbers (Width 0, Height 1, Size 2, Center_Center 3,
  // Middle_Middle 4).
  t.Method("AddRelation", [](gui::GObject& o, gui::GObject& target, int32_t type) {
    if (type < 0 || type > 4) throw jsb::ScriptException("no relation type " + std::to_string(type));
    o.AddRelation(&target, static_cast<gui::RelationType>(type));
  }).Params({"target", "type"});
  t.Method("RemoveRelations", [](gui::GObject& o, gui::GObject& target) { o.RemoveRelations(&target); }).Params({"target"});
  // Click listeners: the same function is added once; offClick takes it away again.
  t.Method("onClick", [](gui::GObject& o, ScriptListener l) { o.onClick(l.callback, l.key()); }).Params({"listener"});
  t.Method("offClick", [](gui::GObject& o, ScriptListener l) { o.offClick(l.key()); }).Params({"listener"});
  // Typed views of the same object, or null.
  t.ReadOnly("asCom", [](gui::GObject& o) { return As<gui::GComponent>(o); });
  t.ReadOnly("asButton", [](gui::GObject& o) { return As<gui::GButton>(o); });
  t.ReadOnly("asLabel", [](gui::GObject& o) { return As<gui::GLabel>(o); });
  t.ReadOnly("asList", [](gui::GObject& o) { return As<gui::GList>(o); });
  t.ReadOnly("asProgress", [](gui::GObject& o) { return As<gui::GProgressBar>(o); });
  t.ReadOnly("asTextField", [](gui::GObject& o) { return As<gui::GTextField>(o); });
  t.ReadOnly("asLoader", [](gui::GObject& o) { return As<gui::GLoader>(o); });
  t.ReadOnly("asImage", [](gui::GObject& o) { return As<gui::GImage>(o); });
  t.ReadOnly("asGraph", [](gui::GObject& o) { return As<gui::GGraph>(o); });
  t.ReadOnly("asGroup", [](gui::GObject& o) { return As<gui::GGroup>(o); });
}

// A component's scroll pane lives as long as the component: scripts hold the component too.
ZARVO_BINDING_NAMED(gui::ScrollPane, "gui.ScrollPane") {
  t.ReadOnly("viewWidth", &gui::ScrollPane::viewWidth);
  t.ReadOnly("viewHeight", &gui::ScrollPane::viewHeight);
  t.ReadOnly("contentWidth", &gui::ScrollPane::contentWidth);
  t.ReadOnly("contentHeight", &gui::ScrollPane::contentHeight);
  t.Property("posX", &gui::ScrollPane::posX, [](gui::ScrollPane& p, float x) { p.SetPos(x, p.posY()); });
  t.Property("posY", &gui::ScrollPane::posY, [](gui::ScrollPane& p, float y) { p.SetPos(p.posX(), y); });
  t.Method("SetPos", &gui::ScrollPane::SetPos).Params({"x", "y"});
  t.Property("percY", &gui::ScrollPane::percY, &gui::ScrollPane::set_percY);
  t.Method("Scroll", &gui::ScrollPane::Scroll).Params({"dy"});
}

ZARVO_BINDING_NAMED(gui::Transition, "gui.Transition") {
  t.ReadOnly("name", &gui::Transition::name);
  t.ReadOnly("playing", &gui::Transition::playing);
  t.ReadOnly("totalDuration", &gui::Transition::totalDuration);
  // Play([onComplete [, times [, delay]]]): once, at once, by default; times 0 plays forever.
  t.Method("Play", [](gui::Transition& tr, std::function<void()> onComplete, int32_t times, float delay) {
    tr.Play(std::move(onComplete), times, delay);
  }, jsb::Defaults(std::function<void()>(), int32_t{1}, 0.0f)).Params({"onComplete", "times", "delay"});
  // Stop([setToEnd [, complete]]): to the last keyframe, without the end callback, by default.
  t.Method("Stop", [](gui::Transition& tr, bool setToEnd, bool complete) { tr.Stop(setToEnd, complete); },
           jsb::Defaults(true, false)).Params({"setToEnd", "complete"});
}

ZARVO_BINDING_NAMED(gui::GComponent, "gui.GComponent") {
  t.Base<gui::GObject>();
  t.Constructor([] { return gui::New<gui::GComponent>(); });
  t.DisposedWhen([](gui::GComponent& o) { return o.isDisposed(); });
  t.ReadOnly("numChildren", [](gui::GComponent& c) { return static_cast<int32_t>(c.numChildren()); });
  t.Method("AddChild", [](gui::GComponent& c, gui::GObject& child) { return c.AddChild(Shared(child)); }).Params({"child"});
  t.Method("AddChildAt", [](gui::GComponent& c, gui::GObject& child, int32_t index) {
    return c.AddChildAt(Shared(child), index < 0 ? 0 : static_cast<size_t>(index));
  }).Params({"child", "index"});
  // RemoveChild(child [, dispose]): the child, which stays usable unless disposed.
  t.Method("RemoveChild", [](gui::GComponent& c, gui::GObject& child, bool dispose) {
    return c.RemoveChild(&child, dispose);
  }, jsb::Defaults(false)).Params({"child", "dispose"});
  t.Method("RemoveChildAt", [](gui::GComponent& c, int32_t index, bool dispose) {
    return c.RemoveChildAt(Index(index), dispose);
  }, jsb::Defaults(false)).Params({"index", "dispose"});
  t.Method("RemoveChildren", [](gui::GComponent& c, bool dispose) { c.RemoveChildren(dispose); },
           jsb::Defaults(false)).Params({"dispose"});
  t.Method("GetChild", [](gui::GComponent& c, const std::string& name) { return c.GetChild(name); }).Params({"name"});
  t.Method("GetChildAt", [](gui::GComponent& c, int32_t index) { return c.GetChildAt(Index(index)); }).Params({"index"});
  t.Method("GetChildById", [](gui::GComponent& c, const std::string& id) { return c.GetChildById(id); }).Params({"id"});
  t.Method("GetChildIndex", [](gui::GComponent& c, gui::GObject* child) { return c.GetChildIndex(child); }).Params({"child"});
  t.Method("SetChildIndex", [](gui::GComponent& c, gui::GObject& child, int32_t index) {
    c.SetChildIndex(&child, index < 0 ? 0 : static_cast<size_t>(index));
  }).Params({"child", "index"});
  t.Method("GetTransition", [](gui::GComponent& c, const std::string& name) -> std::shared_ptr<gui::Transition> {
    for (auto& tr : c.transitions())
      if (tr->name() == name) return tr;
    return nullptr;
  }).Params({"name"});
  t.Method("GetTransitionAt", [](gui::GComponent& c, int32_t index) -> std::shared_ptr<gui::Transition> {
    if (index < 0 || static_cast<size_t>(index) >= c.transitions().size()) return nullptr;
    return c.transitions()[static_cast<size_t>(index)];
  }).Params({"index"});
  // Null unless the component scrolls. The pane keeps its component alive while held.
  t.ReadOnly("scrollPane", [](gui::GComponent& c) -> std::shared_ptr<gui::ScrollPane> {
    if (!c.scrollPane()) return nullptr;
    return std::shared_ptr<gui::ScrollPane>(Shared(c), c.scrollPane());
  });
  t.Method("SetupScroll", &gui::GComponent::SetupScroll);
  t.Property("opaque", &gui::GComponent::opaque, &gui::GComponent::set_opaque);
}

ZARVO_BINDING_NAMED(gui::GRoot, "gui.GRoot") {
  t.Base<gui::GComponent>();
  // The stage; made on first use (the engine must be running).
  t.StaticReadOnly("inst", []() -> gui::GRoot& { return *gui::GRoot::inst(); });
  t.DisposedWhen([](gui::GRoot& r) { return r.isDisposed() || !gui::GRoot::exists(); });
  t.ReadOnly("contentScaleFactor", &gui::GRoot::contentScaleFactor);
  t.ReadOnly("screenWidth", &gui::GRoot::screenWidth);
  t.ReadOnly("screenHeight", &gui::GRoot::screenHeight);
  t.Method("SetContentScaleFactor", [](gui::GRoot& r, int32_t w, int32_t h) { r.SetContentScaleFactor(w, h); }).Params({"designWidth", "designHeight"});
  // ShowPopup(popup [, target]): on top, under the target or in the middle, until a press
  // outside it or HidePopup([popup]) (every popup without one).
  t.Method("ShowPopup", [](gui::GRoot& r, gui::GObject& popup, gui::GObject* target) {
    r.ShowPopup(Shared(popup), target);
  }, jsb::Defaults(static_cast<gui::GObject*>(nullptr))).Params({"popup", "target"});
  t.Method("HidePopup", [](gui::GRoot& r, gui::GObject* popup) { r.HidePopup(popup); },
           jsb::Defaults(static_cast<gui::GObject*>(nullptr))).Params({"popup"});
  t.ReadOnly("hasAnyPopup", &gui::GRoot::hasAnyPopup);
  // The object under a screen point, or null.
  t.Method("HitTest", [](gui::GRoot& r, float x, float y) { return r.HitTest(x, y); }).Params({"screenX", "screenY"});
}

ZARVO_BINDING_NAMED(gui::GImage, "gui.GImage") {
  t.Base<gui::GObject>();
  t.Constructor([] { return gui::New<gui::GImage>(); });
  t.Property("color", &gui::GImage::color, &gui::GImage::set_color);
  t.Property("texture", &gui::GImage::texture, &gui::GImage::set_texture);
}

ZARVO_BINDING_NAMED(gui::GGraph, "gui.GGraph") {
  t.Base<gui::GObject>();
  t.Constructor([] { return gui::New<gui::GGraph>(); });
  t.Method("DrawRect", [](gui::GGraph& g, float w, float h, float lineSize, gui::Color line, gui::Color fill) {
    g.DrawRect(w, h, lineSize, line, fill);
  }).Params({"width", "height", "lineSize", "lineColor", "fillColor"});
  t.Method("Clear", &gui::GGraph::Clear);
}

ZARVO_BINDING_NAMED(gui::GGroup, "gui.GGroup") {
  t.Base<gui::GObject>();
  t.Constructor([] { return gui::New<gui::GGroup>(); });
}

ZARVO_BINDING_NAMED(PackageRef, "gui.UIPackage") {
  // AddPackage(path): a package of the built-in assets ("ui/lobby"), or null (logged).
  t.StaticMethod("AddPackage", [](const std::string& path) { return PackageRef::Of(gui::UIPackage::AddPackage(path)); }).Params({"path"});
  t.StaticMethod("GetById", [](const std::string& id) { return PackageRef::Of(gui::UIPackage::GetById(id)); }).Params({"id"});
  t.StaticMethod("GetByName", [](const std::string& name) { return PackageRef::Of(gui::UIPackage::GetByName(name)); }).Params({"name"});
  t.StaticMethod("RemovePackage", [](const std::string& idOrName) { gui::UIPackage::RemovePackage(idOrName); }).Params({"idOrName"});
  // A new object of a package item (by package and item name), or null.
  t.StaticMethod("CreateObject", [](const std::string& pkg, const std::string& item) {
    return gui::UIPackage::CreateObject(pkg, item);
  }).Params({"pkgName", "resName"});
  t.StaticMethod("CreateObjectFromURL", [](const std::string& url) { return gui::UIPackage::CreateObjectFromURL(url); }).Params({"url"});
  t.StaticMethod("GetItemURL", [](const std::string& pkg, const std::string& item) {
    return gui::UIPackage::GetItemURL(pkg, item);
  }).Params({"pkgName", "resName"});
  t.StaticMethod("NormalizeURL", [](const std::string& url) { return gui::UIPackage::NormalizeURL(url); }).Params({"url"});
  t.StaticProperty("branch", [] { return gui::UIPackage::branch(); },
                   [](std::string name) { gui::UIPackage::set_branch(name); });
  t.StaticReadOnly("packages", [] {
    std::vector<std::shared_ptr<PackageRef>> out;
    for (auto* p : gui::UIPackage::packages()) out.push_back(PackageRef::Of(p));
    return out;
  });
  t.ReadOnly("id", [](PackageRef& r) { return r.Get()->id(); });
  t.ReadOnly("name", [](PackageRef& r) { return r.Get()->name(); });
  t.ReadOnly("assetPath", [](PackageRef& r) { return r.Get()->assetPath(); });
  t.ReadOnly("assetsLoaded", [](PackageRef& r) { return r.Get()->assetsLoaded(); });
  // The names of its items, in package order.
  t.ReadOnly("itemNames", [](PackageRef& r) {
    std::vector<std::string> names;
    for (auto& item : r.Get()->items()) names.push_back(item->name);
    return names;
  });
  t.Method("UnloadAssets", [](PackageRef& r) { r.Get()->UnloadAssets(); });
  t.Method("ReloadAssets", [](PackageRef& r) { return r.Get()->ReloadAssets(); });
}

}  // namespace Zarvo
