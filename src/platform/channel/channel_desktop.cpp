/*
 * Plays the channel plug-in's part with answers taken from the settings. Each plug-in call that
 * owes the listener an answer wraps it in a closure and queues it; a per-frame engine service
 * later runs the closures that have become due, in queue order. Settings, listener, queue and
 * counters share one state object, which Reset replaces as a whole. A listener has to be
 * registered before the other calls, because a report made without one is dropped with a warning.
 */
#include "platform/channel/channel.h"

#include <functional>

#include <nlohmann/json.hpp>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"

namespace channel {
namespace {

struct Pending {
  // Compared with a strict less-than, so even a report with zero delay waits for the next frame
  // and no listener is called from inside the plug-in call that caused it.
  int afterFrame;  // delivered in a frame later than this one
  float due;       // and not before this game time
  std::function<void(Listener&)> report;
};

struct State {
  Config config;
  Listener* listener = nullptr;
  // Engine service id of Deliver; 0 means not added yet.
  int service = 0;
  bool hooked = false;
  std::vector<Pending> pending;
  std::vector<RoleReport> roles;
  int logins = 0;
};

State& S() {
  static State s;
  return s;
}

void Deliver() {
  auto& s = S();
  const int frame = eng::Time::frameCount();
  const float now = eng::Time::time();
  // Reports become due in the order they were queued; one that is not due holds those behind
  // it, so a listener sees them in the order the plug-in made them.
  size_t ready = 0;
  // Both conditions must hold: a report queued in frame 10 at time 2.0 with delay 0.5 runs in
  // frame 11 at the earliest, and not before time 2.5. If a report with delay 0 is queued right
  // behind it, that one waits until 2.5 too.
  while (ready < s.pending.size() && s.pending[ready].afterFrame < frame && s.pending[ready].due <= now)
    ++ready;
  if (ready == 0) return;
  // The due reports leave the queue before any of them runs, since a listener may call back into
  // the plug-in. Login would append to the vector and SetListener would clear it, either of which
  // would upset a loop over the queue itself.
  std::vector<Pending> batch(std::make_move_iterator(s.pending.begin()),
                             std::make_move_iterator(s.pending.begin() + long(ready)));
  s.pending.erase(s.pending.begin(), s.pending.begin() + long(ready));
  for (auto& p : batch) {
    // A listener that unregisters during a report drops the rest.
    if (!s.listener) return;
    p.report(*s.listener);
  }
}

void EnsureService() {
  auto& s = S();
  if (!s.hooked) {
    s.hooked = true;
    // The engine forgets its services when it shuts down; so does the plug-in.
    eng::Engine::AddResetHook([] { Plugin::Reset(); });
  }
  if (!s.service) s.service = eng::Engine::AddService(Deliver);
}

// The due time is fixed here from the current game time. Closures capture copies of the configured
// values, so a later Configure does not change a report already queued.
void Queue(float delay, std::function<void(Listener&)> report) {
  auto& s = S();
  if (!s.listener) {
    eng::Log::Warning("channel: no listener registered, report dropped");
    return;
  }
  EnsureService();
  s.pending.push_back({eng::Time::frameCount(), eng::Time::time() + delay, std::move(report)});
}

std::string RoleLine(const char* kind, const RoleInfo& r) {
  nlohmann::ordered_json j;
  j["serverName"] = r.serverName;
  j["serverID"] = r.serverID;
  j["gameRoleName"] = r.gameRoleName;
  j["gameRoleID"] = r.gameRoleID;
  j["gameRoleBalance"] = r.gameRoleBalance;
  j["vipLevel"] = r.vipLevel;
  j["gameRoleLevel"] = r.gameRoleLevel;
  j["partyName"] = r.partyName;
  j["roleCreateTime"] = r.roleCreateTime;
  j["gameRoleGender"] = r.gameRoleGender;
  j["gameRolePower"] = r.gameRolePower;
  j["partyId"] = r.partyId;
  j["professionId"] = r.professionId;
  j["profession"] = r.profession;
  j["partyRoleId"] = r.partyRoleId;
  j["partyRoleName"] = r.partyRoleName;
  j["friendlist"] = r.friendlist;
  // Indent -1 keeps the JSON on one line, and the replace handler substitutes invalid UTF-8 in a
  // role's text, where the default handler would throw. The ordered type keeps the fields in the
  // order assigned above.
  return std::string("channel: role report ") + kind + " " +
         j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void Plugin::Configure(const Config& config) { S().config = config; }
const Config& Plugin::config() { return S().config; }

void Plugin::SetListener(Listener* listener) {
  auto& s = S();
  // Clearing comes first so that reports meant for the previous listener cannot reach the new one.
  // The listener must be set before the init report is queued, or Queue would drop it.
  s.pending.clear();
  s.listener = listener;
  if (!listener) return;
  const Config& c = s.config;
  if (c.initSucceeds) {
    Queue(c.initDelay, [](Listener& l) { l.onInitSuccess(); });
  } else {
    std::string text = c.initError;
    Queue(c.initDelay, [text](Listener& l) { l.onInitFailed(ErrorInfo{text}); });
  }
}

void Plugin::Login() {
  auto& s = S();
  // Counts requests, not outcomes: a login that is set to fail or has no listener is counted as
  // well.
  ++s.logins;
  const Config& c = s.config;
  if (c.loginSucceeds) {
    UserInfo user;
    user.uid = c.userId;
    user.userName = c.userName;
    user.token = c.userToken;
    Queue(c.replyDelay, [user](Listener& l) { l.onLoginSuccess(user); });
  } else {
    std::string text = c.loginError;
    Queue(c.replyDelay, [text](Listener& l) { l.onLoginFailed(ErrorInfo{text}); });
  }
}

void Plugin::Logout() {
  Queue(S().config.replyDelay, [](Listener& l) { l.onLogoutSuccess(); });
}

void Plugin::SwitchAccount() {
  const Config& c = S().config;
  UserInfo user;
  user.uid = c.switchUserId;
  user.userName = c.switchUserName;
  user.token = c.userToken + "-2";
  Queue(c.replyDelay, [user](Listener& l) { l.onSwitchAccountSuccess(user); });
}

void Plugin::CallFunction(int functionType) {
  const Config& c = S().config;
  if (functionType == FunctionRealName && !c.realNameSucceeds) {
    Queue(c.replyDelay, [](Listener& l) { l.onFailed("real-name check failed"); });
    return;
  }
  // Function 7 yields {"FunctionType":7}; function 105 with an adult player yields
  // {"FunctionType":105,"realName":true,"adult":true}.
  nlohmann::ordered_json j;
  j["FunctionType"] = functionType;
  if (functionType == FunctionRealName) {
    j["realName"] = true;
    j["adult"] = c.realNameAdult;
  }
  std::string infos = j.dump();
  Queue(c.replyDelay, [infos](Listener& l) { l.onSucceed(infos); });
}

int Plugin::ChannelType() { return S().config.channelType; }
std::string Plugin::ChannelName() { return S().config.channelName; }

void Plugin::ReportCreateRole(const RoleInfo& role) {
  S().roles.push_back({"create", role});
  eng::Log::Info(RoleLine("create", role));
}

void Plugin::ReportEnterGame(const RoleInfo& role) {
  S().roles.push_back({"enter", role});
  eng::Log::Info(RoleLine("enter", role));
}

void Plugin::Exit() {
  eng::Log::Info("channel: exit flow");
  Queue(S().config.replyDelay, [](Listener& l) { l.onExitSuccess(); });
}

bool Plugin::IsChannelHasExitDialog() { return S().config.hasExitDialog; }

void Plugin::ExitGame() {
  eng::Log::Info("channel: exit game");
  eng::Engine::Quit();
}

const std::vector<RoleReport>& Plugin::roleReports() { return S().roles; }
int Plugin::loginRequests() { return S().logins; }
size_t Plugin::pendingReports() { return S().pending.size(); }

void Plugin::Reset() {
  auto& s = S();
  // The service is removed while its id is still known; the next line wipes the id together with
  // the configuration and the listener.
  if (s.service && eng::Engine::started()) eng::Engine::RemoveService(s.service);
  s = State{};
}

}  // namespace channel
