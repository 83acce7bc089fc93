// Script modules are evaluated strictly in the order their loads started.
#include <gtest/gtest.h>

#include <cstdio>

#include "base/global.h"
#include "resources/load_manager.h"
#include "script/crypto_utils.h"
#include "script/js_loader.h"
#include "script_fixture.h"

namespace zarvo::test {
namespace {

using Zarvo::AssetType;
using Zarvo::JsLoader;
using Zarvo::LoadState;

class EvalQueueTest : public ScriptTest {
 protected:
  void LoadGame() {
    lm().Load("res/js/core", AssetType::Js, {}, 1);
    lm().Load("res/js/lander", AssetType::Js, {}, 1);
  }
  bool Waiting(const std::string& url) {
    for (auto& l : JsLoader::_EvalList)
      if (l->asset() && l->asset()->url == url && l->state() == LoadState::WaitEval) return true;
    return false;
  }
  bool Succeeded(const std::string& url) {
    auto* r = lm().GetAsset(url);
    return r && r->state == Zarvo::AssetState::Success;
  }
};

// A module is evaluated under its url: stacks of its code name the module, line and column.
TEST_F(EvalQueueTest, StacksOfAModulesCodeNameTheModule) {
  PutModule("res/js/core", Marker("core"));
  PutModule("res/js/lander", "var x = 1;\nglobalThis.where = function () {\n  return new Error('here').stack;\n};\n" +
                                 Marker("lander"));
  LoadGame();
  ASSERT_TRUE(StepUntil([&] { return Order() == "core,lander"; }));
  const std::string stack = Eval("globalThis.where()");
  EXPECT_NE(stack.find("res/js/lander:3:10"), std::string::npos) << stack;
}

TEST_F(EvalQueueTest, LanderArrivingFirstWaitsForCore) {
  PutModule("res/js/core", Marker("core"));
  PutModule("res/js/lander", Marker("lander"));
  server.Hold("res/js/core.qvx");
  LoadGame();
  ASSERT_TRUE(StepUntil([&] { return Waiting("res/js/lander"); }));
  Step(5);
  EXPECT_EQ(Order(), "");  // lander has arrived but core has not
  EXPECT_FALSE(Succeeded("res/js/lander"));
  server.Release("res/js/core.qvx");
  ASSERT_TRUE(StepUntil([&] { return Order() != ""; }));
  EXPECT_EQ(Order(), "core");  // core at once, lander in a following frame
  Step();
  EXPECT_EQ(Order(), "core,lander");
  EXPECT_TRUE(Succeeded("res/js/core"));
  EXPECT_TRUE(Succeeded("res/js/lander"));
  EXPECT_TRUE(JsLoader::_EvalList.empty());
}

TEST_F(EvalQueueTest, CoreFailingOnceLetsLanderGoFirstAndIsEvaluatedAfterItsRetry) {
  PutModule("res/js/lander", Marker("lander"));
  server.Hold("res/js/lander.qvx");
  LoadGame();  // core is not on the server yet: its first load fails
  ASSERT_TRUE(StepUntil([&] {
    auto* core = lm().GetAsset("res/js/core");
    return server.Hits("res/js/core.qvx") == 1 && core && core->state == Zarvo::AssetState::Wait;
  }));
  EXPECT_EQ(Order(), "");
  PutModule("res/js/core", Marker("core"));
  server.Release("res/js/lander.qvx");
  ASSERT_TRUE(StepUntil([&] { return Order() == "lander"; }));
  ASSERT_TRUE(StepUntil([&] { return Order() == "lander,core"; }));
  EXPECT_TRUE(Succeeded("res/js/core"));
}

TEST_F(EvalQueueTest, ThrowingModuleStaysFirstAndIsEvaluatedAgain) {
  PutModule("res/js/core",
            "globalThis.coreTries = (globalThis.coreTries || 0) + 1;"
            "if (coreTries === 1) throw new Error('core not ready');" + Marker("core"));
  PutModule("res/js/lander", Marker("lander"));
  server.Hold("res/js/lander.qvx");
  LoadGame();
  ASSERT_TRUE(StepUntil([&] { return Logged(eng::LogType::Exception, "core not ready"); }));
  Step(10);
  EXPECT_EQ(Order(), "");
  EXPECT_TRUE(Waiting("res/js/core"));  // still first, its resource not completed
  EXPECT_FALSE(Succeeded("res/js/core"));
  EXPECT_EQ(Eval("coreTries"), "1");
  // Another script load ending runs the step again: core is evaluated anew, then lander.
  server.Release("res/js/lander.qvx");
  ASSERT_TRUE(StepUntil([&] { return Order() == "core,lander"; }));
  EXPECT_EQ(Eval("coreTries"), "2");
  EXPECT_TRUE(Succeeded("res/js/core"));
}

TEST_F(EvalQueueTest, UndecryptableTextBlocksTheModulesBehindIt) {
  Zarvo::Config::DecryptTs = true;
  Zarvo::CryptoUtils::TsKey = std::vector<uint8_t>(16, 'k');
  PutModule("res/js/core", "zz not hex");
  PutModule("res/js/lander", Marker("lander"));
  LoadGame();
  ASSERT_TRUE(StepUntil([&] { return Logged(eng::LogType::Exception, "not a hex digit"); }));
  Step(30);
  EXPECT_EQ(Order(), "");
  ASSERT_FALSE(JsLoader::_EvalList.empty());
  EXPECT_EQ(JsLoader::_EvalList.front()->asset()->url, "res/js/core");
  EXPECT_NE(JsLoader::_EvalList.front()->state(), LoadState::WaitEval);
  for (const auto& l : logs()) EXPECT_EQ(l.text.find("kkkkkkkkkkkkkkkk"), std::string::npos);
}

TEST_F(EvalQueueTest, LoadFailedForGoodLeavesTheQueue) {
  PutModule("res/js/lander", Marker("lander"));
  LoadGame();  // core is never on the server and is not in a manifest: two retries, then failed
  // Lander goes as soon as core's first failure took core out of the queue.
  ASSERT_TRUE(StepUntil([&] { return Order() == "lander"; }));
  auto* core = lm().GetAsset("res/js/core");
  ASSERT_NE(core, nullptr);
  ASSERT_TRUE(StepUntil([&] { return core->state == Zarvo::AssetState::Fail; }, 6000));
  EXPECT_EQ(server.Hits("res/js/core.qvx"), 3);
  EXPECT_TRUE(JsLoader::_EvalList.empty());
}

TEST_F(EvalQueueTest, PlainTextsAreEvaluatedExactlyAsLoadedWhenNotDecrypting) {
  server.Put("js/plain.js", "globalThis.plain = 'as loaded';");
  lm().LoadJs("js/plain.js");
  ASSERT_TRUE(StepUntil([&] { return Succeeded("js/plain.js"); }));
  EXPECT_EQ(Eval("plain"), "as loaded");
}

TEST_F(EvalQueueTest, RequireReadsModulesTheLoadManagerHolds) {
  server.Put("js/helper.js", "exports.greet = n => 'hello ' + n;");
  PutModule("res/js/core", "globalThis.greeting = require('js/helper.js').greet('core');");
  // A helper is loaded as a text (a Js resource would itself be evaluated as a chunk).
  lm().LoadTxt("js/helper.js");
  ASSERT_TRUE(StepUntil([&] { return Succeeded("js/helper.js"); }));
  lm().LoadJs("res/js/core");
  ASSERT_TRUE(StepUntil([&] { return Succeeded("res/js/core"); }));
  EXPECT_EQ(Eval("greeting"), "hello core");
  EXPECT_EQ(Eval("try { require('js/absent.js'); 'found' } catch (e) { e.message }"),
            "module not found: js/absent.js");
}

}  // namespace
}  // namespace zarvo::test
