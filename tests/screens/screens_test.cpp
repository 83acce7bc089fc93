/*
 * Checks the boot screens frame by frame: the update progress screen, the message box with its
 * countdown and restart, the toasts, and a boot whose channel fails to start. The engine runs on a
 * manual clock, so ceilings, countdowns and lifetimes are checked by adding up the frames passed
 * to Step. Views are mostly reached through their singletons, and HasInstance is used where asking
 * for the instance would create it. Restarts and quits are read from flags of the device and
 * engine layers, since the test process itself goes on.
 */
#include <gtest/gtest.h>

#include "base/global.h"
#include "host/app.h"
#include "host/boot.h"
#include "platform/channel/channel.h"
#include "platform/device/device.h"
#include "platform/toolkit/renderer.h"
#include "platform/toolkit/timers.h"
#include "screens/a_qvx.h"
#include "screens/lan.h"
#include "screens/msg_box_view.h"
#include "screens/msg_text.h"
#include "screens/res_update_view.h"
#include "screens_fixture.h"
#include "sdk/sdk_event_handle.h"

namespace {

using namespace Zarvo;
using zarvo::test::ScreensTest;

// A missing label gives a text no test expects, so the check fails instead of dereferencing null.
std::string Label(ZTextField* t) { return t ? t->text() : "<none>"; }

TEST_F(ScreensTest, BootPackageItemsAreTheHostsClassesWithTheirChildren) {
  auto res = UI_ResUpdate::CreateInstance();
  ASSERT_NE(res, nullptr);
  EXPECT_NE(res->m_bar, nullptr);
  EXPECT_NE(res->m_bar->m_barLight, nullptr);
  EXPECT_NE(res->m_lbBar, nullptr);
  EXPECT_NE(res->m_imgLogo, nullptr);
  EXPECT_NE(res->m_boxInfo, nullptr);
  auto app = UI_AppUpdate::CreateInstance();
  ASSERT_NE(app, nullptr);
  for (void* p : {(void*)app->m_bar, (void*)app->m_lbBar, (void*)app->m_btnSure, (void*)app->m_lbInfo,
                  (void*)app->m_lbNet, (void*)app->m_btnCancel, (void*)app->m_box})
    EXPECT_NE(p, nullptr);
  EXPECT_NE(app->m_btnSure->m_icon0, nullptr);
  EXPECT_NE(app->m_btnSure->m_icon1, nullptr);
  auto box = UI_MsgBox::CreateInstance();
  ASSERT_NE(box, nullptr);
  EXPECT_NE(box->m_btnSure, nullptr);
  EXPECT_NE(box->m_lbRefresh, nullptr);
  EXPECT_NE(box->m_lbInfo, nullptr);
  auto toast = UI_MsgText::CreateInstance();
  ASSERT_NE(toast, nullptr);
  EXPECT_NE(toast->m_lbInfo, nullptr);
  EXPECT_NE(toast->m_t0, nullptr);
  EXPECT_EQ(gui::Package::GetItemByURL(UI_ResUpdate::URL)->name, "ResUpdate");
  EXPECT_FALSE(Logged(eng::LogType::Error, "ui/a_qvx"));
}

// Ten frames of 0.01 s are the tenth of a second in which the bar climbs to 5; the 3 s that follow
// must not move it past that ceiling.
TEST_F(ScreensTest, BarReachesTheFirstCeilingAfterATenthOfASecondAndHolds) {
  auto& view = ResUpdateView::Inst();
  view.Show();
  ASSERT_NE(view.view(), nullptr);
  EXPECT_TRUE(OnRoot(view.view()));
  EXPECT_EQ(view.view()->drawOrder(), BeforeLayer::Update);
  EXPECT_EQ(view.maxProgress, 5);
  EXPECT_EQ(Label(view.view()->m_lbBar), Lan::ID_1);
  Step(10, 0.01f);
  EXPECT_NEAR(view.curProgress(), 5, 1e-4);
  EXPECT_EQ(Label(view.view()->m_lbBar), "正在检查资源5%");
  Step(60, 0.05f);
  EXPECT_EQ(view.curProgress(), 5);
}

// While the bar creeps, every frame is drawn; once it holds at its ceiling the screen shows the
// same frame and is not drawn again (the target keeps that frame); a new ceiling draws again.
TEST_F(ScreensTest, TheUpdateScreenIsDrawnAgainOnlyWhileItChanges) {
  auto& view = ResUpdateView::Inst();
  view.Show();
  const int before = gui::Renderer::framesDrawn();
  Step(10, 0.01f);  // creeping to 5
  EXPECT_GE(gui::Renderer::framesDrawn() - before, 9);
  // Three more frames absorb rounding in the summed frame times, so the bar sits exactly on 5
  // before the count is taken.
  Step(3, 0.01f);   // at the ceiling
  ASSERT_EQ(view.curProgress(), 5);
  const int held = gui::Renderer::framesDrawn();
  const auto shown = gui::Renderer::LastFrame();
  ASSERT_TRUE(shown);
  Step(30, 0.02f);
  EXPECT_EQ(gui::Renderer::framesDrawn(), held);
  const auto still = gui::Renderer::LastFrame();
  ASSERT_TRUE(still);
  EXPECT_EQ(still->pixels, shown->pixels);
  view.SetCeiling(15, "version.txt read");
  // All ten frames of this 0.2 s climb change the screen, so the draw count must rise by exactly
  // 10.
  Step(10, 0.02f);
  EXPECT_EQ(gui::Renderer::framesDrawn() - held, 10);
  EXPECT_NE(gui::Renderer::LastFrame()->pixels, shown->pixels);
}

TEST_F(ScreensTest, LabelShowsTheWholePartAndNeverMoreThanAHundred) {
  auto& view = ResUpdateView::Inst();
  view.Show();
  // The label drops the fraction, so 42.7 reads 42%, while the bar keeps the full value.
  view.maxProgress = 42.7f;
  Step(100, 0.02f);
  EXPECT_EQ(Label(view.view()->m_lbBar), "正在检查资源42%");
  EXPECT_NEAR(view.view()->m_bar->value(), 42.7, 1e-3);
  // A ceiling above 100 is cut to 100 in the label and in the bar, whose light then sits at the
  // bar's full width.
  view.maxProgress = 140;
  Step(200, 0.02f);
  EXPECT_EQ(Label(view.view()->m_lbBar), "正在检查资源100%");
  EXPECT_EQ(view.view()->m_bar->value(), 100);
  EXPECT_NEAR(view.view()->m_bar->m_barLight->x(), view.view()->m_bar->width(), 1e-3);
}

TEST_F(ScreensTest, ALowerCeilingHoldsTheBarWhereItIs) {
  auto& view = ResUpdateView::Inst();
  view.Show();
  view.maxProgress = 50;
  Step(100, 0.02f);
  EXPECT_EQ(view.curProgress(), 50);
  // The ceiling is now below the bar's 50; progress does not run backwards.
  view.maxProgress = 20;
  Step(10, 0.02f);
  EXPECT_EQ(view.curProgress(), 50);
  EXPECT_EQ(Label(view.view()->m_lbBar), "正在检查资源50%");
}

TEST_F(ScreensTest, HiddenScreenIsGoneAboutAFifthOfASecondAfterTheBarIsFull) {
  auto& view = ResUpdateView::Inst();
  view.Show();
  view.maxProgress = 100;
  Step(150, 0.02f);
  ASSERT_EQ(view.curProgress(), 100);
  // Kept because the view can't be asked for after it is gone; OnRoot compares only the address.
  auto* shown = view.view();
  view.Hide();
  float elapsed = 0;
  while (ResUpdateView::HasInstance() && elapsed < 1) {
    Step(1, 0.01f);
    elapsed += 0.01f;
  }
  EXPECT_FALSE(ResUpdateView::HasInstance());
  EXPECT_NEAR(elapsed, 0.2f, 0.015f);
  EXPECT_FALSE(OnRoot(shown));
}

TEST_F(ScreensTest, DisposeRemovesTheScreenAtOnceAndStopsItsWork) {
  auto& view = ResUpdateView::Inst();
  view.Show();
  view.maxProgress = 80;
  Step(20, 0.02f);
  auto* shown = view.view();
  const size_t before = root()->numChildren();
  view.Dispose();
  EXPECT_FALSE(ResUpdateView::HasInstance());
  EXPECT_FALSE(OnRoot(shown));
  EXPECT_EQ(root()->numChildren(), before - 1);
  // Gives leftover timers or updates of the disposed view frames to run in, where a fault would be
  // logged as an exception.
  Step(5);
  EXPECT_FALSE(Logged(eng::LogType::Exception, ""));
}

class MsgBoxTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    device::Support::Configure({.installerCommand = "", .refuseRestart = false, .argv = {"zarvo-host"}});
    App::Inst().Run();
  }
  void Click(gui::Object* o) { o->DispatchEvent(gui::Events::Click); }
};

TEST_F(MsgBoxTest, CountsDownFromThreeAndRestartsAboutThreeSecondsLater) {
  auto& box = MsgBoxView::Inst();
  ASSERT_NE(box.view(), nullptr);
  EXPECT_TRUE(OnRoot(box.view()));
  EXPECT_EQ(box.view()->drawOrder(), BeforeLayer::MsgBox);
  box.Show("网络断开", 3, {});
  EXPECT_EQ(Label(box.view()->m_lbInfo), "网络断开");
  EXPECT_EQ(Label(box.view()->m_lbRefresh), "3秒后自动刷新");
  // 3 - 4 * 0.125 = 2.5, and 0.125 is exact in binary, so the countdown lands on the half itself
  // and the rounding rule is really tested.
  Step(4, 0.125f);  // 2.5 left: halves go to even
  EXPECT_EQ(Label(box.view()->m_lbRefresh), "2秒后自动刷新");
  Step(2, 0.125f);  // 2.25
  EXPECT_EQ(Label(box.view()->m_lbRefresh), "2秒后自动刷新");
  Step(2, 0.125f);  // 2.0
  Step(4, 0.125f);  // 1.5: even again
  EXPECT_EQ(Label(box.view()->m_lbRefresh), "2秒后自动刷新");
  EXPECT_FALSE(device::Support::RestartPending());
  // So far 4 + 2 + 2 + 4 = 12 frames of 0.125 s have run, which is 1.5 s.
  float elapsed = 1.5f;
  while (!device::Support::RestartPending() && elapsed < 5) {
    Step(1, 0.05f);
    elapsed += 0.05f;
  }
  EXPECT_TRUE(device::Support::RestartPending());
  EXPECT_NEAR(elapsed, 3.0f, 0.06f);
  EXPECT_FALSE(OnRoot(box.view()));
}

TEST_F(MsgBoxTest, CallbackAnsweringTrueKeepsTheBoxAndSkipsTheRestart) {
  auto& box = MsgBoxView::Inst();
  int calls = 0;
  // A time of -1 means no countdown, so the refresh label is blank and only the click calls back.
  box.Show("keep me", -1, [&] {
    ++calls;
    return true;
  });
  EXPECT_EQ(Label(box.view()->m_lbRefresh), "");
  Click(box.view()->m_btnSure);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(OnRoot(box.view()));
  EXPECT_FALSE(device::Support::RestartPending());
  // Showing again binds the click once: one click, one call.
  box.Show("again", -1, [&] {
    ++calls;
    return true;
  });
  Click(box.view()->m_btnSure);
  EXPECT_EQ(calls, 2);
}

TEST_F(MsgBoxTest, WithoutACallbackTheButtonRestartsAndRemovesTheBox) {
  auto& box = MsgBoxView::Inst();
  box.Show("restart", -1, {});
  Click(box.view()->m_btnSure);
  EXPECT_TRUE(device::Support::RestartPending());
  EXPECT_FALSE(OnRoot(box.view()));
}

TEST_F(MsgBoxTest, RefusedRestartQuits) {
  device::Support::Configure({.installerCommand = "", .refuseRestart = true, .argv = {}});
  auto& box = MsgBoxView::Inst();
  // A callback answering false lets the restart go ahead; as it is refused here, the host quits
  // instead.
  box.Show("restart", -1, [] { return false; });
  Click(box.view()->m_btnSure);
  EXPECT_FALSE(device::Support::RestartPending());
  EXPECT_TRUE(eng::Engine::quitRequested());
}

// Hide takes the box off the stage but keeps its view, so a later Show still updates the texts
// without adding it again.
TEST_F(MsgBoxTest, ShowAfterHideSetsTheBoxButDoesNotPutItBack) {
  auto& box = MsgBoxView::Inst();
  box.Show("first", -1, {});
  box.Hide();
  EXPECT_FALSE(OnRoot(box.view()));
  box.Show("second", 4, {});
  EXPECT_FALSE(OnRoot(box.view()));
  EXPECT_EQ(Label(box.view()->m_lbInfo), "second");
  EXPECT_EQ(Label(box.view()->m_lbRefresh), "4秒后自动刷新");
}

TEST_F(MsgBoxTest, BoxMadeBeforeTheBootSetUpTheUiStillShows) {
  // A fresh engine whose boot has not reached the UI set-up: the box makes sure of it.
  eng::Engine::Shutdown();
  // The new engine has no UiManager yet, so the box's own creation has to set the UI up.
  RestartEngine();
  EXPECT_FALSE(UiManager::HasInstance());
  MsgBoxView::Inst().Show(Lan::ID_9, -1, {});
  ASSERT_NE(MsgBoxView::Inst().view(), nullptr);
  EXPECT_TRUE(OnRoot(MsgBoxView::Inst().view()));
  EXPECT_EQ(Label(MsgBoxView::Inst().view()->m_lbInfo), Lan::ID_9);
}

// A script's 16 MiB message: the box and a toast show its first MaxShownBytes, cut at a
// character, and lay that out (the text is all multi-byte, so a cut inside a character shows).
TEST_F(MsgBoxTest, AHugeMessageIsShownCutAtABound) {
  // The repeated piece is 13 bytes in UTF-8 (four characters of 3 and a space), so the loop stops
  // at 1290556 copies, 16777228 bytes.
  std::string huge;
  while (huge.size() < (16u << 20)) huge += "网络断开 ";
  MsgBoxView::Inst().Show(huge, -1, {});
  MsgText::ShowMsg(huge);
  auto* toast = dynamic_cast<UI_MsgText*>(root()->GetChildAt(root()->numChildren() - 1));
  ASSERT_NE(toast, nullptr);
  for (auto* label : {MsgBoxView::Inst().view()->m_lbInfo, toast->m_lbInfo}) {
    const std::string shown = Label(label);
    // The 3 extra bytes are the UTF-8 ellipsis added after the cut; what comes before it must
    // match the start of the message byte for byte.
    EXPECT_LE(shown.size(), MaxShownBytes + 3);
    EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6");
    EXPECT_EQ(huge.compare(0, shown.size() - 3, shown, 0, shown.size() - 3), 0);
    EXPECT_GT(label->textHeight(), 0);
  }
  EXPECT_EQ(ShownText("short"), "short");
  Step(3);
}

TEST_F(ScreensTest, TwoToastsInOneFrameAreEachDisposedAtTheirOwnEnd) {
  const size_t before = root()->numChildren();
  MsgText::ShowMsg("one");
  Step(10, 0.05f);
  MsgText::ShowMsg("two");
  MsgText::ShowMsg("three");
  EXPECT_EQ(root()->numChildren(), before + 3);
  std::vector<std::string> texts;
  for (size_t i = before; i < root()->numChildren(); ++i) {
    auto* t = dynamic_cast<UI_MsgText*>(root()->GetChildAt(i));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->drawOrder(), BeforeLayer::MsgText);
    texts.push_back(Label(t->m_lbInfo));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"one", "two", "three"}));
  // The later two are 1.6 s old after this; 12 more frames bring them to 2.2 s, past the age at
  // which the first was gone.
  Step(32, 0.05f);  // 2.1 s after the first: it is gone, the others still play
  EXPECT_EQ(root()->numChildren(), before + 2);
  Step(12, 0.05f);
  EXPECT_EQ(root()->numChildren(), before);
}

}  // namespace

namespace {

using namespace Zarvo;
using zarvo::test::ScreensTest;

// The channel reports failure after 0.2 s, well inside the 0.6 s stepped. The boot must then stay
// at its first ceiling, 5, and leave isInit false, with a box that has no countdown and waits for
// the click.
TEST_F(ScreensTest, FailedChannelInitShowsTheRestartBoxAndTheBootStops) {
  channel::Plugin::Configure({.initSucceeds = false, .initDelay = 0.2f, .initError = "no channel"});
  CreateBootScene();
  Step(30, 0.02f);
  ASSERT_TRUE(MsgBoxView::HasInstance());
  auto* box = MsgBoxView::Inst().view();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(OnRoot(box));
  EXPECT_EQ(box->m_lbInfo->text(), Lan::ID_9);
  EXPECT_EQ(box->m_lbRefresh->text(), "");
  EXPECT_FALSE(SdkEventHandle::isInit);
  EXPECT_EQ(ResUpdateView::Inst().maxProgress, 5);
  box->m_btnSure->DispatchEvent(gui::Events::Click);
  // Whether a restart is allowed is not configured in this test, so quitting counts as well.
  EXPECT_TRUE(device::Support::RestartPending() || eng::Engine::quitRequested());
}

}  // namespace
