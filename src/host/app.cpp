/*
 * Prepares the host at boot: Init connects the hooks, and Run, called from Main's start, fills the
 * api and temp that those hooks hand out.
 */
#include "host/app.h"

#include "base/global.h"
#include "base/loom.h"
#include "host/boot.h"
#include "log/logger.h"
#include "platform/engine/engine.h"

namespace Zarvo {

void App::Init() { ConnectLayers(); }

void App::Run() {
  eng::Engine::set_targetFrameRate(60);
  api = std::make_shared<AndroidApi>();
  Global::StreamPath = eng::Application::builtinFolder() + "/";
  temp = eng::SceneObject::Create("Temp");
  temp->SetParent(sceneObject());
  Loom::Initialize();
  Logger::Inst().Init();
}

void App::OnFocus(bool focused) {
  eng::Log::Info(focused ? "前台" : "后台");
  // The hook is optional, and calling an empty std::function would throw.
  if (focusAction) focusAction(focused);
}

void App::OnQuit() { eng::Log::Info("游戏退出了！！"); }

}  // namespace Zarvo
