// Sounds played, stopped and turned down from a script.
#include <gtest/gtest.h>

#include "binding_fixture.h"
#include "host/app.h"
#include "sound/sound_manager.h"
#include "sound/wav.h"

namespace zarvo::test {

// Fixture for sounds. It writes two small wave files into the assets folder before the app runs,
// then keeps the sound manager in the script global sm. Tests start channels through sm and follow
// their state from loading to playing to free by stepping frames.
class SoundBindingTest : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    WriteWav(assets() / "sound/click.wav", 20);
    WriteWav(assets() / "sound/theme.wav", 40);
    Zarvo::App::Inst().Run();
    env->Eval("var sm = host.Zarvo.SoundManager.Inst;");
  }
};

TEST_F(SoundBindingTest, AScriptPlaysAnEffectThatEndsByItself) {
  env->Eval("var ch = sm.PlaySound('click', 2); var St = host.Zarvo.SoundChannelState;");
  // Read before any frame is stepped, so the channel cannot have got past loading.
  EXPECT_EQ(Eval("ch.state"), "1");  // loading
  EXPECT_EQ(Eval("[St.Free, St.Loading, St.Playing].join()"), "0,1,2");
  EXPECT_EQ(Eval("ch.path"), "click");
  ASSERT_TRUE(StepUntil([this] { return Eval("ch.state") == "2"; }));
  // Of the 2 plays asked for, one is left once the first is running. The channel becomes free
  // without a Stop call, and its path is emptied.
  EXPECT_EQ(Eval("ch.times"), "1");
  ASSERT_TRUE(StepUntil([this] { return Eval("ch.state") == "0"; }));
  EXPECT_EQ(Eval("ch.path"), "");
  EXPECT_EQ(Eval("sm.PlaySound('click', 1) === ch"), "true");  // the pooled channel, handed on
}

TEST_F(SoundBindingTest, VolumesAndMusicFromAScript) {
  env->Eval("sm.soundVolume = 2; var m = sm.PlayMusic('theme');");
  // A volume above 1 is clamped to 1.
  EXPECT_EQ(Eval("sm.soundVolume"), "1");
  // Asking for the music already playing returns the same channel and does not restart on another.
  EXPECT_EQ(Eval("sm.PlayMusic('theme') === m"), "true");
  env->Eval("m.volume = 0.5;");
  EXPECT_EQ(Eval("m.volume"), "0.5");
  EXPECT_FLOAT_EQ(Zarvo::SoundManager::Inst().music()->Source()->volume(), 0.5f);
  // StopWithoutMain ends the effect and leaves the music channel running; StopAll ends that too
  // and clears the manager's music pointer.
  env->Eval("var e = sm.PlaySound('click', 0); sm.StopWithoutMain();");
  EXPECT_EQ(Eval("e.state"), "0");
  EXPECT_NE(Eval("m.state"), "0");
  env->Eval("sm.StopAll();");
  EXPECT_EQ(Eval("m.state"), "0");
  EXPECT_EQ(Zarvo::SoundManager::Inst().music(), nullptr);
}

TEST_F(SoundBindingTest, StoppingNullOrUndefinedDoesNothing) {
  EXPECT_EQ(Thrown("sm.Stop(null)"), "no exception");
  EXPECT_EQ(Thrown("sm.Stop(undefined)"), "no exception");
  EXPECT_EQ(Thrown("sm.Stop()"), "no exception");
  EXPECT_NE(Thrown("sm.Stop({})"), "no exception");  // not a channel: a script exception
  // A channel that is already free can be stopped again, by itself or through the manager, without
  // an exception.
  env->Eval("var c = sm.PlaySound('click', 0); c.Stop(); c.Stop(); sm.Stop(c);");
  EXPECT_EQ(Eval("c.state"), "0");
}

}  // namespace zarvo::test
