// App: the host's preparation at boot, focus and quit reporting, and the scripts' focus hook.
#pragma once

#include <functional>
#include <memory>

#include "base/mono_singleton.h"
#include "base/native_api.h"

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
  // On the app's first use: connects the layers below it (ConnectLayers).
  void Init() override;

  void OnFocus(bool focused) override;
  void OnQuit() override;
};

}  // namespace Zarvo
