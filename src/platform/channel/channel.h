// The channel SDK plug-in, as a desktop channel whose behaviour is set by the settings.
//
// The host registers one listener; the plug-in then initialises and reports the result to the
// listener. Every report (init, login, logout, function results, exit) reaches the listener on
// the main thread, in a later frame than the call that caused it, after the configured delay
// of game time. Main thread only.
//
// What the desktop channel does:
//   init          success, or failure with the configured error text
//   Login         success with the configured user, or failure with the configured message
//   SwitchAccount success with the configured second user (the player switching accounts in
//                 the channel's own screens; the host never asks for it)
//   Logout        success
//   CallFunction  answers onSucceed with a JSON report {"FunctionType":n,...}; function 105
//                 (the real-name check) carries the configured result, or answers onFailed
//                 when the channel is set to fail it
//   role reports  written to the engine log as one line each, and kept for inspection
//   Exit          runs the exit flow, then onExitSuccess; ExitGame ends the app
#pragma once

#include <string>
#include <vector>

namespace channel {

// The plug-in's records; every field is text.
struct ErrorInfo {
  static constexpr const char* FullName = "channel.ErrorInfo";
  std::string errMsg;
};

struct UserInfo : ErrorInfo {
  static constexpr const char* FullName = "channel.UserInfo";
  std::string uid;
  std::string userName;
  std::string token;
};

struct RoleInfo {
  static constexpr const char* FullName = "channel.RoleInfo";
  std::string serverName;
  std::string serverID;
  std::string gameRoleName;
  std::string gameRoleID;
  std::string gameRoleBalance;
  std::string vipLevel;
  std::string gameRoleLevel;
  std::string partyName;
  std::string roleCreateTime;
  std::string gameRoleGender;
  std::string gameRolePower;
  std::string partyId;
  std::string professionId;
  std::string profession;
  std::string partyRoleId;
  std::string partyRoleName;
  std::string friendlist;
};

// A share request of the channel's share screen; the host passes it through.
struct ShareInfo {
  static constexpr const char* FullName = "channel.ShareInfo";
  std::string title;
  std::string content;
  std::string url;
  std::string imageUrl;
};

// The reports of the plug-in, in this order.
class Listener {
 public:
  virtual ~Listener() = default;
  virtual void onInitSuccess() = 0;
  virtual void onInitFailed(const ErrorInfo& error) = 0;
  virtual void onLoginSuccess(const UserInfo&) {}
  virtual void onSwitchAccountSuccess(const UserInfo&) {}
  virtual void onLoginFailed(const ErrorInfo&) {}
  virtual void onLogoutSuccess() {}
  virtual void onSucceed(const std::string& /*infos*/) {}
  virtual void onFailed(const std::string& /*message*/) {}
  virtual void onExitSuccess() {}
};

struct Config {
  bool initSucceeds = true;      // channel_init: "success" or "fail"
  float initDelay = 0;           // channel_init_delay: seconds of game time before the report
  std::string initError = "channel init failed";  // channel_init_error
  float replyDelay = 0;          // channel_reply_delay: seconds before the other reports
  bool loginSucceeds = true;     // channel_login: "success" or "fail"
  std::string loginError = "login cancelled";     // channel_login_error
  std::string userId = "10001";                   // channel_user_id
  std::string userName = "desktop";               // channel_user_name
  std::string userToken = "desktop-token";        // channel_user_token
  std::string switchUserId = "10002";             // channel_switch_user_id
  std::string switchUserName = "desktop-2";       // channel_switch_user_name
  bool realNameSucceeds = true;  // channel_realname: "success" or "fail"
  bool realNameAdult = true;     // channel_realname_adult: the player is of age
  int channelType = 0;           // channel_type
  std::string channelName = "desktop";            // channel_name
  bool hasExitDialog = false;    // channel_exit_dialog
};

// One role report the plug-in received: "create" or "enter".
struct RoleReport {
  std::string kind;
  RoleInfo role;
};

class Plugin {
 public:
  static constexpr int FunctionRealName = 105;

  static void Configure(const Config& config);
  static const Config& config();
  // Registers the listener and starts the plug-in's initialisation. Null unregisters (pending
  // reports are dropped).
  static void SetListener(Listener* listener);

  static void Login();
  static void Logout();
  static void SwitchAccount();
  static void CallFunction(int functionType);
  static int ChannelType();
  static std::string ChannelName();
  static void ReportCreateRole(const RoleInfo& role);
  static void ReportEnterGame(const RoleInfo& role);
  static void Exit();
  static bool IsChannelHasExitDialog();
  // Ends the game (the engine quits after the current frame).
  static void ExitGame();

  // What the plug-in has received, for inspection.
  static const std::vector<RoleReport>& roleReports();
  static int loginRequests();
  // Reports queued but not yet delivered.
  static size_t pendingReports();

  static void Reset();
};

}  // namespace channel
