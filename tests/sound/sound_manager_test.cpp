/*
 * Drives SoundManager through the running App and checks the life of its channels. A sound's
 * channel goes from Loading to Playing once its clip is there, and to Free when its plays are used
 * up or it is stopped. Freed channels return to a pool and are handed out again with their audio
 * source, so play counts carry over and old references stay live. Tests that need an immediate
 * start call Cache first; the others step frames until the load ends.
 */
#include "sound/sound_manager.h"

#include "base/timer.h"
#include "host/app.h"
#include "sound/wav.h"

using namespace Zarvo;

namespace {

using zarvo::test::WriteWav;

class SoundTest : public zarvo::test::EngineTest {
 protected:
  // The base SetUp comes first because it starts the engine that App then runs on. The clips last
  // 20 ms and 40 ms, so full plays end within few frames.
  void SetUp() override {
    EngineTest::SetUp();
    WriteWav(assets() / "sound/click.wav", 20);
    WriteWav(assets() / "sound/theme.wav", 40);
    WriteWav(assets() / "sound/other.wav", 40);
    App::Inst().Run();
  }
  SoundManager& sm() { return SoundManager::Inst(); }
  // Plays `path` once so that its clip is cached.
  void Cache(const std::string& path) {
    auto ch = sm().PlaySound(path, 1);
    ASSERT_TRUE(StepUntil([&] { return sm().HasClip(path); }));
    // Stopping hands the channel back to the pool, so the test's next PlaySound can get one whose
    // source has already played.
    sm().Stop(ch);
  }
};

TEST_F(SoundTest, FirstPlayLoadsInALaterFrameAndASecondPlayStartsAtOnce) {
  auto first = sm().PlaySound("click", 1);
  EXPECT_EQ(first->state(), SoundChannelState::Loading);
  EXPECT_EQ(first->path, "click");
  EXPECT_EQ(first->Source()->playCount(), 0);
  ASSERT_TRUE(StepUntil([&] { return first->state() == SoundChannelState::Playing; }));
  EXPECT_EQ(first->Source()->playCount(), 1);
  EXPECT_TRUE(sm().HasClip("click"));
  auto second = sm().PlaySound("click", 1);
  EXPECT_EQ(second->state(), SoundChannelState::Playing);
  EXPECT_EQ(second->Source()->playCount(), 1);
  EXPECT_NE(first, second);
}

// `times` counts the plays still to come after the current one, so a request for 3 shows 2 as soon
// as the first play starts. If the pooled source had played once, its count is 2 here, `before` is
// 1, and the final count of 4 gives 3 plays.
TEST_F(SoundTest, ThreePlaysInARowThenTheChannelIsFreed) {
  Cache("click");
  auto ch = sm().PlaySound("click", 3);
  eng::AudioPlayer* source = ch->Source();
  const int before = source->playCount() - 1;  // the pooled channel played before
  ASSERT_EQ(ch->state(), SoundChannelState::Playing);
  EXPECT_EQ(ch->times, 2);
  ASSERT_TRUE(StepUntil([&] { return ch->state() == SoundChannelState::Free; }));
  EXPECT_EQ(source->playCount() - before, 3);
  EXPECT_TRUE(ch->InPool());
  EXPECT_FALSE(ch->path.has_value());
  EXPECT_TRUE(sm().effects().empty());
  EXPECT_FALSE(source->enabled());
}

// A count of 0 or below sets the source's own loop flag. Repetition then happens inside the
// source, which is why playCount stays where it was, unlike a counted sound, which is started
// again for each play.
TEST_F(SoundTest, ZeroAndNegativeCountsLoopUntilStopped) {
  Cache("click");
  auto zero = sm().PlaySound("click", 0);
  auto negative = sm().PlaySound("click", -1);
  auto twice = sm().PlaySound("click", 2);
  const int zeroPlays = zero->Source()->playCount(), negativePlays = negative->Source()->playCount();
  // Two full plays of the clip have passed once `twice` is freed.
  ASSERT_TRUE(StepUntil([&] { return twice->state() == SoundChannelState::Free; }));
  for (auto& ch : {zero, negative}) {
    EXPECT_EQ(ch->state(), SoundChannelState::Playing);
    EXPECT_TRUE(ch->Source()->loop());
    EXPECT_TRUE(ch->Source()->isPlaying());
  }
  EXPECT_EQ(zero->Source()->playCount(), zeroPlays);  // looping, never started again
  EXPECT_EQ(negative->Source()->playCount(), negativePlays);
  zero->Stop();
  sm().Stop(negative);
  EXPECT_EQ(zero->state(), SoundChannelState::Free);
  EXPECT_EQ(negative->state(), SoundChannelState::Free);
  EXPECT_TRUE(sm().effects().empty());
}

TEST_F(SoundTest, MusicIsKeptForTheSamePathAndReplacedForAnother) {
  auto music = sm().PlayMusic("theme");
  ASSERT_TRUE(StepUntil([&] { return music->state() == SoundChannelState::Playing; }));
  // Asking for the path that is already playing returns the same channel and leaves its position
  // alone.
  EXPECT_EQ(sm().PlayMusic("theme"), music);
  EXPECT_EQ(music->Source()->playCount(), 1);  // not restarted
  EXPECT_TRUE(music->Source()->loop());
  auto next = sm().PlayMusic("other");
  // The old channel is freed by this call, yet the new music must not be the same object, so
  // `music` can still be checked as Free.
  EXPECT_NE(next, music);
  EXPECT_EQ(music->state(), SoundChannelState::Free);
  EXPECT_EQ(sm().music(), next);
  ASSERT_TRUE(StepUntil([&] { return next->state() == SoundChannelState::Playing; }));
  EXPECT_TRUE(next->Source()->isPlaying());
  EXPECT_TRUE(sm().effects().empty());  // music is never an effect
}

TEST_F(SoundTest, StopWithoutMainStopsEveryEffectAndKeepsTheMusic) {
  Cache("click");
  auto music = sm().PlayMusic("theme");
  // These references keep the channels readable after the manager has dropped them from effects().
  std::vector<std::shared_ptr<SoundChannel>> effects;
  for (int i = 0; i < 5; ++i) effects.push_back(sm().PlaySound("click", 0));
  // The music's clip was not cached, so it is still loading while the effects already play; the
  // wait makes isPlaying() meaningful below.
  ASSERT_TRUE(StepUntil([&] { return music->state() == SoundChannelState::Playing; }));
  sm().StopWithoutMain();
  for (auto& e : effects) EXPECT_EQ(e->state(), SoundChannelState::Free);
  EXPECT_TRUE(sm().effects().empty());
  EXPECT_EQ(sm().music(), music);
  EXPECT_TRUE(music->Source()->isPlaying());
  sm().StopAll();
  EXPECT_EQ(sm().music(), nullptr);
  EXPECT_EQ(music->state(), SoundChannelState::Free);
}

// A source gets channel volume times master volume at the moment the channel's set_volume is
// called. The master starts at 0, so setting 1 silences `set`, while `untouched` keeps its source
// at 1. With the master at 0.5, setting 0.5 gives 0.25.
TEST_F(SoundTest, VolumeRules) {
  Cache("click");
  EXPECT_EQ(sm().soundVolume(), 0.0f);
  auto set = sm().PlaySound("click", 0);
  auto untouched = sm().PlaySound("click", 0);
  set->set_volume(1);
  EXPECT_EQ(set->Source()->volume(), 0.0f);        // 1 x master 0: silent
  EXPECT_EQ(untouched->Source()->volume(), 1.0f);  // never set: full volume
  sm().set_soundVolume(0.5f);
  EXPECT_EQ(set->Source()->volume(), 0.0f);  // the master does not touch playing channels
  set->set_volume(0.5f);
  EXPECT_FLOAT_EQ(set->Source()->volume(), 0.25f);
  struct Case {
    float in, out;
  };
  // Master and channel volume are each clamped to 0..1 on their own: 1.5 becomes 1, -0.5 becomes 0
  // and 0.75 stays.
  for (auto c : {Case{1.5f, 1.0f}, Case{-0.5f, 0.0f}, Case{0.75f, 0.75f}}) {
    sm().set_soundVolume(c.in);
    EXPECT_EQ(sm().soundVolume(), c.out);
    set->set_volume(c.in);
    EXPECT_EQ(set->volume(), c.out);
  }
  // Stopping puts both volumes back to 1 although the master is 0.75 by now, so the next sound of
  // this pooled channel does not inherit the old setting.
  set->Stop();
  EXPECT_EQ(set->volume(), 1.0f);
  EXPECT_EQ(set->Source()->volume(), 1.0f);
}

// Stopping does not cancel the load: the clip still ends up in the cache. Its arrival must not
// start the freed channel, and the two extra frames give a late start the chance to show.
TEST_F(SoundTest, AStopWhileLoadingWins) {
  auto ch = sm().PlaySound("theme", 0);
  eng::AudioPlayer* source = ch->Source();
  ASSERT_EQ(ch->state(), SoundChannelState::Loading);
  ch->Stop();
  ASSERT_TRUE(StepUntil([&] { return sm().HasClip("theme"); }));
  Step(2);
  EXPECT_EQ(ch->state(), SoundChannelState::Free);
  EXPECT_EQ(source->playCount(), 0);
  EXPECT_FALSE(source->isPlaying());
}

// After the reuse, the channel has the same path and is Loading again, so neither tells the first
// load's completion from the second's. A play count of 1 rules out a double start, and the loop
// flag shows that the second request's count of 0 applies, not the first one's 1.
TEST_F(SoundTest, AStopWhileLoadingWinsWhenThePoolReusesTheChannelForTheSamePath) {
  auto ch = sm().PlaySound("theme", 1);
  ch->Stop();
  auto again = sm().PlaySound("theme", 0);  // the same pooled channel, loading again
  ASSERT_EQ(again, ch);
  ASSERT_TRUE(StepUntil([&] { return again->state() == SoundChannelState::Playing; }));
  Step(2);
  EXPECT_EQ(again->Source()->playCount(), 1);  // only the second load played
  EXPECT_TRUE(again->Source()->loop());
}

// A sound without a clip still goes through the states. A count of 3 enters Playing with 2 left,
// two frames bring it to 1 and 0, and the third frees the channel. Looping sounds and music have
// no count to use up, so they stay in Playing, silent.
TEST_F(SoundTest, AMissingSoundUsesUpOneRepetitionPerFrameAndIsNotReported) {
  auto ch = sm().PlaySound("nothing", 3);
  ASSERT_TRUE(StepUntil([&] { return ch->state() == SoundChannelState::Playing; }));
  EXPECT_EQ(ch->times, 2);
  EXPECT_FALSE(sm().HasClip("nothing"));
  Step(1);
  EXPECT_EQ(ch->times, 1);
  Step(1);
  EXPECT_EQ(ch->times, 0);
  Step(1);
  EXPECT_EQ(ch->state(), SoundChannelState::Free);
  auto looping = sm().PlaySound("nothing", 0);
  auto music = sm().PlayMusic("nothing");
  ASSERT_TRUE(StepUntil([&] { return looping->state() != SoundChannelState::Loading &&
                                     music->state() != SoundChannelState::Loading; }));
  // Thirty frames are far more than the three that used up the counted sound.
  Step(30);
  EXPECT_EQ(looping->state(), SoundChannelState::Playing);
  EXPECT_EQ(music->state(), SoundChannelState::Playing);
  EXPECT_FALSE(looping->Source()->isPlaying());
  for (const auto& line : logs()) {
    EXPECT_NE(line.type, eng::LogType::Error) << line.text;
    EXPECT_NE(line.type, eng::LogType::Exception) << line.text;
  }
}

// `old` and `fresh` are one object, so a caller that keeps a channel after its sound has ended
// acts on whatever plays there next.
TEST_F(SoundTest, AStaleReferenceControlsTheNextSoundOfItsChannel) {
  Cache("click");
  auto old = sm().PlaySound("click", 0);
  old->Stop();
  auto fresh = sm().PlaySound("click", 0);
  ASSERT_EQ(fresh, old);
  // The master starts at 0 and would hide the change; at 1 the source shows the 0.5 unchanged.
  sm().set_soundVolume(1);
  old->set_volume(0.5f);
  EXPECT_EQ(fresh->Source()->volume(), 0.5f);
  old->Stop();
  EXPECT_EQ(fresh->state(), SoundChannelState::Free);
}

// A channel put into the pool twice could be handed to two sounds at once, so the pool's size must
// stay the same when a freed channel is stopped again, by itself or through the manager.
TEST_F(SoundTest, StoppingNothingOrAPooledChannelDoesNothing) {
  sm().Stop(nullptr);
  Cache("click");
  auto a = sm().PlaySound("click", 0);
  a->Stop();
  const size_t pooled = Pool::CountOf<SoundChannel>();
  a->Stop();
  sm().Stop(a);
  EXPECT_EQ(Pool::CountOf<SoundChannel>(), pooled);
  sm().StopAll();
  sm().StopWithoutMain();
}

// The source is created on the shared App object and stays with its channel: freeing the channel
// disables the source, and the next sound, even of another path, gets the same one.
TEST_F(SoundTest, ChannelsKeepTheirSourceOnTheAppsHolder) {
  auto a = sm().PlaySound("click", 0);
  eng::AudioPlayer* source = a->Source();
  EXPECT_EQ(source->sceneObject(), App::Inst().temp);
  EXPECT_TRUE(source->bypassEffects());
  a->Stop();
  EXPECT_FALSE(source->enabled());
  auto b = sm().PlaySound("other", 0);
  EXPECT_EQ(b->Source(), source);  // the pool hands back the channel with its source
}

TEST_F(SoundTest, TimerStepsTheManagerEveryFrame) {
  Cache("click");
  auto ch = sm().PlaySound("click", 1);
  // Only Timer calls FrameStep here: the channel ends by itself.
  ASSERT_TRUE(Timer::HasInstance());
  ASSERT_TRUE(StepUntil([&] { return ch->state() == SoundChannelState::Free; }));
}

}  // namespace
