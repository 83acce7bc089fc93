// The toolkit's state and motion model as scripts see it (`host.gui.…`): easing, tweens,
// controllers, gears, relations' and transitions' enumerations, the timer service, movie
// clips' animation state.
//
// Enumerations are objects of named numbers at run time (host.gui.Easing.QuadOut === 5) and
// classes of static read-only numbers in the declarations; members take and give the numbers.
// Tweens are shared: a script may keep one after it ended. Controllers and gears live as long
// as their component or object, which a held one keeps alive.
#include <memory>
#include <string>
#include <vector>

#include "binding/binding.h"
#include "binding/toolkit_support.h"
#include "binding/ui_color.h"
#include "platform/toolkit/controller.h"
#include "platform/toolkit/ease.h"
#include "platform/toolkit/component.h"
#include "platform/toolkit/gear.h"
#include "platform/toolkit/stage.h"
#include "platform/toolkit/timers.h"
#include "platform/toolkit/transition.h"
#include "platform/toolkit/tween.h"

namespace Zarvo {

// A script function for the timer service: the same function is one timer, so Remove finds it.
struct ScriptTimerCallback {
  // The script call already wrapped with its error logging, ready to hand to the timer service.
  std::function<void()> callback;
  // The script function's identity hash, set by the conversion below.
  uintptr_t identity = 0;
  // Pairs the tag's address with the identity. The address is unique to this type, so a script
  // timer's key differs from keys built on other tags even when the numbers agree.
  gui::ListenerKey key() const {
    // Static, so the address is the same on each call; a local variable's address would make Add
    // and Remove build different keys.
    static const int tag = 0;
    return gui::ListenerKey::Of(&tag, identity);
  }
};

}  // namespace Zarvo

namespace jsb {
// Each conversion wraps the function anew, so two conversions of one function share no callback
// object. Only the identity ties them together, which is why Add, Remove and Exists go through
// key().
template <>
struct Conv<Zarvo::ScriptTimerCallback> {
  // Null and undefined are refused here, unlike for resource handlers, because a timer without a
  // function has nothing to call or look up.
  static bool Accepts(Env*, v8::Local<v8::Value> v) { return v->IsFunction(); }
  static Zarvo::ScriptTimerCallback From(Env* env, v8::Local<v8::Value> v) {
    if (!v->IsFunction()) throw ScriptException("a callback function was expected");
    auto fn = v.As<v8::Function>();
    // The holder is shared, so copies of the callback made by the timer service refer to one held
    // function.
    ScriptCall<void> call{std::make_shared<ScriptFunctionHolder>(env, fn)};
    Zarvo::ScriptTimerCallback c;
    // V8 returns the same hash for a function object throughout its life, so a later Remove with
    // that object rebuilds the same key.
    c.identity = static_cast<uintptr_t>(fn->GetIdentityHash());
    // Captures `call` by value, since the callback outlives this conversion.
    c.callback = [call] {
      // A timer fires from the frame clock, with no script caller to receive an error. It is
      // logged with its script stack and goes no further, so one failing callback does not unwind
      // through the timer service.
      try {
        call();
      } catch (const ScriptError& e) {
        eng::Log::Write(eng::LogType::Exception, std::string("script timer: ") + e.what(), e.stack);
      }
    };
    return c;
  }
  // Callbacks travel only from script to host; in the other direction they read as null.
  static v8::Local<v8::Value> To(Env* env, const Zarvo::ScriptTimerCallback&) { return v8::Null(env->isolate()); }
  static std::string Dts() { return "(() => void)"; }
};
}  // namespace jsb

namespace Zarvo {
namespace {

// Empty tag types that are never instantiated. A binding is attached to a C++ type, so each group
// of names, and the timer service, needs a type of its own.
struct EaseTypeNames {};
struct TweenPropertyNames {};
struct GearKindNames {};
struct GearConditionNames {};
struct RelationKindNames {};
struct TransitionActionNames {};
struct ControllerActionKindNames {};
struct TimersApi {};

std::shared_ptr<gui::Object> SharedObject(gui::Object& o) {
  auto sp = o.weak_from_this().lock();
  if (!sp) throw jsb::ScriptException("the UI object is not shared (made outside gui::New)");
  return sp;
}

// Packs a script's list into the tween's fixed vector: [10, 20] fills components 0 and 1, and the
// others keep the vector's initial values.
gui::TweenVector ValueOf(const std::vector<float>& v, const char* what) {
  // `what` names the offending argument, so a script sees for instance "end: one to four numbers".
  // The upper limit also keeps the loop within the four components.
  if (v.empty() || v.size() > 4) throw jsb::ScriptException(std::string(what) + ": one to four numbers");
  gui::TweenVector out;
  for (size_t i = 0; i < v.size(); ++i) out[static_cast<int>(i)] = v[i];
  return out;
}

// The reverse of ValueOf. `size` is the tween's own component count, so a tween made from two
// numbers reads back as two and not as a padded four.
std::vector<float> Numbers(const gui::TweenVector& v, int size) {
  std::vector<float> out;
  for (int i = 0; i < size; ++i) out.push_back(v[i]);
  return out;
}

// Checks a script's number before the cast, since casting accepts any integer. Color serves as the
// upper bound, so it must stay the last enumerator: one added after it would be refused here.
gui::TweenProperty Property(int32_t p) {
  if (p < 0 || p > static_cast<int>(gui::TweenProperty::Color))
    throw jsb::ScriptException("no tween property " + std::to_string(p));
  return static_cast<gui::TweenProperty>(p);
}

// The same check for easing, with a count as an exclusive bound: 5 gives QuadOut, while -1 or the
// count itself throws.
gui::Easing Ease(int32_t e) {
  if (e < 0 || e >= gui::kEaseTypeCount) throw jsb::ScriptException("no ease type " + std::to_string(e));
  return static_cast<gui::Easing>(e);
}

gui::GearKind GearFromNumber(int32_t g) {
  if (g < 0 || g >= gui::kGearTypeCount) throw jsb::ScriptException("no gear type " + std::to_string(g));
  return static_cast<gui::GearKind>(g);
}

// Shares ownership with whoever already holds the tween, so a script gets that same tween back and
// not a copy.
std::shared_ptr<gui::Tween> Self(gui::Tween& t) { return t.shared_from_this(); }

// A plain pointer may be null, for instance for a gear without a controller; scripts then read
// null.
std::shared_ptr<gui::Controller> SharedOf(gui::Controller* c) {
  if (!c) return nullptr;
  return c->shared_from_this();
}

}  // namespace

// Uses the `t` of the binding it is written in. One token gives both the script name and the
// enumerator, so the two cannot drift apart: QuadOut becomes the static "QuadOut" returning 5. The
// cast makes it a plain number, the form that the members below take and return.
#define ZARVO_ENUM_NAME(Holder, Enum, Name) \
  t.StaticReadOnly(#Name, [] { return static_cast<int32_t>(Enum::Name); })

// The numbers that SetEase, Ease.Evaluate and a gear's `ease` take, and that a tween's `ease`
// returns.
ZARVO_BINDING_NAMED(EaseTypeNames, "gui.Easing") {
  using E = gui::Easing;
  ZARVO_ENUM_NAME(t, E, Linear);
  ZARVO_ENUM_NAME(t, E, SineIn); ZARVO_ENUM_NAME(t, E, SineOut); ZARVO_ENUM_NAME(t, E, SineInOut);
  ZARVO_ENUM_NAME(t, E, QuadIn); ZARVO_ENUM_NAME(t, E, QuadOut); ZARVO_ENUM_NAME(t, E, QuadInOut);
  ZARVO_ENUM_NAME(t, E, CubicIn); ZARVO_ENUM_NAME(t, E, CubicOut); ZARVO_ENUM_NAME(t, E, CubicInOut);
  ZARVO_ENUM_NAME(t, E, QuartIn); ZARVO_ENUM_NAME(t, E, QuartOut); ZARVO_ENUM_NAME(t, E, QuartInOut);
  ZARVO_ENUM_NAME(t, E, QuintIn); ZARVO_ENUM_NAME(t, E, QuintOut); ZARVO_ENUM_NAME(t, E, QuintInOut);
  ZARVO_ENUM_NAME(t, E, ExpoIn); ZARVO_ENUM_NAME(t, E, ExpoOut); ZARVO_ENUM_NAME(t, E, ExpoInOut);
  ZARVO_ENUM_NAME(t, E, CircIn); ZARVO_ENUM_NAME(t, E, CircOut); ZARVO_ENUM_NAME(t, E, CircInOut);
  ZARVO_ENUM_NAME(t, E, ElasticIn); ZARVO_ENUM_NAME(t, E, ElasticOut); ZARVO_ENUM_NAME(t, E, ElasticInOut);
  ZARVO_ENUM_NAME(t, E, BackIn); ZARVO_ENUM_NAME(t, E, BackOut); ZARVO_ENUM_NAME(t, E, BackInOut);
  ZARVO_ENUM_NAME(t, E, BounceIn); ZARVO_ENUM_NAME(t, E, BounceOut); ZARVO_ENUM_NAME(t, E, BounceInOut);
  ZARVO_ENUM_NAME(t, E, Custom);
}

// The numbers for the `property` arguments of gui.Tween. Color is last in this list and is also
// the bound that Property() checks against.
ZARVO_BINDING_NAMED(TweenPropertyNames, "gui.TweenProperty") {
  using E = gui::TweenProperty;
  ZARVO_ENUM_NAME(t, E, None); ZARVO_ENUM_NAME(t, E, X); ZARVO_ENUM_NAME(t, E, Y); ZARVO_ENUM_NAME(t, E, Position);
  ZARVO_ENUM_NAME(t, E, Width); ZARVO_ENUM_NAME(t, E, Height); ZARVO_ENUM_NAME(t, E, Size);
  ZARVO_ENUM_NAME(t, E, ScaleX); ZARVO_ENUM_NAME(t, E, ScaleY); ZARVO_ENUM_NAME(t, E, Scale);
  ZARVO_ENUM_NAME(t, E, Rotation); ZARVO_ENUM_NAME(t, E, Alpha); ZARVO_ENUM_NAME(t, E, Pivot);
  ZARVO_ENUM_NAME(t, E, Skew); ZARVO_ENUM_NAME(t, E, Color);
}

// What a gear's read-only `type` returns.
ZARVO_BINDING_NAMED(GearKindNames, "gui.GearKind") {
  using E = gui::GearKind;
  ZARVO_ENUM_NAME(t, E, Display); ZARVO_ENUM_NAME(t, E, XY); ZARVO_ENUM_NAME(t, E, Size);
  ZARVO_ENUM_NAME(t, E, Look); ZARVO_ENUM_NAME(t, E, Color); ZARVO_ENUM_NAME(t, E, Text);
  ZARVO_ENUM_NAME(t, E, Icon); ZARVO_ENUM_NAME(t, E, Animation); ZARVO_ENUM_NAME(t, E, FontSize);
  ZARVO_ENUM_NAME(t, E, Display2);
}

ZARVO_BINDING_NAMED(GearConditionNames, "gui.GearCondition") {
  using E = gui::GearCondition;
  ZARVO_ENUM_NAME(t, E, And);
  ZARVO_ENUM_NAME(t, E, Or);
}

// Center belongs to the horizontal axis, with Left and Right; Middle belongs to the vertical one,
// with Top and Bottom. CenterToCenter and MiddleToMiddle are therefore two different relations.
ZARVO_BINDING_NAMED(RelationKindNames, "gui.RelationKind") {
  using E = gui::RelationKind;
  ZARVO_ENUM_NAME(t, E, Width); ZARVO_ENUM_NAME(t, E, Height); ZARVO_ENUM_NAME(t, E, Size);
  ZARVO_ENUM_NAME(t, E, CenterToCenter); ZARVO_ENUM_NAME(t, E, MiddleToMiddle);
  ZARVO_ENUM_NAME(t, E, LeftToLeft); ZARVO_ENUM_NAME(t, E, LeftToCenter); ZARVO_ENUM_NAME(t, E, LeftToRight);
  ZARVO_ENUM_NAME(t, E, CenterToLeft); ZARVO_ENUM_NAME(t, E, CenterToRight);
  ZARVO_ENUM_NAME(t, E, RightToLeft); ZARVO_ENUM_NAME(t, E, RightToCenter); ZARVO_ENUM_NAME(t, E, RightToRight);
  ZARVO_ENUM_NAME(t, E, TopToTop); ZARVO_ENUM_NAME(t, E, TopToMiddle); ZARVO_ENUM_NAME(t, E, TopToBottom);
  ZARVO_ENUM_NAME(t, E, MiddleToTop); ZARVO_ENUM_NAME(t, E, MiddleToBottom);
  ZARVO_ENUM_NAME(t, E, BottomToTop); ZARVO_ENUM_NAME(t, E, BottomToMiddle); ZARVO_ENUM_NAME(t, E, BottomToBottom);
}

ZARVO_BINDING_NAMED(TransitionActionNames, "gui.TransitionAction") {
  using E = gui::TransitionAction;
  ZARVO_ENUM_NAME(t, E, XY); ZARVO_ENUM_NAME(t, E, Size); ZARVO_ENUM_NAME(t, E, Scale);
  ZARVO_ENUM_NAME(t, E, Pivot); ZARVO_ENUM_NAME(t, E, Alpha); ZARVO_ENUM_NAME(t, E, Rotation);
  ZARVO_ENUM_NAME(t, E, Color); ZARVO_ENUM_NAME(t, E, Skew); ZARVO_ENUM_NAME(t, E, Visible);
  ZARVO_ENUM_NAME(t, E, Grayed); ZARVO_ENUM_NAME(t, E, Text); ZARVO_ENUM_NAME(t, E, Icon);
  ZARVO_ENUM_NAME(t, E, Animation); ZARVO_ENUM_NAME(t, E, Sound); ZARVO_ENUM_NAME(t, E, Transition);
  ZARVO_ENUM_NAME(t, E, ControllerPage); ZARVO_ENUM_NAME(t, E, Shake);
}

// One name for each kind of action a script can add to a controller: AddTransitionAction makes a
// PlayTransition, AddPageAction a ChangePage.
ZARVO_BINDING_NAMED(ControllerActionKindNames, "gui.ControllerActionKind") {
  using E = gui::ControllerAction::Kind;
  ZARVO_ENUM_NAME(t, E, PlayTransition);
  ZARVO_ENUM_NAME(t, E, ChangePage);
}

#undef ZARVO_ENUM_NAME

// Pure functions without a tween, for scripts that animate by hand. Not to be confused with
// gui.Easing, which holds only the numbers passed here as `type`.
ZARVO_BINDING_NAMED(gui::Ease, "gui.Ease") {
  // The eased progress of t (0..1) for an Easing.
  t.StaticMethod("Evaluate", [](int32_t type, float time) { return gui::Ease::Evaluate(Ease(type), time); })
      .Params({"type", "time"});
  // The y of a cubic curve from (0, 0) to (1, 1) at time x.
  t.StaticMethod("Curve", [](float x1, float y1, float x2, float y2, float x) {
    // The four numbers are the curve's two inner control points, (x1, y1) and (x2, y2), in the
    // order SetEaseCurve also takes them.
    return gui::Ease::Curve({x1, y1, x2, y2}, x);
  }).Params({"x1", "y1", "x2", "y2", "x"});
}

// No constructor is bound: scripts obtain tweens from the static methods, then adjust them with
// the chaining setters, follow them through callbacks and read-only properties, and stop them with
// Kill.
ZARVO_BINDING_NAMED(gui::Tween, "gui.Tween") {
  // Values are lists of one to four numbers (a number, a vector, a colour's r, g, b, a).
  t.StaticMethod("To", [](std::vector<float> start, std::vector<float> end, float duration) {
    // Only start's length is passed on as the component count, so the two must agree: [0, 0] to
    // [100] is refused. Two empty lists get past this test and are refused by ValueOf.
    if (start.size() != end.size()) throw jsb::ScriptException("To: start and end differ in length");
    return gui::Tween::To(ValueOf(start, "start"), ValueOf(end, "end"), static_cast<int>(start.size()), duration);
  }).Params({"start", "end", "duration"});
  // Takes colours as objects, where To would need them spelled out as four numbers.
  t.StaticMethod("ToColor", [](gui::Color start, gui::Color end, float duration) {
    return gui::Tween::To(start, end, duration);
  }).Params({"start", "end", "duration"});
  // A property (TweenProperty) of an object from its current value, keyed by the object.
  t.StaticMethod("ToProperty", [](gui::Object& o, int32_t property, std::vector<float> end, float duration) {
    // No component count is passed, unlike in To. The property number is checked first of all, so
    // a wrong one throws and no tween is created.
    return gui::Tween::ToProperty(&o, Property(property), ValueOf(end, "end"), duration);
  }).Params({"target", "property", "end", "duration"});
  t.StaticMethod("FromToProperty", [](gui::Object& o, int32_t property, std::vector<float> start,
                                      std::vector<float> end, float duration) {
    // Start and end are not compared in length here; each only has to hold one to four numbers.
    return gui::Tween::FromToProperty(&o, Property(property), ValueOf(start, "start"), ValueOf(end, "end"), duration);
  }).Params({"target", "property", "start", "end", "duration"});
  // Takes no function: the script attaches its action to the returned tween, as in
  // DelayedCall(2).OnComplete(f).
  t.StaticMethod("DelayedCall", [](float delay) { return gui::Tween::DelayedCall(delay); }).Params({"delay"});
  // Kill(target [, complete [, property]]): the tweens keyed by the object (and property).
  t.StaticMethod("Kill", [](gui::Object* target, bool complete, int32_t property) {
    // With only a target given, complete is false and property is 0. The default goes through the
    // same range check as a script's own number.
    gui::Tween::Kill(target, complete, Property(property));
  }, jsb::Defaults(false, int32_t{0})).Params({"target", "complete", "property"});
  t.StaticMethod("IsTweening", [](gui::Object* target, int32_t property) {
    return gui::Tween::IsTweening(target, Property(property));
  }, jsb::Defaults(int32_t{0})).Params({"target", "property"});
  t.StaticMethod("GetTween", [](gui::Object* target, int32_t property) {
    return gui::Tween::GetTween(target, Property(property));
  }, jsb::Defaults(int32_t{0})).Params({"target", "property"});
  t.StaticReadOnly("runningCount", [] { return static_cast<int32_t>(gui::Tween::runningCount()); });

  // Settings give the tween back, so they chain.
  t.Method("SetDelay", [](gui::Tween& w, float s) { w.SetDelay(s); return Self(w); }).Params({"seconds"});
  t.Method("SetDuration", [](gui::Tween& w, float s) { w.SetDuration(s); return Self(w); }).Params({"seconds"});
  // Each setter returns Self(w), so calls can be strung together: Tween.To([0], [1],
  // 2).SetRepeat(3, true).SetEase(5).
  t.Method("SetRepeat", [](gui::Tween& w, int32_t times, bool yoyo) { w.SetRepeat(times, yoyo); return Self(w); },
           jsb::Defaults(false)).Params({"times", "yoyo"});
  t.Method("SetTimeScale", [](gui::Tween& w, float s) { w.SetTimeScale(s); return Self(w); }).Params({"scale"});
  // Ease() runs before the tween is touched, so an unknown number throws and leaves the easing as
  // it was.
  t.Method("SetEase", [](gui::Tween& w, int32_t e) { w.SetEase(Ease(e)); return Self(w); }).Params({"ease"});
  t.Method("SetEaseCurve", [](gui::Tween& w, float x1, float y1, float x2, float y2) {
    w.SetEaseCurve({x1, y1, x2, y2});
    return Self(w);
  }).Params({"x1", "y1", "x2", "y2"});
  t.Method("SetSnapping", [](gui::Tween& w, bool v) { w.SetSnapping(v); return Self(w); }).Params({"snap"});
  t.Method("SetPaused", [](gui::Tween& w, bool v) { w.SetPaused(v); return Self(w); }).Params({"paused"});
  // Leaving out `property` passes 0, the same default as in the static Kill, IsTweening and
  // GetTween.
  t.Method("SetTarget", [](gui::Tween& w, gui::Object* o, int32_t property) {
    w.SetTarget(o, Property(property));
    return Self(w);
  }, jsb::Defaults(int32_t{0})).Params({"target", "property"});
  // The toolkit passes the tween to its callbacks, but this wrapper drops it; a script that needs
  // the tween must keep it in its closure. An empty callback is allowed and does nothing when the
  // tween starts.
  t.Method("OnStart", [](gui::Tween& w, std::function<void()> cb) {
    w.OnStart([cb](gui::Tween&) { if (cb) cb(); });
    return Self(w);
  }).Params({"callback"});
  // Wrapped like OnStart: no argument reaches the script, which reads the progress from the
  // tween's `value`.
  t.Method("OnUpdate", [](gui::Tween& w, std::function<void()> cb) {
    w.OnUpdate([cb](gui::Tween&) { if (cb) cb(); });
    return Self(w);
  }).Params({"callback"});
  t.Method("OnComplete", [](gui::Tween& w, std::function<void()> cb) {
    w.OnComplete([cb](gui::Tween&) { if (cb) cb(); });
    return Self(w);
  }).Params({"callback"});
  // Ends this one tween, whereas the static Kill finds tweens by their target.
  t.Method("Kill", [](gui::Tween& w, bool complete) { w.Kill(complete); }, jsb::Defaults(false)).Params({"complete"});
  t.Method("Seek", &gui::Tween::Seek).Params({"time"});
  // These four build a new array on each read, so writing into the result does not change the
  // tween. A script that uses several components should read the array once and keep it.
  t.ReadOnly("value", [](gui::Tween& w) { return Numbers(w.value(), w.valueSize()); });
  t.ReadOnly("startValue", [](gui::Tween& w) { return Numbers(w.startValue(), w.valueSize()); });
  t.ReadOnly("endValue", [](gui::Tween& w) { return Numbers(w.endValue(), w.valueSize()); });
  t.ReadOnly("deltaValue", [](gui::Tween& w) { return Numbers(w.deltaValue(), w.valueSize()); });
  t.ReadOnly("delay", &gui::Tween::delay);
  t.ReadOnly("duration", &gui::Tween::duration);
  t.ReadOnly("repeat", &gui::Tween::repeat);
  t.ReadOnly("yoyo", &gui::Tween::yoyo);
  t.ReadOnly("timeScale", &gui::Tween::timeScale);
  // Returned as a number, to be compared with the names in gui.Easing; `property` likewise matches
  // gui.TweenProperty.
  t.ReadOnly("ease", [](gui::Tween& w) { return static_cast<int32_t>(w.ease()); });
  t.ReadOnly("property", [](gui::Tween& w) { return static_cast<int32_t>(w.property()); });
  t.ReadOnly("paused", &gui::Tween::paused);
  t.ReadOnly("elapsed", &gui::Tween::elapsed);
  t.ReadOnly("normalizedTime", &gui::Tween::normalizedTime);
  t.ReadOnly("started", &gui::Tween::started);
  t.ReadOnly("completed", &gui::Tween::completed);
  t.ReadOnly("running", &gui::Tween::running);
}

// A controller holds a list of pages, the current selection and a list of actions. No constructor
// is bound here, so scripts work with controllers handed to them by other objects.
ZARVO_BINDING_NAMED(gui::Controller, "gui.Controller") {
  // Brings in the dispatcher's members, through which scripts listen for Changing and "onChanged".
  t.Base<gui::EventDispatcher>();
  // The event before a change (PreventDefault cancels it); "onChanged" comes after.
  t.StaticReadOnly("Changing", [] { return std::string(gui::Controller::Changing); });
  t.Property("name", [](gui::Controller& c) { return c.name(); },
             [](gui::Controller& c, std::string n) { c.set_name(std::move(n)); });
  t.ReadOnly("parent", &gui::Controller::parent);
  t.ReadOnly("pageCount", [](gui::Controller& c) { return static_cast<int32_t>(c.pageCount()); });
  // pageIds and pageNames walk the same list in the same order, so index i describes one page in
  // both. Each read builds a new array.
  t.ReadOnly("pageIds", [](gui::Controller& c) {
    std::vector<std::string> ids;
    for (auto& p : c.pages()) ids.push_back(p.id);
    return ids;
  });
  t.ReadOnly("pageNames", [](gui::Controller& c) {
    std::vector<std::string> names;
    for (auto& p : c.pages()) names.push_back(p.name);
    return names;
  });
  // Both arguments may be left out and then arrive as empty strings.
  t.Method("AddPage", [](gui::Controller& c, const std::string& name, const std::string& id) { c.AddPage(name, id); },
           jsb::Defaults(std::string(), std::string())).Params({"name", "id"});
  t.Method("RemovePage", &gui::Controller::RemovePage).Params({"name"});
  // A negative index is ignored. Without the test the cast would wrap it, turning -1 into the
  // largest size_t.
  t.Method("RemovePageAt", [](gui::Controller& c, int32_t i) { if (i >= 0) c.RemovePageAt(static_cast<size_t>(i)); })
      .Params({"index"});
  t.Method("ClearPages", &gui::Controller::ClearPages);
  t.Method("HasPage", &gui::Controller::HasPage).Params({"name"});
  // A negative index gives an empty string, guarding against the same wrap as in RemovePageAt.
  t.Method("GetPageId", [](gui::Controller& c, int32_t i) { return i < 0 ? std::string() : c.GetPageId(static_cast<size_t>(i)); })
      .Params({"index"});
  t.Method("GetPageIdByName", &gui::Controller::GetPageIdByName).Params({"name"});
  t.Method("GetPageNameById", &gui::Controller::GetPageNameById).Params({"id"});
  t.Method("GetPageIndexById", &gui::Controller::GetPageIndexById).Params({"id"});
  t.Property("selectedIndex", &gui::Controller::selectedIndex, &gui::Controller::set_selectedIndex);
  t.Property("selectedPage", &gui::Controller::selectedPage, &gui::Controller::set_selectedPage);
  t.Property("selectedPageId", &gui::Controller::selectedPageId, &gui::Controller::set_selectedPageId);
  t.Method("SetSelectedIndexSilently", &gui::Controller::SetSelectedIndexSilently).Params({"index"});
  t.ReadOnly("previousIndex", &gui::Controller::previousIndex);
  t.ReadOnly("previousPage", &gui::Controller::previousPage);
  t.ReadOnly("changing", &gui::Controller::changing);
  t.Field("autoRadioGroup", &gui::Controller::autoRadioGroup);
  // Scripts see only how many actions there are: they can append to the list or clear it, but not
  // read or remove a single one.
  t.ReadOnly("actionCount", [](gui::Controller& c) { return static_cast<int32_t>(c.actions.size()); });
  // Actions on entering `toPages` from `fromPages` (page ids; empty lists: any page).
  t.Method("AddTransitionAction", [](gui::Controller& c, std::vector<std::string> toPages,
                                     std::vector<std::string> fromPages, const std::string& transition,
                                     int32_t times, float delay, bool stopOnExit) {
    // Fills only the members a PlayTransition uses; objectName, controllerName and targetPage stay
    // at their defaults. The optional arguments mean one play, no delay and no stop on exit.
    gui::ControllerAction a;
    a.kind = gui::ControllerAction::Kind::PlayTransition;
    a.toPages = std::move(toPages);
    a.fromPages = std::move(fromPages);
    a.transitionName = transition;
    a.playTimes = times;
    a.delay = delay;
    a.stopOnExit = stopOnExit;
    // Appended without a search for an equal one, so adding the same action twice leaves two in
    // the list.
    c.actions.push_back(std::move(a));
  }, jsb::Defaults(int32_t{1}, 0.0f, false))
      .Params({"toPages", "fromPages", "transitionName", "playTimes", "delay", "stopOnExit"});
  t.Method("AddPageAction", [](gui::Controller& c, std::vector<std::string> toPages,
                               std::vector<std::string> fromPages, const std::string& objectName,
                               const std::string& controllerName, const std::string& page) {
    // The counterpart for ChangePage: the target is described by names, which are stored as given
    // and not looked up here. All five arguments are required, so a rule for any page passes empty
    // lists.
    gui::ControllerAction a;
    a.kind = gui::ControllerAction::Kind::ChangePage;
    a.toPages = std::move(toPages);
    a.fromPages = std::move(fromPages);
    a.objectName = objectName;
    a.controllerName = controllerName;
    a.targetPage = page;
    c.actions.push_back(std::move(a));
  }).Params({"toPages", "fromPages", "objectName", "controllerName", "targetPage"});
  // Empties the whole list, including actions that the script did not add itself.
  t.Method("ClearActions", [](gui::Controller& c) { c.actions.clear(); });
}

// A gear of an object (Object.GetGear): it keeps its object alive while a script holds it.
ZARVO_BINDING_NAMED(gui::Gear, "gui.Gear") {
  t.ReadOnly("type", [](gui::Gear& g) { return static_cast<int32_t>(g.type()); });
  t.ReadOnly("owner", &gui::Gear::owner);
  // Reading gives a shared handle, or null when the gear has no controller. Writing passes on a
  // plain pointer, so the assignment itself hands over no ownership.
  t.Property("controller", [](gui::Gear& g) { return SharedOf(g.controller()); },
             [](gui::Gear& g, gui::Controller* c) { g.set_controller(c); });
  t.Field("pages", &gui::Gear::pages);
  // On writing, 1 means Or and every other number means And, without an error; `ease` below throws
  // on an unknown number instead.
  t.Property("condition", [](gui::Gear& g) { return static_cast<int32_t>(g.condition); },
             [](gui::Gear& g, int32_t v) { g.condition = v == 1 ? gui::GearCondition::Or : gui::GearCondition::And; });
  t.Field("tween", &gui::Gear::tween);
  t.Field("duration", &gui::Gear::duration);
  t.Field("delay", &gui::Gear::delay);
  // Checked by Ease(), so a wrong number throws and the gear keeps its former easing.
  t.Property("ease", [](gui::Gear& g) { return static_cast<int32_t>(g.ease); },
             [](gui::Gear& g, int32_t e) { g.ease = Ease(e); });
  // A page's value: up to four numbers (by kind, see the docs), two switches and a text.
  t.Method("SetPageValue", [](gui::Gear& g, const std::string& page, std::vector<float> numbers,
                              const std::string& text, bool flag1, bool flag2) {
    // Starts from a new GearValue and not from the page's present one, so whatever the script
    // leaves out is sent as a default. To change one number, pass the others again.
    gui::GearValue v;
    // Lets the loop reach the four named members by index: [10, 20] sets a to 10 and b to 20 and
    // leaves c and d at their defaults. A fifth number is ignored.
    float* f[4] = {&v.a, &v.b, &v.c, &v.d};
    for (size_t i = 0; i < numbers.size() && i < 4; ++i) *f[i] = numbers[i];
    v.text = text;
    v.flag1 = flag1;
    v.flag2 = flag2;
    g.SetPageValue(page, v);
  }, jsb::Defaults(std::string(), false, false)).Params({"pageId", "numbers", "text", "flag1", "flag2"});
  t.Method("GetPageValue", [](gui::Gear& g, const std::string& page) {
    // The result has four numbers however many were set, so a script must know from the gear's
    // type which ones count. The text is read through GetPageText; the two flags are not returned.
    const auto& v = g.ValueFor(page);
    return std::vector<float>{v.a, v.b, v.c, v.d};
  }).Params({"pageId"});
  t.Method("GetPageText", [](gui::Gear& g, const std::string& page) { return g.ValueFor(page).text; }).Params({"pageId"});
  t.Method("RemovePageValue", &gui::Gear::RemovePageValue).Params({"pageId"});
  t.ReadOnly("locked", &gui::Gear::locked);
  t.ReadOnly("tweening", &gui::Gear::tweening);
  // Called without an argument, it asks for an animated change; pass false to ask for a direct
  // one.
  t.Method("Apply", [](gui::Gear& g, bool animate) { g.Apply(animate); }, jsb::Defaults(true)).Params({"animate"});
}

// The toolkit's timer service on the frame clock: the same function is one timer.
ZARVO_BINDING_NAMED(TimersApi, "gui.Timers") {
  // Add(interval, repeat, callback): every `interval` seconds, `repeat` times (0: until removed).
  t.StaticMethod("Add", [](float interval, int32_t repeat, ScriptTimerCallback cb) {
    // Add(0.5, 3, f) asks for three calls, half a second apart. The key is passed next to the
    // callback because two std::function objects cannot be compared.
    gui::Timers::Add(interval, repeat, cb.callback, cb.key());
  }).Params({"interval", "repeat", "callback"});
  // Only the key is used; the callback made by the conversion is thrown away. The script must pass
  // the very function object it added: an equal-looking arrow function written again is a
  // different object.
  t.StaticMethod("Remove", [](ScriptTimerCallback cb) { gui::Timers::Remove(cb.key()); }).Params({"callback"});
  // Finds the timer by the same key as Remove, so it also needs the original function object.
  t.StaticMethod("Exists", [](ScriptTimerCallback cb) { return gui::Timers::Exists(cb.key()); }).Params({"callback"});
  // Once, at the start of a following frame.
  t.StaticMethod("CallLater", [](ScriptTimerCallback cb) { gui::Timers::CallLater(cb.callback, cb.key()); })
      .Params({"callback"});
  t.StaticReadOnly("timerCount", [] { return static_cast<int32_t>(gui::Timers::timerCount()); });
}

}  // namespace Zarvo
