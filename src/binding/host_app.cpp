// App, its native api and the engine's scene object handle.
#include "base/native_api.h"
#include "binding/binding.h"
#include "host/app.h"

namespace Zarvo {

// Scene objects are engine-owned: scripts get an opaque handle (no members) to hand back.
ZARVO_BINDING_NAMED(eng::SceneObject, "eng.SceneObject") {}

ZARVO_BINDING_NAMED(INativeApi, "Zarvo.INativeApi") {
  t.Method("InitNewApk", &INativeApi::InitNewApk);
  t.Method("Restart", &INativeApi::Restart);
}

ZARVO_BINDING(AndroidApi) {
  t.Base<INativeApi>();
  t.Constructor<>();
}

ZARVO_MONO_SINGLETON_BASE(App)

ZARVO_BINDING(App) {
  t.Base<MonoSingleton<App>>();
  // App is a scene singleton: `new` gives the one instance.
  t.Constructor([] { return &App::Inst(); });
  t.Field("temp", &App::temp);
  t.Field("api", &App::api);
  t.Field("focusAction", &App::focusAction).Args({"focused"});
}

}  // namespace Zarvo
