// Movie clips: frames in turn with their delays, swing, repeat delay, time scale, play
// settings with the end event, and the stage advancing a clip on it.
#include <gtest/gtest.h>

#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;

class MovieClipTest : public EngineTest {
 protected:
  // Four frames, 0.1 s each; frame 2 waits 0.1 s more.
  std::shared_ptr<gui::MovieClip> Clip() {
    auto clip = gui::New<gui::MovieClip>();
    std::vector<gui::MovieClip::Frame> frames;
    for (int i = 0; i < 4; ++i) {
      textures.push_back(std::make_shared<gui::Texture>(gui::Bitmap::Make(2, 2)));
      frames.push_back({textures.back(), i == 2 ? 0.1f : 0});
    }
    clip->SetFrames(frames, 0.1f);
    return clip;
  }
  std::vector<std::shared_ptr<gui::Texture>> textures;
};

TEST_F(MovieClipTest, FramesFollowTheirTimesAndSettings) {
  struct Case {
    const char* name;
    bool swing;
    float repeatDelay, timeScale;
    int start, end, times, endAt;
    std::vector<int> frames;  // the frame after each 0.1 s step
    bool ended;
  };
  const Case cases[] = {
      {"plays on, frame 2 twice as long", false, 0, 1, 0, -1, 0, -1, {1, 2, 2, 3, 0, 1}, false},
      {"swings back", true, 0, 1, 0, -1, 0, -1, {1, 2, 2, 3, 2, 2, 1, 0, 1}, false},
      {"repeat delay at the end of a pass", false, 0.2f, 1, 0, -1, 0, -1, {1, 2, 2, 3, 3, 3, 0}, false},
      {"twice the speed", false, 0, 2, 0, -1, 0, -1, {2, 3, 1, 2}, false},
      {"a range played twice, then stop on its end", false, 0, 1, 1, 2, 2, -1, {2, 2, 1, 2, 2, 2, 2}, true},
      {"once, then stop on frame 0", false, 0, 1, 0, -1, 1, 0, {1, 2, 2, 3, 0, 0}, true},
  };
  for (const auto& c : cases) {
    auto clip = Clip();
    clip->swing = c.swing;
    clip->repeatDelay = c.repeatDelay;
    clip->timeScale = c.timeScale;
    clip->SetPlaySettings(c.start, c.end, c.times, c.endAt);
    int ends = 0;
    clip->AddEventListener(gui::Events::PlayEnd, [&](gui::EventContext*) { ++ends; });
    std::vector<int> seen;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      clip->Advance(0.1f + 1e-5f);
      seen.push_back(clip->frame());
    }
    EXPECT_EQ(seen, c.frames) << c.name;
    EXPECT_EQ(clip->ended(), c.ended) << c.name;
    EXPECT_EQ(ends, c.ended ? 1 : 0) << c.name;
    EXPECT_EQ(clip->image()->texture(), textures[textures.size() - 4 + clip->frame()]) << c.name;
  }
}

TEST_F(MovieClipTest, TheStageAdvancesAPlayingClipOnIt) {
  auto clip = Clip();
  Step(12);  // not on the stage: stays
  EXPECT_EQ(clip->frame(), 0);
  gui::Stage::Inst()->AddChild(clip);
  Step(7);  // 7/60 s: past the first 0.1 s
  EXPECT_EQ(clip->frame(), 1);
  clip->set_playing(false);
  Step(30);
  EXPECT_EQ(clip->frame(), 1);
  clip->set_frame(9);  // clamped to the last frame
  EXPECT_EQ(clip->frame(), 3);
}

}  // namespace
