/*
 * Supplies the battery reading, a game restart that falls back to quitting the engine, and a reset
 * that restores the static settings to their initial values.
 */
#include "base/global.h"

#include "base/native_api.h"
#include "platform/engine/engine.h"

namespace Zarvo {

float Global::GetBatteryLevel() { return eng::Application::batteryLevel(); }

void Global::RefreshGame() {
  const auto api = appApi ? appApi() : nullptr;
  if (!api || !api->Restart()) eng::Engine::Quit();
}

void Global::Reset() {
  StreamPath.clear();
  LocalRoot.clear();
  LogUrl.clear();
  Webhost.clear();
  IsDebugLogin = false;
  pid = 100;
  CdnRoot.clear();
  Config::LoadCallbackLimit = 1;
  Config::DecryptTs = false;
}

}  // namespace Zarvo
