// The script environment: evaluation, errors, CommonJS modules, console, timers on game time,
// promise jobs in the service step, disposal.
#include "platform/jsbridge/env.h"

#include <gtest/gtest.h>

#include "support/engine_fixture.h"
#include "test_types.h"

using bridge_test::MapLoader;

// SetUp prepares only the loader. Each test creates the environment itself, so it can first add
// files that creation reads, such as the startup script.
class EnvTest : public zarvo::test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    loader = std::make_shared<MapLoader>();
  }
  void TearDown() override {
    // env is still null when creation threw, as in the broken startup test.
    if (env) env->Dispose();
    EngineTest::TearDown();
  }
  void Make() { env = jsb::Env::Create(loader); }
  std::string Eval(const std::string& code) { return env->EvalToString(code); }
  std::shared_ptr<MapLoader> loader;
  std::shared_ptr<jsb::Env> env;
};

TEST_F(EnvTest, EvaluatesInGlobalScope) {
  Make();
  env->Eval("var answer = 6 * 7;");
  EXPECT_EQ(Eval("answer"), "42");
}

TEST_F(EnvTest, ThrownErrorCarriesMessageAndScriptStack) {
  Make();
  try {
    // The throw sits on the first line and the call on the second, so chunk:1 in the stack is the
    // place of the throw.
    env->Eval("function inner() { throw new Error('boom'); }\ninner();", "chunk");
    FAIL() << "no error";
  } catch (const jsb::ScriptError& e) {
    EXPECT_STREQ(e.what(), "Error: boom");
    EXPECT_NE(e.stack.find("inner"), std::string::npos) << e.stack;
    EXPECT_NE(e.stack.find("chunk:1"), std::string::npos) << e.stack;
  }
}

TEST_F(EnvTest, SyntaxErrorNamesChunkAndLine) {
  Make();
  try {
    env->Eval("var ok = 1;\nvar = ;", "chunk");
    FAIL() << "no error";
  } catch (const jsb::ScriptError& e) {
    EXPECT_NE(std::string(e.what()).find("SyntaxError"), std::string::npos);
    // Nothing ran, so there are no call frames, yet the stack text must still give the position of
    // the bad line.
    EXPECT_NE(e.stack.find("chunk:2"), std::string::npos) << e.stack;
  }
}

TEST_F(EnvTest, StartupScriptIsReadThroughTheModuleLoader) {
  // The startup file evaluates to a function, which the environment calls with its jsb object.
  loader->files["jsb/init.js"] = "(function (jsb) { globalThis.fromLoader = typeof jsb.log; })";
  Make();
  EXPECT_EQ(Eval("fromLoader"), "function");
  EXPECT_EQ(Eval("typeof require"), "undefined");  // the loader's script replaced the built-in
  EXPECT_EQ(loader->asked.front(), "jsb/init.js");
}

TEST_F(EnvTest, BrokenStartupScriptFailsCreation) {
  loader->files["jsb/init.js"] = "(function (jsb) { throw new Error('bad start'); })";
  // The exception leaves Make before env is assigned, so no half-built environment stays behind.
  EXPECT_THROW(Make(), jsb::ScriptError);
}

TEST_F(EnvTest, RequireResolvesRelativePathsAndCachesModules) {
  loader->files["res/js/lib/util"] =
      "globalThis.loads = (globalThis.loads || 0) + 1; exports.twice = n => n * 2;"
      "exports.dir = __dirname;";
  // Both paths resolve from res/js to res/js/lib/util, so the second require finds the cached
  // module. The body runs once: loads stays 1 and both results are the same object.
  loader->files["res/js/main"] =
      "const u = require('./lib/util'); const again = require('./lib/../lib/util');"
      "module.exports = { v: u.twice(21), same: u === again, dir: u.dir };";
  Make();
  EXPECT_EQ(Eval("var m = require('res/js/main'); [m.v, m.same, m.dir, loads].join()"),
            "42,true,res/js/lib,1");
}

TEST_F(EnvTest, RequireOfMissingModuleThrowsAndDoesNotCache) {
  Make();
  EXPECT_EQ(Eval("try { require('nope/x'); 'no' } catch (e) { e.message }"), "module not found: nope/x");
  // The failed lookup left nothing behind, so the loader is asked again and finds the file.
  loader->files["nope/x"] = "module.exports = 5;";
  EXPECT_EQ(Eval("require('nope/x')"), "5");
}

TEST_F(EnvTest, RequireCannotClimbAboveTheRoot) {
  // From directory a, the first step up reaches the root and the other two are dropped, so the
  // path resolves to etc/passwd among the loader's own files.
  loader->files["a/b"] = "module.exports = require('../../../etc/passwd');";
  loader->files["etc/passwd"] = "module.exports = 'inside the root';";
  Make();
  EXPECT_EQ(Eval("require('a/b')"), "inside the root");
}

TEST_F(EnvTest, ModuleThatThrowsIsNotCachedAsLoaded) {
  // The global counter survives the failed load. The second require runs the body again, sees
  // tries at 2 and gets as far as the export.
  loader->files["m"] = "globalThis.tries = (globalThis.tries || 0) + 1; if (tries < 2) throw new Error('once');"
                       "module.exports = 'second';";
  Make();
  EXPECT_EQ(Eval("try { require('m') } catch (e) { e.message }"), "once");
  EXPECT_EQ(Eval("require('m')"), "second");
}

TEST_F(EnvTest, ConsoleWritesToTheEngineLogAtMatchingType) {
  Make();
  // Arguments are joined with spaces and objects are written as JSON. The engine log has no
  // separate info type here, so info shares Log.
  env->Eval("console.log('a', 1, {k: 2}); console.info('i'); console.warn('w'); console.error('e');");
  EXPECT_TRUE(Logged(eng::LogType::Log, "a 1 {\"k\":2}"));
  EXPECT_TRUE(Logged(eng::LogType::Log, "i"));
  EXPECT_TRUE(Logged(eng::LogType::Warning, "w"));
  EXPECT_TRUE(Logged(eng::LogType::Error, "e"));
}

TEST_F(EnvTest, TimersRunOnGameTime) {
  Make();
  // The interval stops itself once seen has more than four entries. With one entry from the
  // timeout, that happens on its fourth run.
  env->Eval("var seen = []; setTimeout(() => seen.push('t500'), 500);"
            "var iv = setInterval(() => { seen.push('i200'); if (seen.length > 4) clearInterval(iv); }, 200);"
            "var c = setTimeout(() => seen.push('cleared'), 100); clearTimeout(c);");
  // No game time has passed yet, so nothing is due, however long the test has really taken.
  env->Tick();
  EXPECT_EQ(Eval("seen.join()"), "");
  for (int i = 0; i < 6; ++i) {
    // 0.125 is exact in binary, so the summed frame times carry no rounding error.
    Step(1, 0.125f);
    env->Tick();
  }
  // 750 ms of game time in 125 ms frames: the interval at 250, 500 and 750, the timeout at 500.
  EXPECT_EQ(Eval("seen.slice(0, 3).join()"), "i200,i200,t500");
  for (int i = 0; i < 20; ++i) {
    Step(1, 0.125f);
    env->Tick();
  }
  EXPECT_EQ(Eval("seen.filter(s => s === 'i200').length"), "4");
  EXPECT_EQ(Eval("seen.indexOf('cleared')"), "-1");
  // Fired and cleared timers must both leave the list, so nothing remains once the interval has
  // ended.
  EXPECT_EQ(env->timerCount(), 0u);
}

TEST_F(EnvTest, TimerErrorIsLoggedAndOthersStillRun) {
  Make();
  // Both timers are due in the same Tick and the throwing one is registered first, so the second
  // runs only if the error is contained.
  env->Eval("var after = false; setTimeout(() => { throw new Error('late'); }, 0);"
            "setTimeout(() => { after = true; }, 0);");
  Step();
  env->Tick();
  EXPECT_TRUE(Logged(eng::LogType::Exception, "Error: late"));
  EXPECT_EQ(Eval("after"), "true");
}

TEST_F(EnvTest, PromiseJobsAndMicrotasksRunInTheServiceStep) {
  Make();
  env->Eval("var order = []; Promise.resolve().then(() => order.push('p'));"
            "queueMicrotask(() => order.push('m')); order.push('sync');");
  // Eval returns without running queued jobs, so even this second Eval sees only the synchronous
  // entry. Tick drains the queue in the order the jobs were added.
  EXPECT_EQ(Eval("order.join()"), "sync");
  env->Tick();
  EXPECT_EQ(Eval("order.join()"), "sync,p,m");
}

TEST_F(EnvTest, EvalAfterDisposeRaisesAndDisposeIsIdempotent) {
  Make();
  env->Dispose();
  env->Dispose();
  EXPECT_TRUE(env->disposed());
  // A disposed environment answers with an ordinary ScriptError, so callers need no separate check
  // before Eval.
  EXPECT_THROW(env->Eval("1"), jsb::ScriptError);
  env->Tick();  // nothing to do, no crash
}

TEST_F(EnvTest, DebuggerPortIsReportedAsUnavailable) {
  // Asking for a port does not make creation fail: a warning is logged and scripts run as usual.
  env = jsb::Env::Create(loader, 9229);
  EXPECT_TRUE(Logged(eng::LogType::Warning, "no debugger"));
  EXPECT_EQ(Eval("1 + 1"), "2");
}
