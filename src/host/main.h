// Main: the boot scene's component. Its start runs the host start-up; it ticks the script
// environment every frame and disposes it when destroyed.
#pragma once

#include <memory>
#include <string>

#include "base/mono_singleton.h"

namespace jsb {
class Env;
}

namespace Zarvo {

class Main : public MonoSingleton<Main> {
 public:
  static constexpr const char* FullName = "Zarvo.Main";

  // Starts the script host; InitGame is the same operation.
  void InitJs();
  void InitGame() { InitJs(); }

  // Messages from the platform side, delivered by method name.
  void OnAndroidMsg(const std::string& msg);
  void OnAndroidError(const std::string& msg);

  // App, load manager, UI, update screen, then the channel SDK gate.
  void OnStart() override;
  void OnFrame() override;
  void OnDestroy() override;

  const std::shared_ptr<jsb::Env>& env() const { return jsEnv; }

 private:
  std::shared_ptr<jsb::Env> jsEnv;
};

// The boot's step after the channel SDK is ready: ceiling 10, then the version check.
void ContinueBootAfterSdk();

}  // namespace Zarvo
