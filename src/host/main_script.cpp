// The script host's part of Main: starting, ticking and disposing the script environment.
#include "host/app.h"
#include "host/main.h"
#include "platform/engine/log.h"
#include "platform/jsbridge/env.h"
#include "resources/load_manager.h"
#include "screens/res_update_view.h"
#include "script/crypto_utils.h"
#include "script/js_loader.h"
#include "script/script_module_loader.h"
#include "script/script_settings.h"

namespace Zarvo {

// Runs to its end in one call. A script error while the environment is made or the bootstrap
// line or the local library runs ends it at that step (no game module is requested); the error
// goes to the engine log as an exception.
void Main::InitJs() {
  try {
    auto loader = std::make_shared<ScriptModuleLoader>();
    jsEnv = jsb::Env::Create(loader, jsb::Env::kNoDebugger);
    App::Inst().jsEnv = jsEnv;
    ScriptSettings::OnInit(*jsEnv);
    jsEnv->Eval("var host = require('host');", "chunk");
    loader->LoadLocal("js/gsap.js");
    loader->loadNet = true;
  } catch (const jsb::ScriptError& e) {
    eng::Log::Exception(std::string("script host start: ") + e.what(), e.stack);
    return;
  }
  ResUpdateView::Inst().SetCeiling(90, "the script host requested the game modules");
  CryptoUtils::Init();
  JsLoader::Register();
  LoadManager::Inst().Load("res/js/core", AssetType::Js, {}, 1);
  LoadManager::Inst().Load("res/js/lander", AssetType::Js, {}, 1);
}

// The environment's per-frame service step: promise jobs and due timers.
void Main::OnFrame() {
  if (jsEnv) jsEnv->Tick();
}

void Main::OnDestroy() {
  if (jsEnv) {
    jsEnv->Dispose();
    if (App::HasInstance() && App::Inst().jsEnv == jsEnv) App::Inst().jsEnv.reset();
    jsEnv.reset();
  }
  MonoSingleton<Main>::OnDestroy();
}

}  // namespace Zarvo
