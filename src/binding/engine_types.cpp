// The engine types the game's scripts use directly: time, application facts, the debug log,
// and the component base of the host's scene singletons.
#include "binding/binding.h"
#include "binding/engine_values.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"

namespace Zarvo {
namespace {
// Carries no data: it only gives the log binding a C++ type of its own, since a binding is
// registered under a typeid and written against a jsb::Class of that type.
struct Debug {};  // the engine log as scripts see it
}  // namespace

// Every getter asks eng::Time when it is called; no time is stored here.
ZARVO_BINDING_NAMED(eng::Time, "eng.Time") {
  t.StaticReadOnly("time", [] { return eng::Time::time(); });
  t.StaticReadOnly("frameDelta", [] { return eng::Time::frameDelta(); });
  t.StaticReadOnly("frameCount", [] { return eng::Time::frameCount(); });
  t.StaticReadOnly("realSeconds", [] { return eng::Time::realSeconds(); });
}

ZARVO_BINDING_NAMED(eng::Application, "eng.Application") {
  t.StaticReadOnly("builtinFolder", [] { return eng::Application::builtinFolder(); });
  t.StaticReadOnly("dataFolder", [] { return eng::Application::dataFolder(); });
  t.StaticReadOnly("version", [] { return eng::Application::version(); });
  t.StaticReadOnly("batteryLevel", [] { return eng::Application::batteryLevel(); });
  t.StaticReadOnly("reachability", [] { return eng::Application::reachability(); });
  // This one comes from eng::Engine, while its neighbours read eng::Application.
  t.StaticReadOnly("targetFrameRate", [] { return eng::Engine::targetFrameRate(); });
}

// The three levels forward to Info, Warning and Error of the same engine log.
ZARVO_BINDING_NAMED(Debug, "eng.DebugLog") {
  t.StaticMethod("Log", [](const std::string& text) { eng::Log::Info(text); });
  t.StaticMethod("LogWarning", [](const std::string& text) { eng::Log::Warning(text); });
  t.StaticMethod("LogError", [](const std::string& text) { eng::Log::Error(text); });
}

// ZARVO_MONO_SINGLETON_BASE names this type as its base, so scene singletons such as App and Timer
// build on it.
ZARVO_BINDING_NAMED(eng::Component, "eng.Component") {
  t.Property("enabled", &eng::Component::enabled, &eng::Component::set_enabled);
  t.ReadOnly("sceneObject", &eng::Component::sceneObject).NotNull();
  // Goes through the owning scene object, so it needs sceneObject() to be non-null, as the
  // property above declares.
  t.ReadOnly("transform", [](eng::Component& c) -> eng::Transform& { return c.sceneObject()->transform(); });
  t.ReadOnly("name", [](eng::Component& c) { return c.sceneObject()->name(); });
  // Its scene object's component of `type` (it may be this one).
  t.Method("GetComponent", [](eng::Component& c, jsb::HostType type) {
    // Raised before the loop, so a null type reaches the script as an exception and not IsA.
    if (!type.type) throw jsb::ScriptException("a component type is required, not null");
    jsb::Env* env = jsb::Env::From(v8::Isolate::GetCurrent());
    // The first match wins, and IsA also accepts subtypes: asking for a base type can return a
    // derived component.
    for (eng::Component* other : c.sceneObject()->GetComponents<eng::Component>())
      if (jsb::DynamicTypeOf(env, other).first->IsA(type.type)) return other;
    // The cast gives both returns the type eng::Component*, which the lambda's deduced return type
    // needs.
    return static_cast<eng::Component*>(nullptr);
  }).Declared("<T>(type: { readonly prototype: T }): T | null");
}

}  // namespace Zarvo
