#include "platform/channel/channel.h"

#include "platform/engine/engine.h"
#include "platform/engine/time.h"

namespace channel {
namespace {
Config g_config;
Listener* g_listener = nullptr;
int g_service = 0;

void StopService() {
  if (g_service) eng::Engine::RemoveService(g_service);
  g_service = 0;
}
}  // namespace

void Plugin::Configure(const Config& config) { g_config = config; }

void Plugin::SetListener(Listener* listener) {
  StopService();
  g_listener = listener;
  if (!listener) return;
  // Reports come in a later frame, never from inside the registration.
  const int startFrame = eng::Time::frameCount();
  const float due = eng::Time::time() + g_config.initDelay;
  g_service = eng::Engine::AddService([startFrame, due] {
    if (eng::Time::frameCount() <= startFrame || eng::Time::time() < due) return;
    StopService();
    if (!g_listener) return;
    if (g_config.initSucceeds) g_listener->onInitSuccess();
    else g_listener->onInitFailed({-1, g_config.initError});
  });
}

void Plugin::Reset() {
  StopService();
  g_listener = nullptr;
  g_config = {};
}

}  // namespace channel
