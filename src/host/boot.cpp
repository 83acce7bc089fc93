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
  c.replyDelay = float(Settings::GetNumber("channel_reply_delay", 0));
  c.loginSucceeds = Settings::Get("channel_login", "success") != "fail";
  c.loginError = Settings::Get("channel_login_error", c.loginError);
  c.userId = Settings::Get("channel_user_id", c.userId);
  c.userName = Settings::Get("channel_user_name", c.userName);
  c.userToken = Settings::Get("channel_user_token", c.userToken);
  c.switchUserId = Settings::Get("channel_switch_user_id", c.switchUserId);
  c.switchUserName = Settings::Get("channel_switch_user_name", c.switchUserName);
  c.realNameSucceeds = Settings::Get("channel_realname", "success") != "fail";
  c.realNameAdult = Settings::GetBool("channel_realname_adult", c.realNameAdult);
  c.channelType = int(Settings::GetNumber("channel_type", c.channelType));
  c.channelName = Settings::Get("channel_name", c.channelName);
  c.hasExitDialog = Settings::GetBool("channel_exit_dialog", c.hasExitDialog);
  channel::Plugin::Configure(c);
}

void CreateBootScene() {
  eng::SceneObject::Create("Main")->AddComponent<Main>();
  eng::SceneObject::Create("SdkEventHandle")->AddComponent<SdkEventHandle>();
}

}  // namespace Zarvo
