// The boot core's types as scripts see them.
#include <gtest/gtest.h>

#include "base/global.h"
#include "base/timer.h"
#include "binding_fixture.h"
#include "host/app.h"
#include "platform/engine/engine.h"

namespace zarvo::test {

TEST_F(BindingTest, TimerUpdateActionIsSetFromScriptAndCalledEveryFrame) {
  env->Eval("var frames = []; host.Zarvo.Timer.Inst.updateAction = ms => frames.push(ms);");
  ASSERT_TRUE(Zarvo::Timer::Inst().updateAction);
  // Two frames of 0.05 s. The action receives milliseconds, so each call gets about 50; the check
  // rounds because 0.05 has no exact float value.
  Step(2, 0.05f);
  EXPECT_EQ(Eval("frames.length"), "2");
  EXPECT_EQ(Eval("Math.round(frames[0])"), "50");
}

TEST_F(BindingTest, MonoSingletonBaseIsReachableAndNotConstructible) {
  // The generic base is a type of its own, reached by its full name in brackets. Its Inst must
  // give the very object that the derived type's Inst gives, although only the derived type can be
  // used with `new`.
  EXPECT_EQ(Eval("host.Zarvo['MonoSingleton<Zarvo.Timer>'].Inst === host.Zarvo.Timer.Inst"), "true");
  EXPECT_EQ(Thrown("new host.Zarvo['MonoSingleton<Zarvo.Timer>']()"),
            "invalid arguments to Zarvo.MonoSingleton<Zarvo.Timer> constructor");
  EXPECT_EQ(Eval("host.Zarvo.Timer.Inst instanceof host.Zarvo['MonoSingleton<Zarvo.Timer>']"), "true");
  EXPECT_EQ(Eval("new host.Zarvo.Timer() === host.Zarvo.Timer.Inst"), "true");
}

TEST_F(BindingTest, DestroyedSingletonComponentRaisesWhenTouched) {
  env->Eval("var t = host.Zarvo.Timer.Inst;");
  // The script still holds `t` after the host object is gone. The next access through it must
  // raise an error that names the type, not reach for the destroyed object.
  env->Eval("host.Zarvo['MonoSingleton<Zarvo.Timer>'].DestroyInstance();");
  EXPECT_EQ(Thrown("t.updateAction = null"), "Zarvo.Timer: the object was destroyed or disposed");
}

TEST_F(BindingTest, AppFocusActionHookIsCalledOnFocusChange) {
  env->Eval("var focus = []; host.Zarvo.App.Inst.focusAction = f => focus.push(f);");
  // The host's focus handler is called directly, so no window is needed, and the hook has run by
  // the time it returns.
  Zarvo::App::Inst().OnFocus(false);
  Zarvo::App::Inst().OnFocus(true);
  EXPECT_EQ(Eval("focus.join()"), "false,true");
}

TEST_F(BindingTest, GlobalStaticSettingsReadAndWrite) {
  env->Eval("host.Zarvo.Global.CdnRoot = 'http://127.0.0.1:1/res/';");
  // The fields are checked in both directions: written by the script and read in C++, then the
  // other way round. This shows that the script works on the host's variable and not on a copy.
  EXPECT_EQ(Zarvo::Global::CdnRoot, "http://127.0.0.1:1/res/");
  Zarvo::Global::LocalRoot = "/tmp/x/";
  EXPECT_EQ(Eval("host.Zarvo.Global.LocalRoot"), "/tmp/x/");
  // Only the type is checked, since the level depends on the machine.
  EXPECT_EQ(Eval("typeof host.Zarvo.Global.GetBatteryLevel()"), "number");
}

}  // namespace zarvo::test

#include "platform/jsbridge/dts.h"

namespace zarvo::test {

// Each part stands for one rule of the generated text: a class names its base, a name that is not
// an identifier is quoted, a callback may be null, and an argument with a default is marked
// optional. A failure prints the whole text.
TEST_F(BindingTest, DeclarationsCoverTheBoundHostTypes) {
  std::string d = jsb::EmitDeclarations(*env);
  for (const char* part : {"class Timer extends host.eng.Component {",
                           "static readonly \"MonoSingleton<Zarvo.Timer>\": {",
                           "updateAction: ((ms: number) => void) | null;",
                           "static readonly Inst: host.Zarvo.LoadManager;",
                           "LoadImage(url: string, handler?: ((url: string, data: host.Zarvo.ImageAsset | null) => void) | null, clearTime?: number): void;",
                           "static DecompressBytes(data: ArrayBuffer, offset?: number): ArrayBuffer;",
                           "Connect(host: string, port: number): void;",
                           "declare function require(path: string): any;"})
    EXPECT_NE(d.find(part), std::string::npos) << part << "\n" << d;
}

}  // namespace zarvo::test

namespace zarvo::test {

TEST_F(BindingTest, EngineTimeApplicationAndDebugLog) {
  // 3 * 0.25 = 0.75, and both values are exact in binary, so their text can be compared without
  // rounding.
  Step(3, 0.25f);
  EXPECT_EQ(Eval("[host.eng.Time.time, host.eng.Time.frameDelta, host.eng.Time.frameCount].join()"), "0.75,0.25,3");
  EXPECT_EQ(Eval("host.eng.Application.builtinFolder"), eng::Application::builtinFolder());
  EXPECT_FALSE(eng::Application::builtinFolder().empty());
  env->Eval("host.eng.DebugLog.LogWarning('careful from a script')");
  EXPECT_TRUE(Logged(eng::LogType::Warning, "careful from a script"));
}

TEST_F(BindingTest, SceneSingletonsAreComponents) {
  EXPECT_EQ(Eval("var t = host.Zarvo.Timer.Inst; [t instanceof host.eng.Component, t.enabled].join()"), "true,true");
  // The change must reach the host's own component, as the script holds a handle to it and not a
  // copy.
  env->Eval("t.enabled = false;");
  EXPECT_FALSE(Zarvo::Timer::Inst().enabled());
}

}  // namespace zarvo::test
