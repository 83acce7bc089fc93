// The UI toolkit's objects as scripts see them (`host.gui.…`): event dispatchers and contexts,
// UI objects, components and their scroll panes, the stage, transitions, colour filters,
// images, graphs, groups, textures and packages.
//
// UI objects are shared: a script that holds one keeps it alive (its parent owns it too), and
// touching a disposed one raises. Every object reaches scripts as its most derived bound class,
// so a button from a package is a `gui.Button` (or the host's `Zarvo.ZButton`) however it was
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
#include "platform/toolkit/controller.h"
#include "platform/toolkit/gear.h"
#include "platform/toolkit/component.h"
#include "platform/toolkit/loader.h"
#include "platform/toolkit/stage.h"
#include "platform/toolkit/text.h"
#include "platform/toolkit/hit_area.h"
#include "platform/toolkit/package.h"
#include "platform/toolkit/texture.h"
#include "platform/toolkit/transition.h"
#include "platform/toolkit/widgets.h"
#include "platform/toolkit/window.h"

namespace Zarvo {

namespace {

size_t Index(int32_t i) { return i < 0 ? static_cast<size_t>(-1) : static_cast<size_t>(i); }

std::shared_ptr<gui::Object> Shared(gui::Object& o) {
  auto sp = o.weak_from_this().lock();
  if (!sp) throw jsb::ScriptException("the UI object is not shared (made outside gui::New)");
  return sp;
}

template <class T>
T* As(gui::Object& o) {
  return dynamic_cast<T*>(&o);
}

// A script callback run later by the toolkit: its error goes to the log as an exception, as a
// listener's does, instead of stopping the toolkit's other callbacks of that frame.
gui::Package::CreateCallback CatchingScriptErrors(std::function<void(std::shared_ptr<gui::Object>)> fn) {
  return [fn = std::move(fn)](std::shared_ptr<gui::Object> obj) {
    if (!fn) return;
    try {
      fn(std::move(obj));
    } catch (const jsb::ScriptError& e) {
      eng::Log::Write(eng::LogType::Exception, std::string("script callback: ") + e.what(), e.stack);
    }
  };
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

ZARVO_BINDING_NAMED(gui::Texture, "gui.Texture") {
  t.ReadOnly("width", &gui::Texture::width);
  t.ReadOnly("height", &gui::Texture::height);
}

ZARVO_BINDING_NAMED(gui::Object, "gui.Object") {
  t.Base<gui::EventDispatcher>();
  t.Constructor([] { return gui::New<gui::Object>(); });
  t.DisposedWhen([](gui::Object& o) { return o.isDisposed(); });
  t.ReadOnly("id", [](gui::Object& o) { return o.id(); });
  t.Property("name", [](gui::Object& o) { return o.name(); },
             [](gui::Object& o, std::string name) { o.set_name(std::move(name)); });
  t.Property("data", [](gui::Object& o) { return ScriptData{o.data}; },
             [](gui::Object& o, ScriptData d) { o.data = std::move(d.value); });
  // Dragged by the pointer, inside SetDragBounds' stage rectangle when set.
  t.Property("draggable", &gui::Object::draggable, &gui::Object::set_draggable);
  t.Method("SetDragBounds", [](gui::Object& o, float x, float y, float w, float h) {
    o.dragBounds = gui::Rect{x, y, w, h};
  }).Params({"x", "y", "width", "height"});
  t.Method("ClearDragBounds", [](gui::Object& o) { o.dragBounds.reset(); });
  t.Property("x", &gui::Object::x, &gui::Object::set_x);
  t.Property("y", &gui::Object::y, &gui::Object::set_y);
  t.Property("width", &gui::Object::width, &gui::Object::set_width);
  t.Property("height", &gui::Object::height, &gui::Object::set_height);
  t.Method("SetXY", [](gui::Object& o, float x, float y) { o.SetPosition(x, y); }).Params({"x", "y"});
  t.Method("SetPosition", [](gui::Object& o, float x, float y) { o.SetPosition(x, y); }).Params({"x", "y"});
  t.Method("SetSize", [](gui::Object& o, float w, float h) { o.SetSize(w, h); }).Params({"width", "height"});
  t.Property("scaleX", &gui::Object::scaleX, [](gui::Object& o, float v) { o.SetScale(v, o.scaleY()); });
  t.Property("scaleY", &gui::Object::scaleY, [](gui::Object& o, float v) { o.SetScale(o.scaleX(), v); });
  t.Method("SetScale", [](gui::Object& o, float sx, float sy) { o.SetScale(sx, sy); }).Params({"scaleX", "scaleY"});
  t.Property("alpha", &gui::Object::alpha, &gui::Object::set_alpha);
  t.Property("visible", &gui::Object::visible, &gui::Object::set_visible);
  t.Property("touchable", &gui::Object::touchable, &gui::Object::set_touchable);
  t.Property("drawOrder", &gui::Object::drawOrder, &gui::Object::set_drawOrder);
  t.Property("filter", &gui::Object::filter, &gui::Object::set_filter);
  t.Property("grayed", &gui::Object::grayed, &gui::Object::set_grayed);
  t.ReadOnly("parent", &gui::Object::parent);
  t.ReadOnly("onStage", &gui::Object::onStage);
  t.ReadOnly("resourceURL", &gui::Object::resourceURL);
  t.Method("Center", &gui::Object::Center);
  t.Method("RemoveFromParent", &gui::Object::RemoveFromParent);
  t.Method("Dispose", [](gui::Object& o) { o.Dispose(); });
  t.Property("rotation", &gui::Object::rotation, &gui::Object::set_rotation);
  t.Property("skewX", &gui::Object::skewX, [](gui::Object& o, float v) { o.SetSkew(v, o.skewY()); });
  t.Property("skewY", &gui::Object::skewY, [](gui::Object& o, float v) { o.SetSkew(o.skewX(), v); });
  t.Method("SetSkew", &gui::Object::SetSkew).Params({"x", "y"});
  t.Property("pivotX", &gui::Object::pivotX, [](gui::Object& o, float v) { o.SetPivot(v, o.pivotY()); });
  t.Property("pivotY", &gui::Object::pivotY, [](gui::Object& o, float v) { o.SetPivot(o.pivotX(), v); });
  t.Method("SetPivot", &gui::Object::SetPivot).Params({"x", "y"});
  t.Property("dragging", &gui::Object::dragging, &gui::Object::set_dragging);
  // Relations: a gui.RelationKind, with percent for the fraction of the target's size.
  t.Method("AddRelation", [](gui::Object& o, gui::Object& target, int32_t type, bool percent) {
    if (type < 0 || type >= gui::kRelationTypeCount) throw jsb::ScriptException("no relation type " + std::to_string(type));
    o.AddRelation(&target, static_cast<gui::RelationKind>(type), percent);
  }, jsb::Defaults(false)).Params({"target", "type", "percent"});
  t.Method("RemoveRelation", [](gui::Object& o, gui::Object& target, int32_t type) {
    if (type < 0 || type >= gui::kRelationTypeCount) throw jsb::ScriptException("no relation type " + std::to_string(type));
    o.RemoveRelation(&target, static_cast<gui::RelationKind>(type));
  }).Params({"target", "type"});
  t.Method("RemoveRelations", [](gui::Object& o, gui::Object& target) { o.RemoveRelations(&target); }).Params({"target"});
  t.Method("HasRelation", [](gui::Object& o, gui::Object& target, int32_t type) {
    return type >= 0 && type < gui::kRelationTypeCount && o.hasRelation(&target, static_cast<gui::RelationKind>(type));
  }).Params({"target", "type"});
  t.ReadOnly("relationCount", [](gui::Object& o) { return static_cast<int32_t>(o.relationCount()); });
  // Gears: GetGear(gui.GearKind) makes the gear on first use; gear() is null until then.
  t.Method("GetGear", [](gui::Object& o, int32_t type) -> std::shared_ptr<gui::Gear> {
    if (type < 0 || type >= gui::kGearTypeCount) throw jsb::ScriptException("no gear type " + std::to_string(type));
    return std::shared_ptr<gui::Gear>(Shared(o), o.GetGear(static_cast<gui::GearKind>(type)));
  }).Params({"type"});
  t.Method("HasGear", [](gui::Object& o, int32_t type) {
    return type >= 0 && type < gui::kGearTypeCount && o.gear(static_cast<gui::GearKind>(type)) != nullptr;
  }).Params({"type"});
  t.ReadOnly("gearDisplayed", &gui::Object::gearDisplayed);
  // Click listeners: the same function is added once; offClick takes it away again.
  t.Method("onClick", [](gui::Object& o, ScriptListener l) { o.onClick(l.callback, l.key()); }).Params({"listener"});
  t.Method("offClick", [](gui::Object& o, ScriptListener l) { o.offClick(l.key()); }).Params({"listener"});
  // Typed views of the same object, or null.
  t.ReadOnly("asComponent", [](gui::Object& o) { return As<gui::Component>(o); });
  t.ReadOnly("asButton", [](gui::Object& o) { return As<gui::Button>(o); });
  t.ReadOnly("asLabel", [](gui::Object& o) { return As<gui::Label>(o); });
  t.ReadOnly("asList", [](gui::Object& o) { return As<gui::List>(o); });
  t.ReadOnly("asProgress", [](gui::Object& o) { return As<gui::ProgressBar>(o); });
  t.ReadOnly("asTextField", [](gui::Object& o) { return As<gui::Text>(o); });
  t.ReadOnly("asLoader", [](gui::Object& o) { return As<gui::Loader>(o); });
  t.ReadOnly("asImage", [](gui::Object& o) { return As<gui::Image>(o); });
  t.ReadOnly("asGraph", [](gui::Object& o) { return As<gui::Graph>(o); });
  t.ReadOnly("asGroup", [](gui::Object& o) { return As<gui::Group>(o); });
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
  t.Property("percX", &gui::ScrollPane::percX, &gui::ScrollPane::set_percX);
  t.Field("inertia", &gui::ScrollPane::inertia);
  t.Field("bounce", &gui::ScrollPane::bounce);
  t.Field("pageMode", &gui::ScrollPane::pageMode);
  t.Field("snapToItem", &gui::ScrollPane::snapToItem);
  t.ReadOnly("currentPageX", &gui::ScrollPane::currentPageX);
  t.ReadOnly("currentPageY", &gui::ScrollPane::currentPageY);
  t.Method("SetCurrentPage", &gui::ScrollPane::SetCurrentPage).Params({"pageX", "pageY"});
  t.ReadOnly("isDragging", &gui::ScrollPane::isDragging);
  // Pull to refresh: the owner hears "onHeaderPulled" / "onFooterPulled" when one was pulled
  // out in full and let go; HoldHeader() keeps it in view until ReleaseHeader().
  t.Property("header", [](gui::ScrollPane& p) { return p.header(); },
             [](gui::ScrollPane& p, std::shared_ptr<gui::Object> o) { p.set_header(std::move(o)); });
  t.Property("footer", [](gui::ScrollPane& p) { return p.footer(); },
             [](gui::ScrollPane& p, std::shared_ptr<gui::Object> o) { p.set_footer(std::move(o)); });
  t.ReadOnly("headerPull", &gui::ScrollPane::headerPull);
  t.ReadOnly("footerPull", &gui::ScrollPane::footerPull);
  t.Method("HoldHeader", &gui::ScrollPane::HoldHeader);
  t.Method("ReleaseHeader", &gui::ScrollPane::ReleaseHeader);
  t.ReadOnly("headerHeld", &gui::ScrollPane::headerHeld);
  t.Method("HoldFooter", &gui::ScrollPane::HoldFooter);
  t.Method("ReleaseFooter", &gui::ScrollPane::ReleaseFooter);
  t.ReadOnly("footerHeld", &gui::ScrollPane::footerHeld);
}

ZARVO_BINDING_NAMED(gui::Transition, "gui.Transition") {
  t.ReadOnly("name", &gui::Transition::name);
  t.ReadOnly("owner", &gui::Transition::owner);
  t.ReadOnly("playing", &gui::Transition::playing);
  t.ReadOnly("reversed", &gui::Transition::reversed);
  t.ReadOnly("paused", &gui::Transition::paused);
  t.ReadOnly("totalDuration", &gui::Transition::totalDuration);
  t.ReadOnly("time", &gui::Transition::time);
  t.ReadOnly("itemCount", [](gui::Transition& tr) { return static_cast<int32_t>(tr.items().size()); });
  // Play([times [, delay [, onComplete]]]): once, at once, by default; times 0 plays until
  // stopped. Play(onComplete [, times [, delay]]) is the same with the callback first.
  t.Method("Play", [](gui::Transition& tr, int32_t times, float delay, std::function<void()> onComplete) {
    tr.Play(times, delay, std::move(onComplete));
  }, jsb::Defaults(int32_t{1}, 0.0f, std::function<void()>())).Params({"times", "delay", "onComplete"});
  t.Method("Play", [](gui::Transition& tr, std::function<void()> onComplete, int32_t times, float delay) {
    tr.Play(times, delay, std::move(onComplete));
  }, jsb::Defaults(std::function<void()>(), int32_t{1}, 0.0f)).Params({"onComplete", "times", "delay"});
  t.Method("PlayReverse", [](gui::Transition& tr, int32_t times, float delay, std::function<void()> onComplete) {
    tr.PlayReverse(times, delay, std::move(onComplete));
  }, jsb::Defaults(int32_t{1}, 0.0f, std::function<void()>())).Params({"times", "delay", "onComplete"});
  // Stop([setToEnd [, complete]]): at the end values, without the end callback, by default.
  t.Method("Stop", [](gui::Transition& tr, bool setToEnd, bool complete) { tr.Stop(setToEnd, complete); },
           jsb::Defaults(true, false)).Params({"setToEnd", "complete"});
  t.Method("SetPaused", &gui::Transition::SetPaused).Params({"paused"});
  t.Property("timeScale", &gui::Transition::timeScale, &gui::Transition::set_timeScale);
  t.Field("autoPlay", &gui::Transition::autoPlay);
  t.Field("autoPlayTimes", &gui::Transition::autoPlayTimes);
  t.Field("autoPlayDelay", &gui::Transition::autoPlayDelay);
  // Labelled items: false when no item has the label.
  t.Method("SetHook", [](gui::Transition& tr, const std::string& label, std::function<void()> hook) {
    return tr.SetHook(label, std::move(hook));
  }).Params({"label", "callback"});
  t.Method("ClearHooks", &gui::Transition::ClearHooks);
  // SetValue(label, values): an instant takes them; a tween takes the first half as "from" and
  // the second as "to" ([x0, y0, x1, y1]).
  t.Method("SetValue", [](gui::Transition& tr, const std::string& label, std::vector<float> values) {
    bool tween = false;
    for (auto& it : tr.items())
      if (it.label == label) tween = tween || it.tween;
    auto pick = [&](size_t from, size_t n) {
      gui::TweenVector v;
      for (size_t i = 0; i < n && i < 4 && from + i < values.size(); ++i) v[static_cast<int>(i)] = values[from + i];
      return v;
    };
    if (tween) return tr.SetValue(label, pick(0, values.size() / 2), pick(values.size() / 2, values.size() / 2));
    return tr.SetValue(label, pick(0, values.size()));
  }).Params({"label", "values"});
  t.Method("SetText", &gui::Transition::SetText).Params({"label", "text"});
  t.Method("SetTarget", [](gui::Transition& tr, const std::string& label, gui::Object* target) {
    return tr.SetTarget(label, target);
  }).Params({"label", "target"});
  t.Method("SetDuration", &gui::Transition::SetDuration).Params({"label", "duration"});
  t.Method("GetLabelTime", &gui::Transition::GetLabelTime).Params({"label"});
  // Items made by scripts: a tween of a child (by index, −1 the component) or an instant.
  t.Method("AddTween", [](gui::Transition& tr, float time, float duration, int32_t target, int32_t action,
                          std::vector<float> from, std::vector<float> to, int32_t ease, const std::string& label) {
    if (action < 0 || action >= gui::kTransitionActionCount) throw jsb::ScriptException("no transition action " + std::to_string(action));
    auto pick = [](const std::vector<float>& v) {
      gui::TweenVector out;
      for (size_t i = 0; i < v.size() && i < 4; ++i) out[static_cast<int>(i)] = v[i];
      return out;
    };
    auto it = gui::TransitionStep::Tween(time, duration, target, static_cast<gui::TransitionAction>(action), pick(from), pick(to));
    if (ease < 0 || ease >= gui::kEaseTypeCount) throw jsb::ScriptException("no ease type " + std::to_string(ease));
    it.ease = static_cast<gui::Easing>(ease);
    it.label = label;
    tr.AddItem(std::move(it));
  }, jsb::Defaults(int32_t{static_cast<int32_t>(gui::Easing::QuadOut)}, std::string()))
      .Params({"time", "duration", "target", "action", "from", "to", "ease", "label"});
  // An instant: numbers for the numeric kinds; the text (text, icon, sound, nested transition,
  // controller name), the page (controller page), the switch and the number by kind.
  t.Method("AddInstant", [](gui::Transition& tr, float time, int32_t target, int32_t action, std::vector<float> values,
                            const std::string& text, const std::string& page, bool flag, int32_t number,
                            const std::string& label) {
    if (action < 0 || action >= gui::kTransitionActionCount) throw jsb::ScriptException("no transition action " + std::to_string(action));
    gui::TweenVector v;
    for (size_t i = 0; i < values.size() && i < 4; ++i) v[static_cast<int>(i)] = values[i];
    auto it = gui::TransitionStep::Instant(time, target, static_cast<gui::TransitionAction>(action), v);
    it.text = text;
    it.page = page;
    it.flag = flag;
    it.number = number;
    it.label = label;
    tr.AddItem(std::move(it));
  }, jsb::Defaults(std::string(), std::string(), false, int32_t{0}, std::string()))
      .Params({"time", "target", "action", "values", "text", "page", "flag", "number", "label"});
}

ZARVO_BINDING_NAMED(gui::Component, "gui.Component") {
  t.Base<gui::Object>();
  t.Constructor([] { return gui::New<gui::Component>(); });
  t.DisposedWhen([](gui::Component& o) { return o.isDisposed(); });
  t.ReadOnly("numChildren", [](gui::Component& c) { return static_cast<int32_t>(c.numChildren()); });
  t.Method("AddChild", [](gui::Component& c, gui::Object& child) { return c.AddChild(Shared(child)); }).Params({"child"});
  t.Method("AddChildAt", [](gui::Component& c, gui::Object& child, int32_t index) {
    return c.AddChildAt(Shared(child), index < 0 ? 0 : static_cast<size_t>(index));
  }).Params({"child", "index"});
  // RemoveChild(child [, dispose]): the child, which stays usable unless disposed.
  t.Method("RemoveChild", [](gui::Component& c, gui::Object& child, bool dispose) {
    return c.RemoveChild(&child, dispose);
  }, jsb::Defaults(false)).Params({"child", "dispose"});
  t.Method("RemoveChildAt", [](gui::Component& c, int32_t index, bool dispose) {
    return c.RemoveChildAt(Index(index), dispose);
  }, jsb::Defaults(false)).Params({"index", "dispose"});
  t.Method("RemoveChildren", [](gui::Component& c, bool dispose) { c.RemoveChildren(dispose); },
           jsb::Defaults(false)).Params({"dispose"});
  t.Method("GetChild", [](gui::Component& c, const std::string& name) { return c.GetChild(name); }).Params({"name"});
  t.Method("GetChildAt", [](gui::Component& c, int32_t index) { return c.GetChildAt(Index(index)); }).Params({"index"});
  t.Method("GetChildById", [](gui::Component& c, const std::string& id) { return c.GetChildById(id); }).Params({"id"});
  t.Method("GetChildIndex", [](gui::Component& c, gui::Object* child) { return c.GetChildIndex(child); }).Params({"child"});
  t.Method("SetChildIndex", [](gui::Component& c, gui::Object& child, int32_t index) {
    c.SetChildIndex(&child, index < 0 ? 0 : static_cast<size_t>(index));
  }).Params({"child", "index"});
  t.Method("GetTransition", [](gui::Component& c, const std::string& name) -> std::shared_ptr<gui::Transition> {
    for (auto& tr : c.transitions())
      if (tr->name() == name) return tr;
    return nullptr;
  }).Params({"name"});
  t.Method("GetTransitionAt", [](gui::Component& c, int32_t index) -> std::shared_ptr<gui::Transition> {
    if (index < 0 || static_cast<size_t>(index) >= c.transitions().size()) return nullptr;
    return c.transitions()[static_cast<size_t>(index)];
  }).Params({"index"});
  // Null unless the component scrolls. The pane keeps its component alive while held.
  t.ReadOnly("scrollPane", [](gui::Component& c) -> std::shared_ptr<gui::ScrollPane> {
    if (!c.scrollPane()) return nullptr;
    return std::shared_ptr<gui::ScrollPane>(Shared(c), c.scrollPane());
  });
  t.Method("SetupScroll", &gui::Component::SetupScroll);
  // Controllers: the shared controller, kept alive while held.
  t.ReadOnly("numControllers", [](gui::Component& c) { return static_cast<int32_t>(c.controllers().size()); });
  t.Method("AddController", [](gui::Component& c, const std::string& name) {
    return c.SharedController(c.AddController(name));
  }).Params({"name"});
  t.Method("GetController", [](gui::Component& c, const std::string& name) {
    return c.SharedController(c.GetController(name));
  }).Params({"name"});
  t.Method("GetControllerAt", [](gui::Component& c, int32_t index) {
    return index < 0 ? nullptr : c.SharedController(c.GetControllerAt(static_cast<size_t>(index)));
  }).Params({"index"});
  t.Method("RemoveController", [](gui::Component& c, gui::Controller* ctl) { c.RemoveController(ctl); }).Params({"controller"});
  t.Method("ApplyController", [](gui::Component& c, gui::Controller* ctl) { c.ApplyController(ctl); }).Params({"controller"});
  t.Method("AddTransition", [](gui::Component& c, const std::string& name) {
    auto tr = std::make_shared<gui::Transition>(&c, name);
    c.transitions().push_back(tr);
    return tr;
  }).Params({"name"});
  // Hit areas: where the component takes touches (cleared by ClearHitArea).
  t.Method("SetHitRect", [](gui::Component& c, float x, float y, float w, float h) {
    c.set_hitArea(std::make_shared<gui::RectHitArea>(gui::Rect{x, y, w, h}));
  }).Params({"x", "y", "width", "height"});
  t.Method("SetHitEllipse", [](gui::Component& c, float x, float y, float w, float h) {
    c.set_hitArea(gui::ShapeHitArea::Ellipse({x, y, w, h}));
  }).Params({"x", "y", "width", "height"});
  // Points as [x0, y0, x1, y1, ...].
  t.Method("SetHitPolygon", [](gui::Component& c, std::vector<float> xy) {
    if (xy.size() < 6 || xy.size() % 2) throw jsb::ScriptException("a polygon needs three or more x, y pairs");
    std::vector<gui::Vec2> pts;
    for (size_t i = 0; i + 1 < xy.size(); i += 2) pts.push_back({xy[i], xy[i + 1]});
    c.set_hitArea(std::make_shared<gui::ShapeHitArea>(std::move(pts)));
  }).Params({"points"});
  // The texture's pixels whose alpha reaches the threshold (0 to 1), stretched over the component.
  t.Method("SetHitPixels", [](gui::Component& c, gui::Texture& tex, float threshold) {
    auto bmp = tex.bitmap();
    if (!bmp) throw jsb::ScriptException("the texture has no pixels");
    c.set_hitArea(std::make_shared<gui::PixelHitArea>(bmp, threshold));
  }).Params({"texture", "alphaThreshold"});
  t.Method("ClearHitArea", [](gui::Component& c) { c.set_hitArea(nullptr); });
  t.Property("opaque", &gui::Component::opaque, &gui::Component::set_opaque);
}

ZARVO_BINDING_NAMED(gui::Stage, "gui.Stage") {
  t.Base<gui::Component>();
  // The stage; made on first use (the engine must be running).
  t.StaticReadOnly("Inst", []() -> gui::Stage& { return *gui::Stage::Inst(); });
  t.DisposedWhen([](gui::Stage& r) { return r.isDisposed() || !gui::Stage::exists(); });
  t.ReadOnly("contentScale", &gui::Stage::contentScale);
  t.ReadOnly("screenWidth", &gui::Stage::screenWidth);
  t.ReadOnly("screenHeight", &gui::Stage::screenHeight);
  t.Method("SetContentScale", [](gui::Stage& r, int32_t w, int32_t h) { r.SetContentScale(w, h); }).Params({"designWidth", "designHeight"});
  // ShowPopup(popup [, target]): on top, under the target or in the middle, until a press
  // outside it or HidePopup([popup]) (every popup without one).
  t.Method("ShowPopup", [](gui::Stage& r, gui::Object& popup, gui::Object* target) {
    r.ShowPopup(Shared(popup), target);
  }, jsb::Defaults(static_cast<gui::Object*>(nullptr))).Params({"popup", "target"});
  t.Method("HidePopup", [](gui::Stage& r, gui::Object* popup) { r.HidePopup(popup); },
           jsb::Defaults(static_cast<gui::Object*>(nullptr))).Params({"popup"});
  t.ReadOnly("hasAnyPopup", &gui::Stage::hasAnyPopup);
  // Touch: where the pointer or last touch was (stage units), how many are down, and the object
  // touched (under the pointer while pressed, else the last hovered; may be null).
  t.ReadOnly("touchX", [](gui::Stage& r) { return r.touchPosition().x; });
  t.ReadOnly("touchY", [](gui::Stage& r) { return r.touchPosition().y; });
  t.ReadOnly("touchCount", &gui::Stage::touchCount);
  t.ReadOnly("touchTarget", &gui::Stage::touchTarget);
  // The object under a screen point, or null.
  t.Method("HitTest", [](gui::Stage& r, float x, float y) { return r.HitTest(x, y); }).Params({"screenX", "screenY"});
  // The object keys go to (null: the stage).
  t.Property("focus", &gui::Stage::focus, [](gui::Stage& r, gui::Object* o) { r.set_focus(o); });
  t.ReadOnly("topWindow", &gui::Stage::topWindow);
  t.ReadOnly("hasModalWindow", &gui::Stage::hasModalWindow);
  t.Method("CloseAllWindows", &gui::Stage::CloseAllWindows);
  // Input as the window hands it over, in screen pixels: a press, a move and a release of the
  // pointer, typed text (to the focused input) and a key (an SDL key code; 13 is Enter). They
  // take the same paths as the window's events, so scripted tours and tests act as a player.
  t.Method("PointerDown", [](gui::Stage& r, float x, float y) { r.OnPointerDown(x, y); }).Params({"screenX", "screenY"});
  t.Method("PointerMove", [](gui::Stage& r, float x, float y) { r.OnPointerMove(x, y); }).Params({"screenX", "screenY"});
  t.Method("PointerUp", [](gui::Stage& r, float x, float y) { r.OnPointerUp(x, y); }).Params({"screenX", "screenY"});
  t.Method("TypeText", [](gui::Stage& r, const std::string& text) { r.OnTextInput(text); }).Params({"text"});
  t.Method("KeyDown", [](gui::Stage& r, int32_t keyCode) { r.OnKeyDown(keyCode); }).Params({"keyCode"});
}

ZARVO_BINDING_NAMED(gui::Image, "gui.Image") {
  t.Base<gui::Object>();
  t.Constructor([] { return gui::New<gui::Image>(); });
  t.Property("color", &gui::Image::color, &gui::Image::set_color);
  t.Property("texture", &gui::Image::texture, &gui::Image::set_texture);
  // host.gui.FillMode; the origin's numbers depend on the method (see the declarations).
  t.Property("fillMode", [](gui::Image& i) { return static_cast<int32_t>(i.fillMode()); },
             [](gui::Image& i, int32_t m) {
               if (m < 0 || m > 5) throw jsb::ScriptException("no fill method " + std::to_string(m));
               i.set_fillMode(static_cast<gui::FillMode>(m));
             });
  t.Property("fillOrigin", &gui::Image::fillOrigin, &gui::Image::set_fillOrigin);
  t.Property("fillClockwise", &gui::Image::fillClockwise, &gui::Image::set_fillClockwise);
  t.Property("fillAmount", &gui::Image::fillAmount, &gui::Image::set_fillAmount);
}

ZARVO_BINDING_NAMED(gui::Graph, "gui.Graph") {
  t.Base<gui::Object>();
  t.Constructor([] { return gui::New<gui::Graph>(); });
  t.Method("DrawRect", [](gui::Graph& g, float w, float h, float lineSize, gui::Color line, gui::Color fill) {
    g.DrawRect(w, h, lineSize, line, fill);
  }).Params({"width", "height", "lineSize", "lineColor", "fillColor"});
  t.Method("DrawRoundRect", [](gui::Graph& g, float w, float h, float lineSize, gui::Color line, gui::Color fill,
                               float tl, float tr, float br, float bl) {
    g.DrawRoundRect(w, h, lineSize, line, fill, {tl, tr, br, bl});
  }).Params({"width", "height", "lineSize", "lineColor", "fillColor", "topLeft", "topRight", "bottomRight", "bottomLeft"});
  t.Method("DrawEllipse", [](gui::Graph& g, float w, float h, float lineSize, gui::Color line, gui::Color fill,
                             float start, float end) { g.DrawEllipse(w, h, lineSize, line, fill, start, end); },
           jsb::Defaults(0.0f, 360.0f))
      .Params({"width", "height", "lineSize", "lineColor", "fillColor", "startDegree", "endDegree"});
  t.Method("DrawRegularPolygon", [](gui::Graph& g, float w, float h, int32_t sides, float lineSize, gui::Color line,
                                    gui::Color fill, float rotation) {
    g.DrawRegularPolygon(w, h, sides, lineSize, line, fill, rotation);
  }, jsb::Defaults(0.0f)).Params({"width", "height", "sides", "lineSize", "lineColor", "fillColor", "rotation"});
  // Points as [x0, y0, x1, y1, ...] in the graph's units.
  t.Method("DrawPolygon", [](gui::Graph& g, float w, float h, std::vector<float> xy, float lineSize, gui::Color line,
                             gui::Color fill) {
    if (xy.size() < 6 || xy.size() % 2) throw jsb::ScriptException("a polygon needs three or more x, y pairs");
    std::vector<gui::Vec2> pts;
    for (size_t i = 0; i + 1 < xy.size(); i += 2) pts.push_back({xy[i], xy[i + 1]});
    g.DrawPolygon(w, h, std::move(pts), lineSize, line, fill);
  }).Params({"width", "height", "points", "lineSize", "lineColor", "fillColor"});
  t.Method("DrawLine", [](gui::Graph& g, float w, float h, std::vector<float> xy, float lineSize, gui::Color line) {
    if (xy.size() < 4 || xy.size() % 2) throw jsb::ScriptException("a line needs two or more x, y pairs");
    std::vector<gui::Vec2> pts;
    for (size_t i = 0; i + 1 < xy.size(); i += 2) pts.push_back({xy[i], xy[i + 1]});
    g.DrawLine(w, h, std::move(pts), lineSize, line);
  }).Params({"width", "height", "points", "lineSize", "lineColor"});
  t.Method("Clear", &gui::Graph::Clear);
}

ZARVO_BINDING_NAMED(gui::Group, "gui.Group") {
  t.Base<gui::Object>();
  t.Constructor([] { return gui::New<gui::Group>(); });
}

ZARVO_BINDING_NAMED(PackageRef, "gui.Package") {
  // AddPackage(path): a package of the built-in assets ("ui/lobby"), or null (logged).
  t.StaticMethod("AddPackage", [](const std::string& path) { return PackageRef::Of(gui::Package::AddPackage(path)); }).Params({"path"});
  t.StaticMethod("GetById", [](const std::string& id) { return PackageRef::Of(gui::Package::GetById(id)); }).Params({"id"});
  t.StaticMethod("GetByName", [](const std::string& name) { return PackageRef::Of(gui::Package::GetByName(name)); }).Params({"name"});
  t.StaticMethod("RemovePackage", [](const std::string& idOrName) { gui::Package::RemovePackage(idOrName); }).Params({"idOrName"});
  // A new object of a package item (by package and item name), or null.
  t.StaticMethod("CreateObject", [](const std::string& pkg, const std::string& item) {
    return gui::Package::CreateObject(pkg, item);
  }).Params({"pkgName", "resName"});
  t.StaticMethod("CreateObjectFromURL", [](const std::string& url) { return gui::Package::CreateObjectFromURL(url); }).Params({"url"});
  t.StaticMethod("ItemUrl", [](const std::string& pkg, const std::string& item) {
    return gui::Package::ItemUrl(pkg, item);
  }).Params({"pkgName", "resName"});
  t.StaticMethod("NormalizeURL", [](const std::string& url) { return gui::Package::NormalizeURL(url); }).Params({"url"});
  t.StaticProperty("branch", [] { return gui::Package::branch(); },
                   [](std::string name) { gui::Package::set_branch(name); });
  t.StaticReadOnly("packages", [] {
    std::vector<std::shared_ptr<PackageRef>> out;
    for (auto* p : gui::Package::packages()) out.push_back(PackageRef::Of(p));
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
  // Its items (atlases too), in package order; one by id or by name, or null.
  t.ReadOnly("items", [](PackageRef& r) { return r.Get()->items(); });
  t.Method("GetItem", [](PackageRef& r, const std::string& id) { return r.Get()->GetItem(id); }).Params({"itemId"});
  t.Method("GetItemByName", [](PackageRef& r, const std::string& name) { return r.Get()->GetItemByName(name); })
      .Params({"itemName"});
  t.ReadOnly("dependencies", [](PackageRef& r) {
    std::vector<std::shared_ptr<gui::PackageDependency>> out;
    for (auto& d : r.Get()->dependencies()) out.push_back(std::make_shared<gui::PackageDependency>(d));
    return out;
  });
  t.ReadOnly("branchNames", [](PackageRef& r) { return r.Get()->branchNames(); });
  // CreateObjectAsync(url, done) or (pkgName, resName, done): `done` gets the object of an
  // exported item on a later frame, or null.
  t.StaticMethod("CreateObjectAsync", [](const std::string& url, std::function<void(std::shared_ptr<gui::Object>)> done) {
    gui::Package::CreateObjectAsync(url, CatchingScriptErrors(std::move(done)));
  }).Params({"url", "done"}).Args({"object"});
  t.StaticMethod("CreateObjectAsync", [](const std::string& pkg, const std::string& item,
                                         std::function<void(std::shared_ptr<gui::Object>)> done) {
    gui::Package::CreateObjectAsync(pkg, item, CatchingScriptErrors(std::move(done)));
  }).Params({"pkgName", "resName", "done"}).Args({"object"});
  // Why the last AddPackage gave null (a missing dependency is named), or "".
  t.StaticReadOnly("lastError", [] { return gui::Package::lastError(); });
  t.Method("UnloadAssets", [](PackageRef& r) { r.Get()->UnloadAssets(); });
  t.Method("ReloadAssets", [](PackageRef& r) { return r.Get()->ReloadAssets(); });
}

}  // namespace Zarvo
