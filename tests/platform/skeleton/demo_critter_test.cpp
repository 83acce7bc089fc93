// The demo game's skeleton (demo/content/res/sk/critter.qvx): it reads without errors, has the
// animations the game plays, and each of them moves the drawn critter.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/skeleton/ui_skeleton.h"
#include "platform/toolkit/toolkit.h"
#include "skeleton_support.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;
namespace fs = std::filesystem;

// Packs the critter's three source files into an archive in memory, loads it and keeps the one rig
// it holds. One test checks the loaded data: the error log, the bone and slot counts, and each
// animation's length and events. The other draws the critter on a stage and compares pixels
// between two moments of each animation. A failed assertion in SetUp keeps the test body from
// running, so the tests use data without checking it.
class DemoCritterTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The archive as `zarvo-pack content` makes it: every file of the folder, by its name.
    const fs::path folder = fs::path(ZARVO_DEMO_DIR) / "content/res/sk/critter.qvx";
    std::vector<eng::Archive::Input> inputs;
    for (const char* name : {"critter.atlas", "critter.png", "critter.skel"}) {
      std::string bytes = zarvo::test::ReadFile(folder / name);
      ASSERT_FALSE(bytes.empty()) << name;
      // Picked by extension: .png is a texture, .skel a skeleton, and the rest, here
      // critter.atlas, is text.
      auto kind = fs::path(name).extension() == ".png"    ? eng::ArchiveAssetKind::Texture
                  : fs::path(name).extension() == ".skel" ? eng::ArchiveAssetKind::Skeleton
                                                          : eng::ArchiveAssetKind::Text;
      inputs.push_back({name, kind, zarvo::test::Bytes(bytes)});
    }
    archive = eng::Archive::LoadFromMemory(eng::Archive::Write(inputs));
    ASSERT_TRUE(archive);
    auto all = skel::Rig::LoadAll(*archive);
    ASSERT_EQ(all.size(), 1u);
    data = all[0];
  }
  std::shared_ptr<eng::Archive> archive;
  std::shared_ptr<skel::Rig> data;
};

TEST_F(DemoCritterTest, ReadsWithTheAnimationsTheGamePlays) {
  EXPECT_FALSE(Logged(eng::LogType::Error, "skeleton"));
  EXPECT_EQ(data->bones().size(), 11u);
  EXPECT_EQ(data->slots().size(), 10u);
  struct Expect {
    const char* name;
    float duration;
    size_t events;
  };
  for (const Expect& e : {Expect{"idle", 1.2f, 0}, Expect{"wave", 1.2f, 1}, Expect{"jump", 0.9f, 2}}) {
    auto a = data->FindAnimation(e.name);
    ASSERT_TRUE(a) << e.name;
    EXPECT_FLOAT_EQ(a->duration, e.duration) << e.name;
    EXPECT_EQ(a->events.size(), e.events) << e.name;
  }
}

TEST_F(DemoCritterTest, EveryAnimationMovesTheDrawnCritter) {
  auto* root = gui::Stage::Inst();
  root->SetOffscreenSize(160, 160);
  root->SetContentScale(160, 160);
  auto sk = gui::New<skel::UiSkeleton>();
  sk->set_skeletonData(data);
  sk->SetPosition(80, 140);
  sk->SetScale(2, 2);
  root->AddChild(sk);
  for (const char* name : {"idle", "wave", "jump"}) {
    SCOPED_TRACE(name);
    sk->set_animationName(name);
    // A step of zero seconds draws a frame without moving the animation on.
    Step(1, 0.0f);
    auto start = gui::Renderer::LastFrame();
    // 0.45 s falls inside all three animations: halfway through jump (0.9 s), three eighths into
    // idle and wave (1.2 s).
    Step(1, 0.45f);
    auto middle = gui::Renderer::LastFrame();
    ASSERT_TRUE(start && middle);
    int lit = 0, moved = 0;
    for (int y = 0; y < start->height; ++y)
      for (int x = 0; x < start->width; ++x) {
        const uint8_t *a = start->at(x, y), *b = middle->at(x, y);
        // One non-zero colour channel is enough to count as lit; alpha is not looked at.
        lit += (a[0] | a[1] | a[2]) != 0;
        moved += a[0] != b[0] || a[1] != b[1] || a[2] != b[2];
      }
    EXPECT_GT(lit, 2000);   // the critter is there, about 50 x 60 units at scale 2
    EXPECT_GT(moved, 100);  // and it moved
    // With the variable set, the picture saved is the middle frame, the last one drawn:
    // critter_wave.png for "wave".
    if (const char* dir = std::getenv("ZARVO_SKELETON_SHOTS"))
      gui::Renderer::SaveLastFrame(std::string(dir) + "/critter_" + name + ".png");
  }
}

}  // namespace
