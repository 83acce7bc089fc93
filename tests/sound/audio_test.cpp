/*
 * Checks the audio layer with real engine frames and small generated WAV files. Each test starts
 * from the empty assets folder of EngineTest and writes the clips it needs; the last one reads the
 * demo's sounds from the source tree instead. Loads and playback advance with frames, so tests
 * step the engine before they look at a result.
 */
#include "platform/engine/audio.h"

#include "platform/engine/thread_pool.h"
#include "sound/wav.h"

namespace {

using zarvo::test::WriteWav;

class AudioTest : public zarvo::test::EngineTest {};

TEST_F(AudioTest, TheDeviceOpensWithTheDummyDriver) { EXPECT_TRUE(eng::Audio::Open()); }

// The expected paths fix the order of extensions: ogg wins over wav for "c", and wav wins over mp3
// for "b". The mp3 and ogg files hold WAV bytes, which is enough here because just the paths are
// compared.
TEST_F(AudioTest, NamesMapToTheFirstExistingExtension) {
  WriteWav(assets() / "sound/a.wav", 5);
  WriteWav(assets() / "sound/b.mp3", 5);
  WriteWav(assets() / "sound/b.wav", 5);
  WriteWav(assets() / "sound/c.ogg", 5);
  WriteWav(assets() / "sound/c.wav", 5);
  WriteWav(assets() / "outside.wav", 5);
  struct Case {
    std::string name;
    std::string file;  // relative to the assets, empty: none
  };
  const Case cases[] = {
      {"sound/a", "sound/a.wav"},  {"sound/b", "sound/b.wav"},  {"sound/c", "sound/c.ogg"},
      {"sound/a.wav", "sound/a.wav"}, {"sound/missing", ""},     {"sound/../outside", ""},
      {"/etc/passwd", ""},         {"", ""},                    {"sound", ""},
  };
  for (const auto& c : cases) {
    // Without the empty case, joining an empty name would give the assets folder's path instead of
    // "".
    const std::string want = c.file.empty() ? "" : (assets() / c.file).string();
    EXPECT_EQ(eng::Audio::ResolveBuiltin(c.name), want) << c.name;
  }
}

TEST_F(AudioTest, AClipLoadFinishesInALaterFrame) {
  WriteWav(assets() / "sound/tone.wav", 50);
  eng::ThreadPool::set_mode(eng::ThreadPool::Mode::Synchronous);  // decoded before the call returns
  auto request = eng::Audio::LoadBuiltinAsync("sound/tone");
  // Even with decoding finished inside the call, the request must not report completion before a
  // frame has run.
  EXPECT_FALSE(request->isDone());
  Step(1);
  ASSERT_TRUE(request->isDone());
  ASSERT_NE(request->asset(), nullptr);
  // 50 ms at 22050 Hz is 1102 whole samples, or about 0.04998 s.
  EXPECT_NEAR(request->asset()->length(), 0.05f, 0.005f);
}

TEST_F(AudioTest, MissingOrUndecodableFilesGiveNoClip) {
  zarvo::test::WriteFile(assets() / "sound/noise.wav", "this is not a wave file");
  auto missing = eng::Audio::LoadBuiltinAsync("sound/none");
  auto broken = eng::Audio::LoadBuiltinAsync("sound/noise");
  ASSERT_TRUE(StepUntil([&] { return missing->isDone() && broken->isDone(); }));
  EXPECT_EQ(missing->asset(), nullptr);
  EXPECT_EQ(broken->asset(), nullptr);
}

TEST_F(AudioTest, ASourcePlaysItsClipToTheEnd) {
  WriteWav(assets() / "sound/tone.wav", 30);
  auto clip = eng::Audio::LoadFile((assets() / "sound/tone.wav").string());
  ASSERT_NE(clip, nullptr);
  auto* source = eng::SceneObject::Create("s")->AddComponent<eng::AudioPlayer>();
  source->set_clip(clip);
  source->Play();
  EXPECT_TRUE(source->isPlaying());
  EXPECT_EQ(source->playCount(), 1);
  ASSERT_TRUE(StepUntil([&] { return !source->isPlaying(); }));
  source->set_loop(true);
  source->Play();
  // Both sources share one clip, and the looping one started first. When the single play ends, the
  // loop has had time to pass the clip's end too.
  auto* other = eng::SceneObject::Create("o")->AddComponent<eng::AudioPlayer>();
  EXPECT_NE(other->mixerChannel(), source->mixerChannel());
  other->set_clip(clip);
  other->Play();
  ASSERT_TRUE(StepUntil([&] { return !other->isPlaying(); }));
  EXPECT_TRUE(source->isPlaying());  // the looping one outlives a full play of the clip
  source->set_enabled(false);
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioTest, VolumeIsClamped) {
  auto* source = eng::SceneObject::Create("s")->AddComponent<eng::AudioPlayer>();
  EXPECT_EQ(source->volume(), 1.0f);
  source->set_volume(2);
  EXPECT_EQ(source->volume(), 1.0f);
  source->set_volume(-1);
  EXPECT_EQ(source->volume(), 0.0f);
  source->set_volume(0.25f);
  EXPECT_EQ(source->volume(), 0.25f);
}

}  // namespace

namespace {

TEST_F(AudioTest, TheDemosBuiltInSoundsDecode) {
  for (const char* name : {"click", "coin", "bgm"}) {
    const std::string path = std::string(ZARVO_SOURCE_DIR) + "/demo/builtin/sound/" + name + ".wav";
    auto clip = eng::Audio::LoadFile(path);
    ASSERT_NE(clip, nullptr) << path;
    EXPECT_GT(clip->length(), 0.01f) << path;
  }
}

}  // namespace
