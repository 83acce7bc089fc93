// The skeleton's components: the scene's AnimatedSkeleton moves on every frame and builds its
// quads; the UI's UiSkeleton on the stage is drawn by the toolkit's renderer, and its pixels
// move with the animation.
#include <gtest/gtest.h>

#include "platform/skeleton/ui_skeleton.h"
#include "platform/skeleton/skeleton_view.h"
#include "platform/toolkit/toolkit.h"
#include "skeleton_support.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;

class SkeletonComponentTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    archive = zarvo::test::SkeletonArchive();
    ASSERT_TRUE(archive);
    auto all = skel::Rig::LoadAll(*archive);
    ASSERT_EQ(all.size(), 1u);
    data = all[0];
  }
  std::shared_ptr<eng::Archive> archive;
  std::shared_ptr<skel::Rig> data;
};

TEST_F(SkeletonComponentTest, AnimatedSkeletonMovesOnEveryFrameAndBuildsItsQuads) {
  auto* anim = skel::AnimatedSkeleton::Create(data, "hero");
  ASSERT_TRUE(anim);
  EXPECT_EQ(anim->sceneObject()->name(), "hero");
  ASSERT_TRUE(anim->valid());
  ASSERT_EQ(anim->mesh().size(), 1u);  // the setup pose at once
  anim->loop = true;
  anim->set_animationName("swing");
  EXPECT_EQ(anim->animationName(), "swing");
  int completes = 0;
  anim->state()->complete = [&](std::shared_ptr<skel::Cue>) { ++completes; };
  anim->set_timeScale(0.5f);
  Step(25, 0.02f);  // 0.5 s of frames at half speed: 0.25 s in
  EXPECT_NEAR(anim->skeleton()->bones()[1].rotation, 45, 0.5);
  // The quads follow the pose after the frame: the hand has turned down, off the x axis.
  const auto& hand = anim->mesh()[0].vertices[5];
  EXPECT_GT(hand.y, 0);
  Step(80, 0.02f);  // 1.6 s more, 0.8 s of animation: one loop done
  EXPECT_EQ(completes, 1);
  anim->set_animationName("");
  EXPECT_EQ(anim->animationName(), "");
  anim->set_animationName("dance");
  EXPECT_TRUE(Logged(eng::LogType::Error, "there is no animation \"dance\""));

  anim->set_skeletonData(nullptr);
  EXPECT_FALSE(anim->valid());
  EXPECT_FALSE(anim->state());
  Step(2);
  EXPECT_TRUE(anim->mesh().empty());
}

struct Px {
  int r, g, b;
  bool operator==(const Px&) const = default;
};

class UiSkeletonTest : public SkeletonComponentTest {
 protected:
  gui::Stage* Root() {
    auto* root = gui::Stage::Inst();
    root->SetOffscreenSize(100, 100);
    root->SetContentScale(100, 100);
    return root;
  }
  static Px At(const gui::Bitmap& b, int x, int y) {
    const uint8_t* p = b.at(x, y);
    return {p[0], p[1], p[2]};
  }
  static int Differences(const gui::Bitmap& a, const gui::Bitmap& b) {
    int n = 0;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) n += !(At(a, x, y) == At(b, x, y));
    return n;
  }
};

TEST_F(UiSkeletonTest, DrawsTheSlotsRegionsAndTheyMoveWithTheAnimation) {
  auto* root = Root();
  auto panel = gui::New<gui::Component>();
  panel->SetSize(100, 100);
  root->AddChild(panel);
  auto sk = gui::New<skel::UiSkeleton>();
  sk->set_skeletonData(data);
  EXPECT_EQ(sk->width(), 22);  // the setup pose's box
  EXPECT_EQ(sk->height(), 8);
  sk->SetPosition(40, 50);
  sk->SetScale(2, 2);
  sk->loop = true;
  sk->set_animationName("swing");
  panel->AddChild(sk);

  const Px red{255, 0, 0}, green{0, 255, 0}, black{0, 0, 0};
  Step(1, 0.0f);
  auto start = gui::Renderer::LastFrame();
  ASSERT_TRUE(start);
  // The body's centre on the origin, the hand along +x from the arm at (60, 50).
  EXPECT_EQ(At(*start, 40, 50), red);
  EXPECT_EQ(At(*start, 70, 50), green);
  EXPECT_EQ(At(*start, 60, 62), black);

  Step(1, 0.5f);  // 0.5 s: the arm has turned a quarter, the hand points down
  auto later = gui::Renderer::LastFrame();
  ASSERT_TRUE(later);
  EXPECT_EQ(At(*later, 40, 50), red);
  EXPECT_EQ(At(*later, 70, 50), black);
  EXPECT_EQ(At(*later, 60, 62), green);
  EXPECT_GT(Differences(*start, *later), 100);

  // Presses land on the drawn quads only: the hand now points down from (60, 50).
  EXPECT_EQ(root->HitTest(60, 62), sk.get());
  EXPECT_EQ(root->HitTest(40, 50), sk.get());
  EXPECT_NE(root->HitTest(70, 50), sk.get());
  sk->set_touchable(false);
  EXPECT_NE(root->HitTest(40, 50), sk.get());
  sk->set_touchable(true);

  // Off the stage it stands still; frozen, too.
  sk->RemoveFromParent();
  Step(1, 0.25f);
  EXPECT_NEAR(sk->state()->GetCurrent(0)->trackTime(), 0.5f, 1e-4);
  panel->AddChild(sk);
  sk->freeze = true;
  Step(1, 0.25f);
  EXPECT_NEAR(sk->state()->GetCurrent(0)->trackTime(), 0.5f, 1e-4);
  sk->freeze = false;
  Step(1, 0.5f);  // 1.0 s: back where it began
  EXPECT_GT(Differences(*gui::Renderer::LastFrame(), *later), 100);
  EXPECT_EQ(Differences(*gui::Renderer::LastFrame(), *start), 0);
}

TEST_F(UiSkeletonTest, DisposedDataOrObjectDrawsNothingAndStaysSafe) {
  auto* root = Root();
  auto sk = gui::New<skel::UiSkeleton>();
  sk->set_skeletonData(data);
  sk->SetPosition(50, 50);
  sk->set_animationName("swing");
  int ends = 0;
  sk->state()->end = [&](std::shared_ptr<skel::Cue>) { ++ends; };
  root->AddChild(sk);
  Step(1, 0.1f);
  ASSERT_EQ(At(*gui::Renderer::LastFrame(), 50, 50), (Px{255, 0, 0}));

  archive->Unload(true);  // the skeleton's data and textures go with their archive
  Step(1, 0.1f);
  EXPECT_EQ(At(*gui::Renderer::LastFrame(), 50, 50), (Px{0, 0, 0}));

  sk->Dispose();
  EXPECT_EQ(ends, 1);
  Step(1, 0.1f);
  sk->Advance(0.1f);
  sk->set_skeletonData(nullptr);
  sk->set_animationName("swing");
  EXPECT_TRUE(Logged(eng::LogType::Error, "UiSkeleton: no skeleton data to play \"swing\" with"));
}

TEST_F(UiSkeletonTest, ACallbackMayGiveTheObjectNewDataWhileItsStateRuns) {
  auto sk = gui::New<skel::UiSkeleton>();
  sk->set_skeletonData(data);
  sk->set_animationName("swing");
  auto first = sk->state();
  int completes = 0;
  // The state that runs this callback is dropped by the object inside it.
  first->complete = [&](std::shared_ptr<skel::Cue>) {
    ++completes;
    sk->set_skeletonData(data);
    sk->loop = true;
    sk->set_animationName("hop");
  };
  first.reset();
  sk->Advance(1.5f);
  EXPECT_EQ(completes, 1);
  ASSERT_TRUE(sk->state());
  EXPECT_EQ(sk->animationName(), "hop");
  sk->Advance(0.25f);
  EXPECT_NEAR(sk->state()->GetCurrent(0)->trackTime(), 0.25f, 1e-5);
}

}  // namespace
