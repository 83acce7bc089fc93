// The boot screens driven from a script, over the real boot package.
#include <gtest/gtest.h>

#include <filesystem>

#include "binding_fixture.h"
#include "host/app.h"
#include "host/ui_manager.h"
#include "platform/device/device.h"
#include "platform/toolkit/stage.h"
#include "screens/a_qvx.h"
#include "screens/lan.h"
#include "screens/msg_box_view.h"
#include "screens/res_update_view.h"

namespace zarvo::test {

// Fixture that runs the real boot screens. The built-in ui files are copied into the test's assets
// folder first, because the app and the UI manager started afterwards work from there; the update
// screen is shown last. Tests steer the screens from script and check the native singletons.
class ScreensBindingTest : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    namespace fs = std::filesystem;
    fs::create_directories(assets() / "ui");
    for (auto& e : fs::directory_iterator(fs::path(ZARVO_BUILTIN_DIR) / "ui"))
      fs::copy_file(e.path(), assets() / "ui" / e.path().filename());
    device::Support::Configure({.installerCommand = "", .refuseRestart = false, .argv = {"zarvo-host"}});
    Zarvo::App::Inst().Run();
    Zarvo::UiManager::Inst().Init();
    Zarvo::ResUpdateView::Inst().Show();
  }
};

TEST_F(ScreensBindingTest, AScriptRaisesTheCeilingAndEndsTheUpdateScreen) {
  env->Eval("var v = host.Zarvo.ResUpdateView.Inst; v.maxProgress = 100; v.speed = 4;");
  // The constructor hands back the existing singleton, so new does not make a second screen.
  EXPECT_EQ(Eval("v === new host.Zarvo.ResUpdateView()"), "true");
  EXPECT_EQ(Zarvo::ResUpdateView::Inst().maxProgress, 100);
  // 60 frames of 0.02 s are 1.2 s, enough to reach the ceiling of 100; the progress then stays
  // there.
  Step(60, 0.02f);
  EXPECT_EQ(Zarvo::ResUpdateView::Inst().curProgress(), 100);
  env->Eval("v.Hide();");
  // Hide replaces the script's 100 and 4 with its own ceiling and speed. The screen closes over
  // later frames, hence the wait of up to 100 x 0.02 = 2 s.
  EXPECT_EQ(Eval("v.maxProgress + ',' + v.speed"), "150,5");
  ASSERT_TRUE(StepUntil([] { return !Zarvo::ResUpdateView::HasInstance(); }, 100, 0.02f));
}

TEST_F(ScreensBindingTest, DisposeFromAScriptRemovesTheScreenAndTheHandleGoesStale) {
  env->Eval("var v = host.Zarvo.ResUpdateView.Inst; v.Dispose();");
  EXPECT_FALSE(Zarvo::ResUpdateView::HasInstance());
  Step(2);
  EXPECT_NE(Thrown("v.maxProgress = 3"), "no exception");  // its component is gone
}

TEST_F(ScreensBindingTest, MessageBoxShowDefaultsAndCallback) {
  env->Eval("var box = host.Zarvo.MsgBoxView.Inst; box.Show('hello');");
  auto* view = Zarvo::MsgBoxView::Inst().view();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->m_lbInfo->text(), "hello");
  EXPECT_EQ(view->m_lbRefresh->text(), "");  // no countdown by default
  // The click runs the callback once, and as it returns true no restart is pending afterwards.
  env->Eval("var asked = 0; box.Show('keep', 2, function () { asked++; return true; });");
  EXPECT_EQ(view->m_lbRefresh->text(), std::string("2") + Zarvo::Lan::ID_2);
  view->m_btnSure->DispatchEvent(gui::Events::Click);
  EXPECT_EQ(Eval("asked"), "1");
  EXPECT_FALSE(device::Support::RestartPending());
  EXPECT_NE(Thrown("box.Show()"), "no exception");
  env->Eval("box.Hide();");
  Step();
  // Hide takes the view off its parent but does not free it: the pointer fetched earlier is still
  // read here.
  EXPECT_EQ(view->parent(), nullptr);
}

TEST_F(ScreensBindingTest, ToastsFromAScript) {
  // SetUp has already started the app and a screen, so toasts are counted against the number of
  // children found now. After 60 x 0.05 = 3 s both are gone.
  const size_t before = gui::Stage::Inst()->numChildren();
  env->Eval("host.Zarvo.MsgText.ShowMsg('a'); host.Zarvo.MsgText.ShowMsg('b');");
  EXPECT_EQ(gui::Stage::Inst()->numChildren(), before + 2);
  Step(60, 0.05f);
  EXPECT_EQ(gui::Stage::Inst()->numChildren(), before);
}

}  // namespace zarvo::test
