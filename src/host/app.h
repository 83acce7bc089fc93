// App: the host's preparation at boot, focus and quit reporting, and the scripts' focus hook.
#pragma once

#include <functional>
#include <memory>

#include "host/mono_singleton.h"
#include "host/native_api.h"

namespace jsb {
class Env;
}

namespace Zarvo {

class App : public MonoSingleton<App> {
 public:
  static constexpr const char* FullName = "Zarvo.App";

  std::shared_ptr<jsb::Env> jsEnv;        // the script environment (set by Main::InitJs)
  eng::SceneObject* temp = nullptr;         // "Temp", the sound channels' audio sources live here
  std::shared_ptr<INativeApi> api;         // always an AndroidApi
  std::function<void(bool)> focusAction;   // hook: true = focus gained

  // Frame rate, native api, built-in asset path, "Temp", the main-thread queue, the log hook.
  void Run();

  void OnFocus(bool focused) override;
  void OnQuit() override;
};

}  // namespace Zarvo
