// SdkEventHandle: the host's one listener of the channel SDK plug-in and the scripts' one door
// to it. It holds the boot at the SDK gate until the plug-in reports its initialisation, hands
// login results to the scripts, restarts the game on logout, runs the real-name check and
// forwards the scripts' role reports. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/channel/channel.h"
#include "platform/engine/scene_object.h"

namespace Zarvo {

class SdkEventHandle : public eng::Component, public channel::Listener {
 public:
  static constexpr const char* FullName = "Zarvo.SdkEventHandle";
  // The plug-in's function number of the real-name registration.
  static constexpr int FcmFunctionType = 105;
  // The message box text of an initialisation failure (the boot texts' ID_9).

  static inline bool isInit = false;    // the plug-in reported a successful initialisation
  static inline bool waitInit = false;  // the boot waits at the gate for that report
  // The app's boot, connected by its start-up: the gate opens (a successful initialisation
  // while the boot waits), and the box that holds the boot after a failed one.
  static inline std::function<void()> onGateOpen;
  static inline std::function<void()> onInitFailure;

  // Hooks set by the scripts; each is called only when set, on the main thread.
  static inline std::function<void(std::shared_ptr<channel::UserInfo>)> LoginSuccess;
  static inline std::function<void(std::shared_ptr<channel::ErrorInfo>)> LoginFail;
  static inline std::function<void(const std::string&)> FcmCallBack;

  // The listener: found in the scene, or made on a new scene object named "SdkEventHandle".
  static SdkEventHandle* Inst();

  SdkEventHandle();
  void OnStart() override;  // registers as the plug-in's listener
  void OnDestroy() override;

  // The scripts' calls.
  void login();
  void logout();
  void checkFcm();
  int channelType();
  std::string channelName();
  // Null role records are ignored.
  void reportCreateRole(const std::shared_ptr<channel::RoleInfo>& info);
  void reportEnterGame(const std::shared_ptr<channel::RoleInfo>& info);
  void reportUpLv(const std::shared_ptr<channel::RoleInfo>& info);
  void exit();
  bool isChannedlHasExitDialog();

  // The plug-in's reports.
  void onInitSuccess() override;
  void onInitFailed(const channel::ErrorInfo& error) override;
  void onLoginSuccess(const channel::UserInfo& user) override;
  void onSwitchAccountSuccess(const channel::UserInfo& user) override;
  void onLoginFailed(const channel::ErrorInfo& error) override;
  void onLogoutSuccess() override;
  void onSucceed(const std::string& infos) override;
  void onFailed(const std::string& message) override;
  void onExitSuccess() override;

  // Back to a fresh process's state (flags, hooks, instance).
  static void Reset();

 private:
  static inline SdkEventHandle* _instance = nullptr;
};

}  // namespace Zarvo
