/*
 * Checks that calls on the channel plugin come back to its listener as reports in later frames, in
 * call order and after a configured delay. The reporting tests register a recording listener, make
 * their calls, step frames and then compare the recorded strings. Another test goes from text
 * settings through the platform configuration to the plugin's config and getters.
 */
#include "platform/channel/channel.h"

#include "base/settings.h"
#include "host/boot.h"
#include "support/engine_fixture.h"

namespace {

// Turns every callback into one string with its payload after a colon, so a single vector
// comparison checks the kind, content and order of the reports.
struct Recorder : channel::Listener {
  std::vector<std::string> events;
  void onInitSuccess() override { events.push_back("init"); }
  void onInitFailed(const channel::ErrorInfo& e) override { events.push_back("init-failed:" + e.errMsg); }
  void onLoginSuccess(const channel::UserInfo& u) override { events.push_back("login:" + u.uid); }
  void onSwitchAccountSuccess(const channel::UserInfo& u) override { events.push_back("switch:" + u.uid); }
  void onLoginFailed(const channel::ErrorInfo& e) override { events.push_back("login-failed:" + e.errMsg); }
  void onLogoutSuccess() override { events.push_back("logout"); }
  void onSucceed(const std::string& infos) override { events.push_back("ok:" + infos); }
  void onFailed(const std::string& m) override { events.push_back("failed:" + m); }
  void onExitSuccess() override { events.push_back("exit"); }
};

using ChannelTest = zarvo::test::EngineTest;

TEST_F(ChannelTest, InitIsReportedInALaterFrameAfterTheDelay) {
  channel::Config c;
  c.initDelay = 0.25f;
  channel::Plugin::Configure(c);
  Recorder r;
  channel::Plugin::SetListener(&r);
  EXPECT_TRUE(r.events.empty());
  Step(14, 1.0f / 60);  // 0.233 s
  EXPECT_TRUE(r.events.empty());
  // Sixteen frames of 1/60 s make about 0.267 s, just past the 0.25 s delay.
  Step(2, 1.0f / 60);
  ASSERT_EQ(r.events, std::vector<std::string>{"init"});
  Step(10);
  EXPECT_EQ(r.events.size(), 1u);  // once
  // The plugin was handed the address of a local, so it must let go before r is destroyed.
  channel::Plugin::SetListener(nullptr);
}

TEST_F(ChannelTest, ReportsArriveInTheOrderTheyWereMade) {
  channel::Config c;
  c.initSucceeds = false;
  c.initError = "down";
  c.loginSucceeds = false;
  c.loginError = "nope";
  channel::Plugin::Configure(c);
  Recorder r;
  // Registering is what brings the init report, which is why it comes ahead of the five calls
  // below.
  channel::Plugin::SetListener(&r);
  channel::Plugin::Login();
  channel::Plugin::SwitchAccount();
  channel::Plugin::CallFunction(7);
  channel::Plugin::Logout();
  channel::Plugin::Exit();
  Step(1);
  // The failed login does not affect SwitchAccount, which still succeeds, and the unknown function
  // number 7 is echoed in the JSON.
  const std::vector<std::string> want = {"init-failed:down", "login-failed:nope", "switch:10002",
                                         R"(ok:{"FunctionType":7})", "logout", "exit"};
  EXPECT_EQ(r.events, want);
  channel::Plugin::SetListener(nullptr);
}

TEST_F(ChannelTest, UnregisteringDropsPendingReports) {
  Recorder r;
  channel::Plugin::SetListener(&r);
  channel::Plugin::Login();
  // No frame has run since Login, so the init and login reports are both still waiting here.
  channel::Plugin::SetListener(nullptr);
  Step(3);
  EXPECT_TRUE(r.events.empty());
  EXPECT_EQ(channel::Plugin::pendingReports(), 0u);
}

TEST_F(ChannelTest, TheSettingsDriveThePlugin) {
  Zarvo::Settings::Set("channel_init", "fail");
  Zarvo::Settings::Set("channel_init_error", "maintenance");
  Zarvo::Settings::Set("channel_login", "fail");
  Zarvo::Settings::Set("channel_user_id", "42");
  Zarvo::Settings::Set("channel_type", "3");
  Zarvo::Settings::Set("channel_name", "harbour");
  Zarvo::Settings::Set("channel_exit_dialog", "true");
  Zarvo::Settings::Set("channel_realname", "fail");
  Zarvo::Settings::Set("channel_reply_delay", "0.5");
  // Carries the text settings into the typed config: "fail" becomes false, "3" the number 3 and
  // "0.5" the float 0.5.
  Zarvo::ConfigurePlatform({});
  const auto& c = channel::Plugin::config();
  EXPECT_FALSE(c.initSucceeds);
  EXPECT_EQ(c.initError, "maintenance");
  EXPECT_FALSE(c.loginSucceeds);
  EXPECT_EQ(c.userId, "42");
  EXPECT_EQ(channel::Plugin::ChannelType(), 3);
  EXPECT_EQ(channel::Plugin::ChannelName(), "harbour");
  EXPECT_TRUE(channel::Plugin::IsChannelHasExitDialog());
  EXPECT_FALSE(c.realNameSucceeds);
  EXPECT_FLOAT_EQ(c.replyDelay, 0.5f);
  // Resetting and configuring again checks the defaults and keeps the values above from reaching
  // later tests.
  Zarvo::Settings::Reset();
  Zarvo::ConfigurePlatform({});
  EXPECT_TRUE(channel::Plugin::config().initSucceeds);
  EXPECT_EQ(channel::Plugin::ChannelName(), "desktop");
}

TEST_F(ChannelTest, RealNameReportCarriesTheConfiguredAge) {
  channel::Config c;
  c.realNameAdult = false;
  channel::Plugin::Configure(c);
  Recorder r;
  channel::Plugin::SetListener(&r);
  channel::Plugin::CallFunction(channel::Plugin::FunctionRealName);
  Step(1);
  // The first event is the init report that registering brings.
  ASSERT_EQ(r.events.size(), 2u);
  EXPECT_EQ(r.events[1], R"(ok:{"FunctionType":105,"realName":true,"adult":false})");
  channel::Plugin::SetListener(nullptr);
}

}  // namespace
