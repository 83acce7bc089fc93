// App and its native api (scene objects are bound in engine_scene.cpp).
#include "base/native_api.h"
#include "binding/binding.h"
#include "host/app.h"

namespace Zarvo {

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
