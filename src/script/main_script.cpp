// The script host's part of Main: starting, ticking and disposing the script environment.
#include "host/main.h"
#include "platform/engine/log.h"

namespace Zarvo {

void Main::InitJs() { eng::Log::Warning("script host: no script engine in this build"); }

void Main::Update() {}

void Main::OnDestroy() { MonoSingleton<Main>::OnDestroy(); }

}  // namespace Zarvo
