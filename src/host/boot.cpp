#include "host/boot.h"

#include "host/main.h"
#include "host/settings.h"
#include "platform/channel/channel.h"
#include "platform/device/device.h"
#include "sdk/sdk_event_handle.h"

namespace Zarvo {

void ConfigurePlatform(const std::vector<std::string>& argv) {
  device::Config d;
  d.installerCommand = Settings::Get("installer_command");
  d.refuseRestart = Settings::GetBool("refuse_restart");
  d.argv = argv;
  device::Support::Configure(d);

  channel::Config c;
  c.initSucceeds = Settings::Get("channel_init", "success") != "fail";
  c.initDelay = float(Settings::GetNumber("channel_init_delay", 0));
  c.initError = Settings::Get("channel_init_error", c.initError);
  channel::Plugin::Configure(c);
}

void CreateBootScene() {
  eng::GameObject::Create("Main")->AddComponent<Main>();
  eng::GameObject::Create("SdkEventHandle")->AddComponent<SdkEventHandle>();
}

}  // namespace Zarvo
