/*
 * Stands between the channel plug-in and the rest of the app. Calls from the scripts pass straight
 * to channel::Plugin, and its answers come back through the on... methods once OnStart has
 * registered the listener. Those set the shared static flags or call the static hooks, which
 * therefore do not depend on one particular instance. Reset clears the script hooks and flags when
 * the engine resets.
 */
#include "sdk/sdk_event_handle.h"

#include <nlohmann/json.hpp>

#include "base/global.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace Zarvo {
SdkEventHandle::SdkEventHandle() {
  static bool hooked = false;
  // One reset hook serves all instances. It clears the flag itself, so the first instance built
  // after a reset registers again.
  if (!hooked) {
    hooked = true;
    eng::Engine::AddResetHook([] {
      Reset();
      hooked = false;
    });
  }
}

SdkEventHandle* SdkEventHandle::Inst() {
  // The pointer does not own the component, so alive() is asked before it is reused.
  if (_instance && _instance->alive()) return _instance;
  _instance = eng::FindComponent<SdkEventHandle>();
  if (!_instance) _instance = eng::SceneObject::Create("SdkEventHandle")->AddComponent<SdkEventHandle>();
  return _instance;
}

void SdkEventHandle::OnStart() {
  // A living instance keeps its place, but the plug-in's reports go to whichever component started
  // last.
  if (!_instance || !_instance->alive()) _instance = this;
  channel::Plugin::SetListener(this);
}

void SdkEventHandle::OnDestroy() {
  if (_instance == this) _instance = nullptr;
  channel::Plugin::SetListener(nullptr);
}

void SdkEventHandle::login() { channel::Plugin::Login(); }
void SdkEventHandle::logout() { channel::Plugin::Logout(); }
// The answer arrives in onSucceed, which recognises it by the same function number.
void SdkEventHandle::checkFcm() { channel::Plugin::CallFunction(FcmFunctionType); }
int SdkEventHandle::channelType() { return channel::Plugin::ChannelType(); }
std::string SdkEventHandle::channelName() { return channel::Plugin::ChannelName(); }

void SdkEventHandle::reportCreateRole(const std::shared_ptr<channel::RoleInfo>& info) {
  if (info) channel::Plugin::ReportCreateRole(*info);
}

void SdkEventHandle::reportEnterGame(const std::shared_ptr<channel::RoleInfo>& info) {
  if (info) channel::Plugin::ReportEnterGame(*info);
}

// A level-up goes to the same enter-game report.
void SdkEventHandle::reportUpLv(const std::shared_ptr<channel::RoleInfo>& info) { reportEnterGame(info); }

void SdkEventHandle::exit() { channel::Plugin::Exit(); }
bool SdkEventHandle::isChannedlHasExitDialog() { return channel::Plugin::IsChannelHasExitDialog(); }

void SdkEventHandle::onInitSuccess() {
  eng::Log::Info("sdk init success");
  if (isInit) return;  // the plug-in reports once; a second report must not start the check twice
  isInit = true;
  // isInit is already true when the hook runs. If the boot is not waiting yet, the flag alone
  // records the success.
  if (waitInit && onGateOpen) onGateOpen();
}

void SdkEventHandle::onInitFailed(const channel::ErrorInfo& error) {
  eng::Log::Warning("channel SDK init failed: " + error.errMsg);
  if (onInitFailure) onInitFailure();
}

void SdkEventHandle::onLoginSuccess(const channel::UserInfo& user) {
  // The scripts get their own copy, which they may keep after the plug-in's reference has ended.
  if (LoginSuccess) LoginSuccess(std::make_shared<channel::UserInfo>(user));
}

void SdkEventHandle::onSwitchAccountSuccess(const channel::UserInfo&) {}

void SdkEventHandle::onLoginFailed(const channel::ErrorInfo& error) {
  if (LoginFail) LoginFail(std::make_shared<channel::ErrorInfo>(error));
}

void SdkEventHandle::onLogoutSuccess() { Global::RefreshGame(); }

void SdkEventHandle::onSucceed(const std::string& infos) {
  // Only the real-name report goes on; any other success report, or text that is not a JSON
  // object, is ignored.
  const auto json = nlohmann::json::parse(infos, nullptr, false);
  // With exceptions turned off, text that does not parse yields a discarded value, which is not an
  // object either.
  if (!json.is_object()) return;
  const auto it = json.find("FunctionType");
  if (it == json.end()) return;
  bool isFcm = false;
  // The number may come as 105 or as "105"; both count.
  if (it->is_number_integer()) isFcm = it->get<long long>() == FcmFunctionType;
  else if (it->is_string()) isFcm = it->get<std::string>() == std::to_string(FcmFunctionType);
  // The hook receives the whole original text, not the parsed object.
  if (isFcm && FcmCallBack) FcmCallBack(infos);
}

void SdkEventHandle::onFailed(const std::string&) {}

// Leaving takes two steps: exit() asks the plug-in, and the game ends only on this report.
void SdkEventHandle::onExitSuccess() { channel::Plugin::ExitGame(); }

void SdkEventHandle::Reset() {
  isInit = false;
  waitInit = false;
  LoginSuccess = nullptr;
  LoginFail = nullptr;
  FcmCallBack = nullptr;
  // Only the pointer is dropped; the component itself is not destroyed here.
  _instance = nullptr;
}

}  // namespace Zarvo
