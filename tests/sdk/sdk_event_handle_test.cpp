/*
 * Drives SdkEventHandle against a configurable channel plugin and checks what reaches the boot
 * flow, the static hooks and the engine. A test adjusts the settings, hands them to the plugin,
 * makes a request and then steps frames, because plugin reports arrive in a later frame than the
 * request. The progress ceiling of ResUpdateView serves as the measure of the boot: 5 while it
 * waits for the SDK, 10 once it has gone on.
 */
#include "screens/msg_box_view.h"
#include "sdk/sdk_event_handle.h"

#include "host/boot.h"
#include "host/main.h"
#include "platform/device/device.h"
#include "screens/res_update_view.h"
#include "support/engine_fixture.h"

using namespace Zarvo;
using eng::LogType;

namespace {

// Every test starts from default plugin settings. A test that changes config passes it to
// Configure again before relying on the change.
class SdkTest : public zarvo::test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    channel::Plugin::Configure(config);
  }
  channel::Config config;
};

TEST_F(SdkTest, InitBeforeMainStartsRunsStraightToTheVersionCheck) {
  eng::SceneObject::Create("SdkEventHandle")->AddComponent<SdkEventHandle>();
  // Main does not exist yet, so initialisation finishes with nobody waiting. Main then finds
  // isInit set and moves on in its first frame without raising waitInit.
  ASSERT_TRUE(StepUntil([] { return SdkEventHandle::isInit; }, 10));
  EXPECT_TRUE(Logged(LogType::Log, "sdk init success"));
  eng::SceneObject::Create("Main")->AddComponent<Main>();
  Step(1);
  EXPECT_FALSE(SdkEventHandle::waitInit);
  EXPECT_EQ(ResUpdateView::Inst().maxProgress, 10);
}

TEST_F(SdkTest, InitAfterMainStartedResumesTheBootAtCeilingTen) {
  // Half a second is enough for Main to start first and find the SDK not ready, which is what sets
  // waitInit.
  config.initDelay = 0.5f;
  channel::Plugin::Configure(config);
  CreateBootScene();
  Step(1);  // both components start
  EXPECT_TRUE(SdkEventHandle::waitInit);
  EXPECT_FALSE(SdkEventHandle::isInit);
  EXPECT_EQ(ResUpdateView::Inst().maxProgress, 5);
  ASSERT_TRUE(StepUntil([] { return SdkEventHandle::isInit; }, 120));
  EXPECT_EQ(ResUpdateView::Inst().maxProgress, 10);
}

TEST_F(SdkTest, InitFailureHoldsTheBootAndShowsTheRefreshText) {
  config.initSucceeds = false;
  config.initError = "no network";
  channel::Plugin::Configure(config);
  CreateBootScene();
  // Thirty frames leave ample time for a boot that wrongly went on to show itself; the ceiling has
  // to stay at 5.
  Step(30);
  EXPECT_FALSE(SdkEventHandle::isInit);
  EXPECT_TRUE(SdkEventHandle::waitInit);
  EXPECT_EQ(ResUpdateView::Inst().maxProgress, 5);
  EXPECT_TRUE(Logged(LogType::Warning, "no network"));
  // The restart box is made (its text and button are checked with the boot package in the
  // boot screens' tests).
  EXPECT_TRUE(MsgBoxView::HasInstance());
}

TEST_F(SdkTest, InstFindsTheSceneListenerOrMakesOne) {
  // The object has another name than the listener's own, which shows that Inst looks for the
  // component and not for the object name.
  auto* placed = eng::SceneObject::Create("Boot")->AddComponent<SdkEventHandle>();
  EXPECT_EQ(SdkEventHandle::Inst(), placed);
  eng::SceneObject::DestroyNow(placed->sceneObject());
  // The placed listener is gone by now, so Inst must not hand out the old pointer but create an
  // object with a new listener, which later calls then return.
  SdkEventHandle* made = SdkEventHandle::Inst();
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made, placed);
  EXPECT_EQ(made->sceneObject()->name(), "SdkEventHandle");
  EXPECT_EQ(SdkEventHandle::Inst(), made);
}

TEST_F(SdkTest, LoginResultsReachTheHooksInALaterFrame) {
  config.userId = "u-77";
  config.userName = "Mira";
  config.userToken = "t-1";
  channel::Plugin::Configure(config);
  auto* sdk = SdkEventHandle::Inst();
  // Gives the new listener frames to start in before a login is requested.
  Step(2);
  std::shared_ptr<channel::UserInfo> got;
  SdkEventHandle::LoginSuccess = [&](std::shared_ptr<channel::UserInfo> u) { got = u; };
  sdk->login();
  // The hook runs from a later frame, so code after login() cannot count on a result yet.
  EXPECT_EQ(got, nullptr);  // never inside the call
  Step(1);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->uid, "u-77");
  EXPECT_EQ(got->userName, "Mira");
  EXPECT_EQ(got->token, "t-1");

  config.loginSucceeds = false;
  config.loginError = "cancelled by player";
  channel::Plugin::Configure(config);
  std::shared_ptr<channel::ErrorInfo> failed;
  SdkEventHandle::LoginFail = [&](std::shared_ptr<channel::ErrorInfo> e) { failed = e; };
  sdk->login();
  Step(1);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->errMsg, "cancelled by player");
}

TEST_F(SdkTest, ReportsWithoutAHookAreDropped) {
  auto* sdk = SdkEventHandle::Inst();
  Step(2);
  sdk->login();
  sdk->checkFcm();
  Step(2);
  // Nothing is left pending although no hook took the results, so they were consumed and not kept
  // for a hook set later. The count of one login request shows that the call did reach the plugin.
  EXPECT_EQ(channel::Plugin::pendingReports(), 0u);
  EXPECT_EQ(channel::Plugin::loginRequests(), 1);
}

TEST_F(SdkTest, AccountSwitchCallsNoHook) {
  auto* sdk = SdkEventHandle::Inst();
  Step(2);
  int calls = 0;
  SdkEventHandle::LoginSuccess = [&](std::shared_ptr<channel::UserInfo>) { ++calls; };
  channel::Plugin::SwitchAccount();
  Step(2);
  EXPECT_EQ(calls, 0);
  // An ordinary login through the same hook shows that it was in working order, so the zero above
  // comes from the switch being ignored.
  sdk->login();
  Step(1);
  EXPECT_EQ(calls, 1);
}

TEST_F(SdkTest, LogoutRestartsTheGameWithoutAHookCall) {
  CreateBootScene();
  ASSERT_TRUE(StepUntil([] { return SdkEventHandle::isInit; }, 10));
  int hookCalls = 0;
  SdkEventHandle::LoginSuccess = [&](std::shared_ptr<channel::UserInfo>) { ++hookCalls; };
  SdkEventHandle::LoginFail = [&](std::shared_ptr<channel::ErrorInfo>) { ++hookCalls; };
  // Checked before the logout so that the request counted below can only come from it.
  ASSERT_EQ(device::Support::restartRequests(), 0);
  SdkEventHandle::Inst()->logout();
  ASSERT_TRUE(StepUntil([] { return device::Support::restartRequests() > 0; }, 10));
  EXPECT_EQ(device::Support::restartRequests(), 1);
  EXPECT_TRUE(device::Support::RestartPending());
  EXPECT_EQ(hookCalls, 0);
}

TEST_F(SdkTest, LogoutQuitsWhereTheRestartIsRefused) {
  device::Config d;
  // With the restart refused, logout has to fall back to quitting the engine.
  d.refuseRestart = true;
  device::Support::Configure(d);
  CreateBootScene();
  ASSERT_TRUE(StepUntil([] { return SdkEventHandle::isInit; }, 10));
  EXPECT_FALSE(eng::Engine::quitRequested());
  SdkEventHandle::Inst()->logout();
  ASSERT_TRUE(StepUntil([] { return eng::Engine::quitRequested(); }, 10));
}

TEST_F(SdkTest, CheckFcmAsksForFunction105AndHandsTheReportOnUnchanged) {
  auto* sdk = SdkEventHandle::Inst();
  Step(2);
  std::vector<std::string> got;
  SdkEventHandle::FcmCallBack = [&](const std::string& text) { got.push_back(text); };
  sdk->checkFcm();
  Step(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].find("\"FunctionType\":105"), std::string::npos) << got[0];
  // The report for another function number must not reach the hook, so the list still holds only
  // the one from checkFcm.
  channel::Plugin::CallFunction(106);
  Step(2);
  EXPECT_EQ(got.size(), 1u);
}

TEST_F(SdkTest, OnlyFunction105ReachesFcmCallBack) {
  struct Case {
    const char* infos;
    bool reaches;
  };
  // The text is read as JSON, so spacing and key position do not matter, and 105 counts as a
  // number or as a string. 1050 and 105.5 rule out a match on leading digits, and the key is
  // case-sensitive. Texts that are not a JSON object are passed over without an exception.
  const Case cases[] = {
      {R"({"FunctionType":105,"adult":true})", true},
      {R"({"adult":true, "FunctionType" : 105 })", true},
      {R"({"FunctionType":"105"})", true},
      {R"({"FunctionType":104})", false},
      {R"({"FunctionType":1050})", false},
      {R"({"FunctionType":105.5})", false},
      {R"({"functiontype":105})", false},
      {R"([105])", false},
      {R"(FunctionType 105)", false},
      {"", false},
  };
  auto* sdk = SdkEventHandle::Inst();
  for (const auto& c : cases) {
    std::string got;
    int calls = 0;
    // Set anew for each case, because the hook refers to that case's own text and counter.
    SdkEventHandle::FcmCallBack = [&](const std::string& text) {
      got = text;
      ++calls;
    };
    // Called directly instead of through the plugin, so the hook runs inside the call and no frame
    // is needed.
    sdk->onSucceed(c.infos);
    EXPECT_EQ(calls, c.reaches ? 1 : 0) << c.infos;
    if (c.reaches) {
      EXPECT_EQ(got, c.infos);
    }
  }
}

TEST_F(SdkTest, FailedRealNameCheckIsIgnored) {
  config.realNameSucceeds = false;
  channel::Plugin::Configure(config);
  auto* sdk = SdkEventHandle::Inst();
  Step(2);
  int calls = 0;
  SdkEventHandle::FcmCallBack = [&](const std::string&) { ++calls; };
  sdk->checkFcm();
  Step(3);
  EXPECT_EQ(calls, 0);
  // The failed check was delivered and dropped, not left waiting.
  EXPECT_EQ(channel::Plugin::pendingReports(), 0u);
}

TEST_F(SdkTest, RoleReportsPassThroughUnchanged) {
  auto* sdk = SdkEventHandle::Inst();
  auto role = std::make_shared<channel::RoleInfo>();
  role->serverName = "S1";
  role->gameRoleName = "Ash \"the\" Bold";
  role->gameRoleLevel = "12";
  role->friendlist = "[]";
  sdk->reportCreateRole(role);
  sdk->reportEnterGame(role);
  // Changed after two reports were made: the second must still read 12 below, so a report keeps
  // the values of its own moment.
  role->gameRoleLevel = "13";
  sdk->reportUpLv(role);
  sdk->reportEnterGame(nullptr);
  sdk->reportCreateRole(nullptr);
  sdk->reportUpLv(nullptr);
  const auto& reports = channel::Plugin::roleReports();
  // Six calls give three reports, since a null role is dropped for each of the three kinds of
  // call.
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].kind, "create");
  EXPECT_EQ(reports[1].kind, "enter");
  // A level-up goes to the plugin as another "enter" report with the new level, not as a kind of
  // its own.
  EXPECT_EQ(reports[2].kind, "enter");
  EXPECT_EQ(reports[0].role.gameRoleName, "Ash \"the\" Bold");
  EXPECT_EQ(reports[1].role.gameRoleLevel, "12");
  EXPECT_EQ(reports[2].role.gameRoleLevel, "13");
  EXPECT_TRUE(Logged(LogType::Log, "\"gameRoleName\":\"Ash \\\"the\\\" Bold\""));
}

TEST_F(SdkTest, ChannelQuestionsAnswerFromTheSettings) {
  config.channelType = 9;
  config.channelName = "river";
  config.hasExitDialog = true;
  channel::Plugin::Configure(config);
  auto* sdk = SdkEventHandle::Inst();
  // No frame is stepped here: these answers come straight from the settings.
  EXPECT_EQ(sdk->channelType(), 9);
  EXPECT_EQ(sdk->channelName(), "river");
  EXPECT_TRUE(sdk->isChannedlHasExitDialog());
}

TEST_F(SdkTest, ExitFlowEndsTheGame) {
  auto* sdk = SdkEventHandle::Inst();
  Step(2);
  sdk->exit();
  // exit() only starts the flow; the quit request follows in a later frame.
  EXPECT_FALSE(eng::Engine::quitRequested());
  ASSERT_TRUE(StepUntil([] { return eng::Engine::quitRequested(); }, 10));
}

}  // namespace
