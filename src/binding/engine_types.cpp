// The engine types the game's scripts use directly: time, application facts, the debug log,
// and the component base of the host's scene singletons.
#include "binding/binding.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/object.h"
#include "platform/engine/time.h"

namespace Zarvo {
namespace {
struct Debug {};  // the engine log as scripts see it
}  // namespace

ZARVO_BINDING_NAMED(eng::Time, "eng.Time") {
  t.StaticReadOnly("time", [] { return eng::Time::time(); });
  t.StaticReadOnly("deltaTime", [] { return eng::Time::deltaTime(); });
  t.StaticReadOnly("frameCount", [] { return eng::Time::frameCount(); });
  t.StaticReadOnly("realtimeSinceStartup", [] { return eng::Time::realtimeSinceStartup(); });
}

ZARVO_BINDING_NAMED(eng::Application, "eng.Application") {
  t.StaticReadOnly("streamingAssetsPath", [] { return eng::Application::streamingAssetsPath(); });
  t.StaticReadOnly("persistentDataPath", [] { return eng::Application::persistentDataPath(); });
  t.StaticReadOnly("version", [] { return eng::Application::version(); });
  t.StaticReadOnly("batteryLevel", [] { return eng::Application::batteryLevel(); });
  t.StaticReadOnly("internetReachability", [] { return eng::Application::internetReachability(); });
  t.StaticReadOnly("targetFrameRate", [] { return eng::Engine::targetFrameRate(); });
}

ZARVO_BINDING_NAMED(Debug, "eng.Debug") {
  t.StaticMethod("Log", [](const std::string& text) { eng::Log::Info(text); });
  t.StaticMethod("LogWarning", [](const std::string& text) { eng::Log::Warning(text); });
  t.StaticMethod("LogError", [](const std::string& text) { eng::Log::Error(text); });
}

ZARVO_BINDING_NAMED(eng::Component, "eng.Component") {
  t.Property("enabled", &eng::Component::enabled, &eng::Component::set_enabled);
  t.ReadOnly("gameObject", &eng::Component::gameObject);
}

}  // namespace Zarvo
