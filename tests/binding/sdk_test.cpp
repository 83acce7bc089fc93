// The channel SDK bridge and its records from a script.
#include <gtest/gtest.h>

#include "binding_fixture.h"
#include "platform/channel/channel.h"
#include "sdk/sdk_event_handle.h"

namespace zarvo::test {

// Fixture with a configured channel plug-in. The user and channel values are set before the script
// first reads the bridge's Inst, and two frames let the initialisation report arrive, so tests can
// expect isInit to be true and login to answer with this user.
class SdkBindingTest : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    channel::Config c;
    c.userId = "u-5";
    c.userName = "Ren";
    c.channelName = "harbour";
    c.channelType = 4;
    channel::Plugin::Configure(c);
    env->Eval("var S = host.Zarvo.SdkEventHandle; var sdk = S.Inst;");
    Step(2);  // the listener starts and the plug-in reports its initialisation
  }
};

TEST_F(SdkBindingTest, HooksSetFromAScriptGetTheRecords) {
  EXPECT_EQ(Eval("S.isInit"), "true");
  // The user record is also an instance of ErrorInfo, so a hook can read error fields on it. The
  // FCM hook gets JSON text rather than an object and has to parse it; checkFcm is answered with
  // FunctionType 105.
  env->Eval("var got = []; S.LoginSuccess = u => got.push(u.uid + '/' + u.userName + '/' + (u instanceof host.channel.ErrorInfo));"
            "S.FcmCallBack = t => got.push(JSON.parse(t).FunctionType);"
            "sdk.login(); sdk.checkFcm();");
  Step(1);
  EXPECT_EQ(Eval("got.join()"), "u-5/Ren/true,105");
  EXPECT_EQ(Eval("sdk.channelType() + ' ' + sdk.channelName()"), "4 harbour");
}

TEST_F(SdkBindingTest, RoleRecordsAreMadeAndFilledByTheScripts) {
  // Four calls leave two reports: null and undefined roles are dropped without an exception. The
  // report from reportUpLv is recorded with the kind "enter".
  env->Eval("var r = new host.channel.RoleInfo(); r.serverName = 'S9'; r.gameRoleName = 'Kai';"
            "r.gameRoleLevel = '30'; r.friendlist = '[1,2]'; sdk.reportCreateRole(r); sdk.reportUpLv(r);"
            "sdk.reportEnterGame(null); sdk.reportCreateRole(undefined);");
  const auto& reports = channel::Plugin::roleReports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].kind, "create");
  EXPECT_EQ(reports[1].kind, "enter");
  EXPECT_EQ(reports[1].role.gameRoleName, "Kai");
  EXPECT_EQ(reports[1].role.friendlist, "[1,2]");
  EXPECT_EQ(Eval("var s = new host.channel.ShareInfo(); s.title = 't'; s.title"), "t");
  EXPECT_EQ(Eval("var e = new host.channel.UserInfo(); e.errMsg = 'x'; e.token = 'k'; e.errMsg + e.token"), "xk");
}

TEST_F(SdkBindingTest, PluginReportsCalledByAScript) {
  env->Eval("var fails = []; S.LoginFail = e => fails.push(e.errMsg);"
            "var err = new host.channel.ErrorInfo(); err.errMsg = 'denied'; sdk.onLoginFailed(err);"
            "S.FcmCallBack = t => fails.push(t); sdk.onSucceed('{\"FunctionType\":104}');");
  // Only "denied" is there: a report with FunctionType 104 does not reach FcmCallBack, unlike the
  // 105 of checkFcm.
  EXPECT_EQ(Eval("fails.join()"), "denied");
  // The two login reports need a record and raise without one, while onSucceed accepts null.
  EXPECT_NE(Thrown("sdk.onLoginFailed(null)"), "no exception");
  EXPECT_NE(Thrown("sdk.onLoginSuccess(undefined)"), "no exception");
  EXPECT_EQ(Thrown("sdk.onSucceed(null)"), "no exception");
  EXPECT_EQ(Eval("typeof sdk.exit"), "undefined");  // no binding
}

}  // namespace zarvo::test
