// Main::InitJs: the script host start, in order, with the real gsap library from npm.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/app.h"
#include "host/main.h"
#include "resources/load_manager.h"
#include "screens/res_update_view.h"
#include "script/js_loader.h"
#include "script_fixture.h"

namespace zarvo::test {
namespace {

using Zarvo::Main;

// ResourcesTest without the fixture's own environment: InitJs makes it.
class InitJsTest : public ResourcesTest {
 protected:
  void SetUp() override {
    ResourcesTest::SetUp();
    main = &Main::Inst();
    main->set_enabled(false);  // its boot start-up is another test's business
  }
  void TearDown() override {
    if (main->env()) main->env()->Dispose();
    // The list is static, so loads still queued when a test ends would otherwise show up in the
    // next one.
    Zarvo::JsLoader::_EvalList.clear();
    ResourcesTest::TearDown();
  }
  std::string Eval(const std::string& code) { return main->env()->EvalToString(code); }
  void PutGsap() {
    // The library comes from the source tree and is served as a built-in resource, so InitJs finds
    // it without the content server.
    std::string gsap = ReadFile(std::filesystem::path(ZARVO_SOURCE_DIR) / "node_modules/gsap/dist/gsap.min.js");
    ASSERT_FALSE(gsap.empty()) << "npm's gsap is installed by ./run setup";
    PutBuiltin("js/gsap.js", gsap);
  }
  void PutModule(const std::string& url, const std::string& text) {
    // The server knows the module as its url plus ".qvx", while the text inside the archive is
    // stored under the bare url.
    server.Put(url + ".qvx", ArchiveBytes({TextInput(url, text)}));
  }
  Main* main = nullptr;
};

TEST_F(InitJsTest, StartsEnvironmentLibraryAndRequestsCoreThenLander) {
  PutGsap();
  PutModule("res/js/core", "globalThis.order = ['core']; console.log('core evaluated');");
  PutModule("res/js/lander", "order.push('lander');");
  // Starts below 90 so that the check after InitJs shows the call itself raised the ceiling.
  Zarvo::ResUpdateView::Inst().maxProgress = 85;
  main->InitJs();
  ASSERT_TRUE(main->env());
  EXPECT_EQ(Zarvo::App::Inst().jsEnv, main->env());
  EXPECT_EQ(Zarvo::ResUpdateView::Inst().maxProgress, 90);
  EXPECT_EQ(Eval("typeof host.Zarvo.Timer"), "function");
  // The callback shapes of ScriptSettings.OnInit.
  EXPECT_TRUE(main->env()->HasCallbackShape(typeid(void(bool))));
  EXPECT_TRUE(main->env()->HasCallbackShape(typeid(std::string(int32_t))));
  EXPECT_TRUE(main->env()->HasCallbackShape(typeid(void(float))));
  // The library was evaluated; a plain object tweens with it.
  EXPECT_EQ(Eval("var o = {x: 0}; window.gsap.to(o, {x: 100, duration: 1}).progress(1); o.x"), "100");
  // Both entries exist as soon as InitJs returns, before a frame is stepped; the modules run only
  // in the frames below. Setting progress to 1 above put the tween at its end, so that needed no
  // frame either.
  auto* core = lm().GetAsset("res/js/core");
  auto* lander = lm().GetAsset("res/js/lander");
  ASSERT_TRUE(core && lander);
  EXPECT_EQ(core->type, Zarvo::AssetType::Js);
  EXPECT_EQ(core->clearTime, 1);
  // The fallback to an empty array keeps the polling expression from throwing while core has not
  // yet created the order.
  ASSERT_TRUE(StepUntil([&] { return Eval("(globalThis.order || []).join()") == "core,lander"; }));
  EXPECT_TRUE(Logged(eng::LogType::Log, "core evaluated"));
}

TEST_F(InitJsTest, MissingLibraryIsSkipped) {
  main->InitJs();
  // No library was put in place, so nothing defined window; the start still goes on to the ceiling
  // of 90 and the request for core.
  EXPECT_EQ(Eval("typeof window"), "undefined");
  EXPECT_EQ(Zarvo::ResUpdateView::Inst().maxProgress, 90);
  EXPECT_NE(lm().GetAsset("res/js/core"), nullptr);
}

TEST_F(InitJsTest, BrokenLibraryEndsTheStartBeforeAnyModule) {
  PutBuiltin("js/gsap.js", "throw new Error('library broken');");
  Zarvo::ResUpdateView::Inst().maxProgress = 85;
  main->InitJs();
  EXPECT_TRUE(Logged(eng::LogType::Exception, "library broken"));
  // The script error is logged instead of leaving InitJs, and the start stops there: the ceiling
  // stays at 85 and neither module is requested.
  EXPECT_EQ(Zarvo::ResUpdateView::Inst().maxProgress, 85);
  EXPECT_EQ(lm().GetAsset("res/js/core"), nullptr);
  EXPECT_EQ(lm().GetAsset("res/js/lander"), nullptr);
}

TEST_F(InitJsTest, UpdateServicesTheEnvironmentAndDestroyDisposesIt) {
  main->InitJs();
  Eval("var fired = false; setTimeout(() => { fired = true; }, 0);");
  Step();
  // SetUp disabled Main, so the test calls its frame method by hand; the timer's callback needs
  // that call even with a delay of 0.
  main->OnFrame();
  EXPECT_EQ(Eval("fired"), "true");
  // Taken before the destruction, so the environment can still be asked whether it was disposed
  // once Main is gone.
  auto env = main->env();
  eng::SceneObject::DestroyNow(main->sceneObject());
  EXPECT_TRUE(env->disposed());
  EXPECT_FALSE(Zarvo::App::Inst().jsEnv);
}

}  // namespace
}  // namespace zarvo::test
