// Poses, keyframe timelines and the animation state: world transforms, the quads of the
// slots, linear and stepped keys, loops, queues, mixes, callbacks and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/skeleton/mixer.h"
#include "platform/skeleton/pose.h"
#include "skeleton_support.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;

class AnimationTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    archive = zarvo::test::SkeletonArchive();
    ASSERT_TRUE(archive);
    auto all = skel::Rig::LoadAll(*archive);
    ASSERT_EQ(all.size(), 1u);
    data = all[0];
    skeleton = std::make_unique<skel::Skeleton>(data);
    state = std::make_shared<skel::Mixer>(data);
  }
  const skel::Bone& Arm() { return skeleton->bones()[1]; }
  // Applies the state and returns the arm's local rotation.
  float ArmRotation() {
    state->Apply(*skeleton);
    return Arm().rotation;
  }

  std::shared_ptr<eng::Archive> archive;
  std::shared_ptr<skel::Rig> data;
  std::unique_ptr<skel::Skeleton> skeleton;
  std::shared_ptr<skel::Mixer> state;
  std::vector<std::string> heard;
  skel::Cue::Callback Note(const std::string& what) {
    return [this, what](std::shared_ptr<skel::Cue> e) { heard.push_back(what + " " + e->animationName()); };
  }
};

TEST_F(AnimationTest, WorldTransformsFollowTheBoneHierarchy) {
  struct Case {
    float rootX, rootRotation, rootScale, armRotation;
    float armWorldX, armWorldY, handTipX, handTipY;  // the hand's far corner (8, -4) in arm space
  };
  const float s = std::sqrt(0.5f);
  for (const Case& c : {
           Case{0, 0, 1, 0, 10, 0, 18, -4},
           Case{5, 0, 1, 0, 15, 0, 23, -4},
           Case{0, 90, 1, 0, 0, 10, 4, 18},     // the root turns a quarter clockwise (y down)
           Case{0, 0, 2, 0, 20, 0, 36, -8},     // the root's scale scales the child's offset too
           Case{0, 0, 1, 45, 10, 0, 10 + 8 * s + 4 * s, 8 * s - 4 * s},
       }) {
    auto& root = skeleton->bones()[0];
    skeleton->SetToSetupPose();
    root.x = c.rootX;
    root.rotation = c.rootRotation;
    root.scaleX = root.scaleY = c.rootScale;
    skeleton->bones()[1].rotation = c.armRotation;
    skeleton->UpdateWorldTransform();
    SCOPED_TRACE(testing::Message() << "root x " << c.rootX << " rotation " << c.rootRotation << " scale "
                                    << c.rootScale << " arm " << c.armRotation);
    EXPECT_NEAR(Arm().worldX, c.armWorldX, 1e-4);
    EXPECT_NEAR(Arm().worldY, c.armWorldY, 1e-4);
    auto mesh = skeleton->BuildMesh();
    ASSERT_EQ(mesh.size(), 1u);  // both regions are on one page: one batch
    ASSERT_EQ(mesh[0].vertices.size(), 8u);
    ASSERT_EQ(mesh[0].indices, (std::vector<int>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    const auto& tip = mesh[0].vertices[5];  // the hand's second corner: (width - pivot, -pivot)
    EXPECT_NEAR(tip.x, c.handTipX, 1e-4);
    EXPECT_NEAR(tip.y, c.handTipY, 1e-4);
  }
}

TEST_F(AnimationTest, QuadsCarryTheRegionsTextureCoordinatesAndTheSlotColour) {
  skeleton->slots()[1].color = {1, 0.5f, 1, 0.25f};
  skeleton->color = {1, 1, 1, 0.5f};
  auto mesh = skeleton->BuildMesh();
  ASSERT_EQ(mesh.size(), 1u);
  const auto& v = mesh[0].vertices;
  // Body: red, its centre on the root; u over the left half of the page.
  EXPECT_EQ(v[0].x, -4);
  EXPECT_EQ(v[0].y, -4);
  EXPECT_EQ(v[0].u, 0);
  EXPECT_EQ(v[1].u, 0.5f);
  EXPECT_EQ(v[2].v, 1);
  // Hand: u over the right half; its colour times the skeleton's.
  EXPECT_EQ(v[4].u, 0.5f);
  EXPECT_EQ(v[5].u, 1);
  EXPECT_FLOAT_EQ(v[4].color.g, 0.5f);
  EXPECT_FLOAT_EQ(v[4].color.a, 0.125f);
  EXPECT_EQ(mesh[0].material, data->MaterialOf(data->regions()[0]));
  auto box = skeleton->Bounds();
  EXPECT_EQ(box, (std::array<float, 4>{-4, -4, 22, 8}));

  skeleton->slots()[0].attachment = -1;
  EXPECT_EQ(skeleton->BuildMesh()[0].vertices.size(), 4u);
  // Data destroyed with its archive: the pose stays usable and draws nothing.
  archive->Unload(true);
  EXPECT_TRUE(skeleton->BuildMesh().empty());
  state->SetAnimation(0, "swing", true);
  EXPECT_TRUE(Logged(eng::LogType::Error, "there is no animation \"swing\""));
}

TEST_F(AnimationTest, KeysAreSampledLinearlyOrStepped) {
  struct Case {
    const char* animation;
    float time;
    float armRotation, rootY, armScaleX, handAlpha;
    bool handShown;
  };
  for (const Case& c : {
           Case{"swing", 0, 0, 0, 1, 1, true},
           Case{"swing", 0.25f, 45, 0, 1, 1, true},
           Case{"swing", 0.5f, 90, 0, 1, 1, true},
           Case{"swing", 0.75f, 45, 0, 1, 1, true},
           Case{"hop", 0.75f, 0, -20, 1, 1, true},  // a stepped key holds until the next key
           Case{"hop", 1.0f, 0, 0, 1, 1, true},
           Case{"fade", 0.25f, 0, 0, 1, 0.75f, true},
           Case{"fade", 0.5f, 0, 0, 1, 0.5f, false},  // attachment keys always step
           Case{"stretch", 0.5f, 0, 0, 2, 1, true},
           Case{"stretch", 1.5f, 0, 0, 3, 1, true},  // after the last key: the last value
       }) {
    SCOPED_TRACE(testing::Message() << c.animation << " at " << c.time);
    skeleton->SetToSetupPose();
    data->FindAnimation(c.animation)->Apply(*skeleton, c.time, 1);
    EXPECT_NEAR(Arm().rotation, c.armRotation, 1e-4);
    EXPECT_NEAR(skeleton->bones()[0].y, c.rootY, 1e-4);
    EXPECT_NEAR(Arm().scaleX, c.armScaleX, 1e-4);
    EXPECT_NEAR(skeleton->slots()[1].color.a, c.handAlpha, 1e-4);
    EXPECT_EQ(skeleton->slots()[1].attachment >= 0, c.handShown);
  }
  // "hop" at 0.4 is linear towards the stepped key's value.
  skeleton->SetToSetupPose();
  data->FindAnimation("hop")->Apply(*skeleton, 0.4f, 1);
  EXPECT_NEAR(skeleton->bones()[0].y, -16, 1e-4);
}

TEST_F(AnimationTest, ALoopingEntryWrapsAndCompletesOncePerLoop) {
  auto entry = state->SetAnimation(0, "swing", true);
  ASSERT_TRUE(entry);
  entry->complete = Note("complete");
  state->Update(0.25f);
  EXPECT_NEAR(ArmRotation(), 45, 1e-3);
  state->Update(0.5f);
  EXPECT_NEAR(ArmRotation(), 45, 1e-3);  // 0.75 s
  EXPECT_TRUE(heard.empty());
  state->Update(0.5f);                     // 1.25 s: one loop done
  EXPECT_NEAR(ArmRotation(), 45, 1e-3);
  EXPECT_EQ(heard, (std::vector<std::string>{"complete swing"}));
  EXPECT_EQ(entry->completions(), 1);
  state->Update(10.0f);  // many loops in one step: one call
  EXPECT_EQ(heard.size(), 2u);
  EXPECT_FALSE(entry->ended());
}

TEST_F(AnimationTest, ANonLoopingEntryCompletesOnceAndHoldsItsLastPose) {
  auto entry = state->SetAnimation(0, "stretch", false);
  entry->complete = Note("complete");
  entry->end = Note("end");
  state->Update(1.5f);
  EXPECT_TRUE(heard.empty());
  state->Update(1.0f);
  state->Update(1.0f);
  EXPECT_EQ(heard, (std::vector<std::string>{"complete stretch"}));
  state->Apply(*skeleton);
  EXPECT_NEAR(Arm().scaleX, 3, 1e-4);
  EXPECT_EQ(state->GetCurrent(0), entry);
}

TEST_F(AnimationTest, QueuedEntriesFollowAfterTheirDelayWithTheTimeLeftOver) {
  auto first = state->SetAnimation(0, "stretch", false);  // 2 s
  auto second = state->AddAnimation(0, "swing", true, 0);  // at first's end
  auto third = state->AddAnimation(0, "hop", false, 0.5f);  // 0.5 s into second
  ASSERT_TRUE(first && second && third);
  first->end = Note("end");
  second->end = Note("end");
  state->Update(1.9f);
  EXPECT_EQ(state->GetCurrent(0), first);
  state->Update(0.35f);  // 2.25 s: second runs for 0.25 s
  EXPECT_EQ(state->GetCurrent(0), second);
  EXPECT_NEAR(second->trackTime(), 0.25f, 1e-4);
  EXPECT_NEAR(ArmRotation(), 45, 1e-2);
  EXPECT_EQ(heard, (std::vector<std::string>{"end stretch"}));
  EXPECT_TRUE(first->ended());
  state->Update(0.35f);  // second at 0.6: third took over at 0.5
  EXPECT_EQ(state->GetCurrent(0), third);
  EXPECT_NEAR(third->trackTime(), 0.1f, 1e-4);
  EXPECT_EQ(heard.back(), "end swing");

  // On an empty track a delay waits before the entry plays; the setup pose shows meanwhile.
  auto later = state->AddAnimation(1, "swing", false, 0.5f);
  EXPECT_EQ(state->GetCurrent(1), later);
  state->Update(0.25f);
  EXPECT_NEAR(ArmRotation(), 0, 1e-4);
  state->Update(0.5f);  // 0.25 s into swing, over the hop of track 0
  EXPECT_NEAR(ArmRotation(), 45, 1e-2);
}

TEST_F(AnimationTest, AQueuedEntryAfterALoopStartsAtTheEndOfTheLoopInProgress) {
  auto loop = state->SetAnimation(0, "swing", true);
  state->Update(2.25f);
  auto next = state->AddAnimation(0, "hop", false, 0);
  state->Update(0.5f);
  EXPECT_EQ(state->GetCurrent(0), loop);
  state->Update(0.5f);  // 3.25: the loop in progress ended at 3.0
  EXPECT_EQ(state->GetCurrent(0), next);
  EXPECT_NEAR(next->trackTime(), 0.25f, 1e-4);
}

TEST_F(AnimationTest, SettingOrClearingEndsWhatPlayedAndCallbacksMaySetAnimations) {
  state->end = Note("state end");
  auto a = state->SetAnimation(0, "swing", true);
  auto queued = state->AddAnimation(0, "hop", false, 0);
  a->end = Note("end");
  auto b = state->SetAnimation(0, "hop", false);
  EXPECT_EQ(heard, (std::vector<std::string>{"state end hop", "end swing", "state end swing"}));
  EXPECT_TRUE(queued->ended());
  heard.clear();
  // A complete callback that sets the next animation: it plays from the next update on.
  b->complete = [this](std::shared_ptr<skel::Cue>) { state->SetAnimation(0, "swing", true); };
  state->Update(1.25f);
  ASSERT_TRUE(state->GetCurrent(0));
  EXPECT_EQ(state->GetCurrent(0)->animationName(), "swing");
  EXPECT_EQ(heard, (std::vector<std::string>{"state end hop"}));
  heard.clear();
  state->ClearTracks();
  EXPECT_EQ(heard, (std::vector<std::string>{"state end swing"}));
  EXPECT_FALSE(state->GetCurrent(0));
  EXPECT_NEAR(ArmRotation(), 0, 1e-4);
}

TEST_F(AnimationTest, EventsFireWhenTheirTimeIsPassedInEveryLoop) {
  std::vector<std::string> events;
  auto entry = state->SetAnimation(0, "hop", true);
  entry->event = [&](std::shared_ptr<skel::Cue>, std::string name) { events.push_back(name); };
  state->Update(0.2f);
  EXPECT_TRUE(events.empty());
  state->Update(0.1f);
  EXPECT_EQ(events, (std::vector<std::string>{"up"}));
  state->Update(0.6f);  // 0.9: down
  state->Update(0.4f);  // 1.3: wraps, up again
  EXPECT_EQ(events, (std::vector<std::string>{"up", "down", "up"}));
}

TEST_F(AnimationTest, AMixBlendsTheReplacedEntryOutOverItsDuration) {
  state->SetAnimation(0, "swing", true);
  state->Update(0.5f);  // arm at 90
  auto stretch = state->SetAnimation(0, "stretch", true);
  stretch->set_mixDuration(0.5f);
  EXPECT_TRUE(stretch->mixing());
  EXPECT_NEAR(ArmRotation(), 90, 1e-3);  // mix at 0: all the old one
  state->Update(0.25f);                  // swing at 0.75 (45), halfway mixed out to stretch (0)
  EXPECT_NEAR(ArmRotation(), 22.5f, 1e-2);
  state->Update(0.5f);
  EXPECT_FALSE(stretch->mixing());
  EXPECT_NEAR(ArmRotation(), 0, 1e-4);
}

TEST_F(AnimationTest, TimeScalesSpeedUpStopAndRefuseBadValues) {
  auto entry = state->SetAnimation(0, "swing", true);
  entry->set_timeScale(2);
  state->Update(0.125f);
  EXPECT_NEAR(ArmRotation(), 45, 1e-3);
  state->set_timeScale(0);
  state->Update(5);
  EXPECT_NEAR(ArmRotation(), 45, 1e-3);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  state->set_timeScale(nan);
  entry->set_timeScale(-1);
  entry->set_mixDuration(inf);
  entry->set_trackTime(nan);
  state->set_timeScale(1);
  state->Update(nan);
  state->Update(-1);
  EXPECT_EQ(entry->timeScale(), 2);
  EXPECT_EQ(state->timeScale(), 1);
  EXPECT_EQ(entry->mixDuration(), 0);
  EXPECT_NEAR(entry->trackTime(), 0.25f, 1e-5);
  EXPECT_TRUE(Logged(eng::LogType::Error, "the time scale must be a finite number"));
  EXPECT_TRUE(Logged(eng::LogType::Error, "Update needs a time step that is a finite number"));
}

TEST_F(AnimationTest, BadRequestsAreRefusedWithAnErrorAndChangeNothing) {
  auto entry = state->SetAnimation(0, "swing", true);
  EXPECT_FALSE(state->SetAnimation(0, "dance", true));
  EXPECT_FALSE(state->SetAnimation(-1, "swing", true));
  EXPECT_FALSE(state->SetAnimation(skel::Mixer::MaxTracks, "swing", true));
  EXPECT_FALSE(state->AddAnimation(0, "hop", true, std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(state->GetCurrent(0), entry);
  EXPECT_FALSE(entry->ended());
  EXPECT_FALSE(state->GetCurrent(99));
  EXPECT_TRUE(Logged(eng::LogType::Error, "skeleton hero.skel: SetAnimation: there is no animation \"dance\""));
  EXPECT_TRUE(Logged(eng::LogType::Error, "SetAnimation: track -1 is not between 0 and 15"));
  EXPECT_TRUE(Logged(eng::LogType::Error, "AddAnimation: the delay must be a finite number"));
  // A state without data refuses everything and applies the setup pose.
  skel::Mixer empty(nullptr);
  EXPECT_FALSE(empty.SetAnimation(0, "swing", true));
  empty.Update(1);
  empty.Apply(*skeleton);
  EXPECT_EQ(Arm().rotation, 0);
}

TEST_F(AnimationTest, ACallbackThatThrowsIsLoggedAndTheOthersStillRun) {
  auto entry = state->SetAnimation(0, "swing", true);
  entry->complete = [](std::shared_ptr<skel::Cue>) { throw std::runtime_error("the handler broke"); };
  state->complete = Note("state complete");
  state->Update(1.1f);
  EXPECT_TRUE(Logged(eng::LogType::Exception, "the handler broke"));
  EXPECT_EQ(heard, (std::vector<std::string>{"state complete swing"}));
  // An end callback that sets a new animation every time ends in the guard, not a hang.
  state->end = [this](std::shared_ptr<skel::Cue>) { state->SetAnimation(0, "hop", false); };
  state->SetAnimation(0, "swing", true);
  EXPECT_TRUE(Logged(eng::LogType::Error, "callbacks in a row; the rest were dropped"));
}

}  // namespace

namespace {

using SkeletonOverflowTest = zarvo::test::EngineTest;

TEST_F(SkeletonOverflowTest, AQuadWhosePlaceOverflowsIsNotDrawnAndTheOthersAre) {
  // Six bones, each scaling by 1e9: the last one's world transform overflows a float.
  std::string bones = R"({"name": "b0"})";
  for (int i = 1; i < 6; ++i)
    bones += R"(, {"name": "b)" + std::to_string(i) + R"(", "parent": "b)" + std::to_string(i - 1) +
             R"(", "x": 1, "scaleX": 1e9, "scaleY": 1e9})";
  auto archive = zarvo::test::SkeletonArchive(R"({"atlases": ["page.atlas"], "bones": [)" + bones + R"(],
      "slots": [{"name": "near", "bone": "b0", "attachment": "red"}, {"name": "far", "bone": "b5", "attachment": "green"}]})");
  ASSERT_TRUE(archive);
  auto all = skel::Rig::LoadAll(*archive);
  ASSERT_EQ(all.size(), 1u);
  skel::Skeleton skeleton(all[0]);
  auto mesh = skeleton.BuildMesh();
  ASSERT_EQ(mesh.size(), 1u);
  ASSERT_EQ(mesh[0].vertices.size(), 4u);  // only "near"
  EXPECT_EQ(mesh[0].vertices[0].x, -4);
  EXPECT_FALSE(std::isfinite(skeleton.bones()[5].a));
}

}  // namespace
