/*
 * Turns settings into the platform's configuration and wires the lower layers to the app through
 * static hooks, which they call to reach it. CreateBootScene sets the hooks first and then adds
 * the components whose start runs the boot. From there control comes back through the hooks: the
 * SDK gate leads to the version check, and onEnterGame starts the scripts.
 */
#include "host/boot.h"

#include "base/loom.h"
#include "base/native_api.h"
#include "base/settings.h"
#include "host/app.h"
#include "host/main.h"
#include "host/ui_manager.h"
#include "log/logger.h"
#include "platform/channel/channel.h"
#include "platform/device/device.h"
#include "resources/content_index.h"
#include "screens/app_update_view.h"
#include "screens/lan.h"
#include "screens/msg_box_view.h"
#include "screens/res_update_view.h"
#include "screens/screen_setup.h"
#include "script/script_module_loader.h"
#include "sdk/sdk_event_handle.h"
#include "sound/sound_channel.h"
#include "manifest/app_version.h"
#include "manifest/signature.h"
#include "version/version_manager.h"

namespace Zarvo {

void ConfigurePlatform(const std::vector<std::string>& argv) {
  device::Config d;
  d.installerCommand = Settings::Get("installer_command");
  d.refuseRestart = Settings::GetBool("refuse_restart");
  d.argv = argv;
  device::Support::Configure(d);

  channel::Config c;
  // Any value other than "fail" counts as success, a misspelt one included; the login and
  // real-name switches below read the same way.
  c.initSucceeds = Settings::Get("channel_init", "success") != "fail";
  c.initDelay = float(Settings::GetNumber("channel_init_delay", 0));
  // The field's current value is passed as the fallback, so an absent setting keeps the default
  // that channel::Config declares.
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

void ConnectSettingsChecks() {
  // The returned text is the complaint; an empty string accepts the value, which is also the
  // answer for kinds not listed here.
  Settings::valueCheck = [](const std::string& takes, const std::string& value) -> std::string {
    std::string error;
    if (takes == "public key") {
      // The verification's verdict is ignored: the call serves to have the key parsed, and only an
      // error containing "not an Ed25519 key" rejects the value. Rewording that message in
      // VerifySignature would make this check accept everything.
      VerifySignature(value, "", std::string(64, '\0'), error);
      return error.find("not an Ed25519 key") != std::string::npos ? "is not an Ed25519 public key (PEM or 64 hex digits)"
                                                                   : "";
    }
    // The separate test for '|' refuses a value such as "1.2.0|x" even if the version-file parser
    // takes it.
    if (takes == "dotted numbers")
      return ParseAppVersionFile(value, error) && value.find('|') == std::string::npos ? "" : "must be dotted numbers (1.2.0)";
    return {};
  };
}

void ConnectLayers() {
  Loom::onWorkerFailure = [](const std::string& message) { Logger::Inst().ReportError(message); };
  Logger::resourceVersion = [] {
    return VersionManager::HasInstance() ? VersionManager::Inst().resVersion : std::string();
  };
  // HasInstance is asked first, so a lookup before App exists gives null. Null is also the answer
  // until App::Run has set api, so callers must test for it; appHolder and scriptEnv behave alike
  // while temp and jsEnv are unset.
  appApi = []() -> std::shared_ptr<INativeApi> { return App::HasInstance() ? App::Inst().api : nullptr; };
  SoundChannel::appHolder = []() -> eng::SceneObject* { return App::HasInstance() ? App::Inst().temp : nullptr; };
  scriptEnv = []() -> std::shared_ptr<jsb::Env> { return App::HasInstance() ? App::Inst().jsEnv : nullptr; };
  screenSetup = [] { UiManager::Inst().Init(); };
  // The box that holds the boot after an initialisation failure: the text, no countdown, no
  // callback; its button restarts the game (Global::RefreshGame). The boot goes no further.
  SdkEventHandle::onInitFailure = [] { MsgBoxView::Inst().Show(Lan::ID_9, -1, {}); };
  SdkEventHandle::onGateOpen = [] { ContinueBootAfterSdk(); };
  VersionManager::onProgress = [](int ceiling, const std::string& stage) {
    ResUpdateView::Inst().SetCeiling(ceiling, stage);
  };
  // The message box's restart offer: the check cannot go on in this run; its button restarts.
  VersionManager::onStopped = [] { MsgBoxView::Inst().Show(VersionManager::RestartOfferText, -1, {}); };
  // The package-update dialog; the package it downloads is handed to the platform side only
  // when its SHA-256 is the one given.
  VersionManager::onNewPackage = [](uint32_t size, const std::string& sha256) {
    AppUpdateView::Current().Show(size, sha256);
  };
  VersionManager::onEnterGame = [] { Main::Inst().InitJs(); };
  ContentIndex::Set(VersionManager::InstPtr());
  ConnectSettingsChecks();
}

void CreateBootScene() {
  // Must come before the components: when the SDK is already initialised, Main's start goes
  // straight on to the version check, which reports through these hooks.
  ConnectLayers();
  eng::SceneObject::Create("Main")->AddComponent<Main>();
  eng::SceneObject::Create("SdkEventHandle")->AddComponent<SdkEventHandle>();
}

}  // namespace Zarvo
