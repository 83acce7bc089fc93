// Timed release: clear times, references and ClearLoadTime, to the frame on the manual clock.
#include <gtest/gtest.h>

#include "platform/engine/time.h"
#include "resources/loaders.h"
#include "resources/resources_fixture.h"

namespace {

using namespace Zarvo;
using namespace zarvo::test;

// Fixture for release timing. LoadAt() gives the moment a load finished, StepTo() moves the clock
// to a chosen frame, and `cleared` collects released urls in the order they went. Tests check the
// state on the last frame a record must survive, then take one more frame and check that it is
// gone.
class ClearTimeTest : public ResourcesTest {
 protected:
  // Loads a cached text with the clear time and returns the game time its load finished.
  float LoadAt(const std::string& url, int32_t clearTime) {
    PutLocal(url, url);
    lm().LoadTxt(url, {}, clearTime);
    EXPECT_TRUE(StepUntilFinished(url));
    return lm().GetAsset(url)->loadTime();
  }
  // Steps whole frames of 0.25 s (exact in float) until the game time is `t`.
  void StepTo(float t) {
    while (eng::Time::time() < t) Step(1, 0.25f);
  }
  AssetState State(const std::string& url) { return lm().GetAsset(url)->state; }
  std::vector<std::string> cleared;
  void SetUp() override {
    ResourcesTest::SetUp();
    Step(1, 0.25f);  // game time above 0, so unreferenced times count as set
    lm().OnClearRes = [this](const std::string& url) { cleared.push_back(url); };
  }
};

TEST_F(ClearTimeTest, UnreferencedResourceGoesStrictlyAfterClearLoadTime) {
  // The clear time of 30 plays no part here: a record that was never referenced waits for the 60 s
  // of ClearLoadTime instead.
  const float loaded = LoadAt("a.txt", 30);
  StepTo(loaded + 60.0f);
  EXPECT_EQ(State("a.txt"), AssetState::Success);  // exactly 60 s: not yet
  // The clock now reads loaded + 60.25, the first frame past the bound.
  Step(1, 0.25f);
  EXPECT_EQ(State("a.txt"), AssetState::None);
  EXPECT_EQ(cleared, std::vector<std::string>{"a.txt"});
  EXPECT_FALSE(lm().GetData("a.txt").has_value());
  EXPECT_EQ(lm().ClearListCount(), 0);
}

TEST_F(ClearTimeTest, ReleasedClearTimeAfterLastReferenceGoes) {
  const float loaded = LoadAt("a.txt", 5);
  lm().AddRef("a.txt", "c1");
  lm().AddRef("a.txt", "c2");
  StepTo(loaded + 100.0f);
  EXPECT_EQ(State("a.txt"), AssetState::Success);  // referenced: kept past ClearLoadTime
  lm().RemoveRef("a.txt", "c1");
  // Removing a holder that was never added must not use up the reference of c2.
  lm().RemoveRef("a.txt", "nobody");
  StepTo(loaded + 110.0f);
  EXPECT_EQ(State("a.txt"), AssetState::Success);  // c2 still holds it
  // Read before RemoveRef with no frame in between, so it equals the game time at which the last
  // reference goes.
  const float unref = eng::Time::time();
  lm().RemoveRef("a.txt", "c2");
  StepTo(unref + 5.0f);
  EXPECT_EQ(State("a.txt"), AssetState::Success);
  Step(1, 0.25f);
  EXPECT_EQ(State("a.txt"), AssetState::None);
}

TEST_F(ClearTimeTest, AddRefStopsTheCountdownAndRemovingAgainStartsANewOne) {
  LoadAt("a.txt", 5);
  lm().AddRef("a.txt", "c");
  lm().RemoveRef("a.txt", "c");
  // Four of the five seconds run out before the new reference stops the countdown.
  StepTo(eng::Time::time() + 4.0f);
  lm().AddRef("a.txt", "c");
  StepTo(eng::Time::time() + 30.0f);
  EXPECT_EQ(State("a.txt"), AssetState::Success);
  const float unref = eng::Time::time();
  // The full 5 s count again from this removal. Had the first removal's time been kept, the record
  // would go on the next frame, more than 30 s late.
  lm().RemoveRef("a.txt", "c");
  StepTo(unref + 5.0f);
  EXPECT_EQ(State("a.txt"), AssetState::Success);
  Step(1, 0.25f);
  EXPECT_EQ(State("a.txt"), AssetState::None);
}

TEST_F(ClearTimeTest, AShorterClearTimeOfALaterRequestAndALateReleaseAreBothSeen) {
  // Records that wait (one held, one counting down) are passed over frame after frame; what
  // changes them still takes effect on the frame it should.
  LoadAt("held.txt", 30);
  lm().AddRef("held.txt", "c");
  LoadAt("b.txt", 30);
  lm().AddRef("b.txt", "c");
  lm().RemoveRef("b.txt", "c");
  const float unref = eng::Time::time();
  StepTo(unref + 1.0f);
  lm().LoadTxt("b.txt", {}, 2);  // loaded: the clear time alone changes, from unref on
  // The new limit of 2 s counts from unref, not from the request made at unref + 1, so the record
  // goes at unref + 2.25 and not at unref + 3.25.
  StepTo(unref + 2.0f);
  EXPECT_EQ(State("b.txt"), AssetState::Success);
  Step(1, 0.25f);
  EXPECT_EQ(State("b.txt"), AssetState::None);
  StepTo(eng::Time::time() + 100.0f);
  EXPECT_EQ(State("held.txt"), AssetState::Success);
  lm().RemoveRef("held.txt", "c");
  const float released = eng::Time::time();
  StepTo(released + 30.0f);
  EXPECT_EQ(State("held.txt"), AssetState::Success);
  Step(1, 0.25f);
  EXPECT_EQ(State("held.txt"), AssetState::None);
  EXPECT_EQ(cleared, (std::vector<std::string>{"b.txt", "held.txt"}));
  EXPECT_EQ(lm().ClearListCount(), 0);
}

TEST_F(ClearTimeTest, ClearTimeMinusOneIsNeverReleasedEvenWhenRequestedLaterWithAPositiveOne) {
  LoadAt("a.txt", -1);
  lm().LoadTxt("a.txt", {}, 30);
  // The later request does overwrite the clear time, yet the record stays off the watch list:
  // being watched is settled by the value it was loaded with.
  EXPECT_EQ(lm().GetAsset("a.txt")->clearTime, 30);
  StepTo(eng::Time::time() + 200.0f);
  EXPECT_EQ(State("a.txt"), AssetState::Success);
  EXPECT_EQ(lm().ClearListCount(), 0);
}

TEST_F(ClearTimeTest, RecordLoadedWithPositiveClearTimeAndRequestedWithMinusOneStaysWatchedButKept) {
  LoadAt("a.txt", 30);
  lm().LoadTxt("a.txt", {}, -1);
  StepTo(eng::Time::time() + 200.0f);
  EXPECT_EQ(State("a.txt"), AssetState::Success);
  // The reverse of the test above: loading with 30 put the record on the list, and the later -1
  // keeps it from being released without taking it off.
  EXPECT_EQ(lm().ClearListCount(), 1);
}

TEST_F(ClearTimeTest, ScriptTextIsReleasedOneSecondAfterClearRef) {
  // Maps script assets to the text loader, so the source arrives as a plain string and no script
  // engine is needed.
  LoadManager::SetLoaderClass<TxtLoader>(AssetType::Js);
  PutLocal("main.js", "print(1)");
  lm().LoadJs("main.js");
  ASSERT_TRUE(StepUntilFinished("main.js"));
  EXPECT_EQ(lm().GetAsset("main.js")->clearTime, 1);
  EXPECT_EQ(lm().GetData<std::string>("main.js"), "print(1)");
  lm().AddRef("main.js", "vm");
  StepTo(eng::Time::time() + 100.0f);
  EXPECT_EQ(State("main.js"), AssetState::Success);
  const float at = eng::Time::time();
  // Drops the references of all holders at once, without naming "vm".
  lm().ClearRef("main.js");
  StepTo(at + 1.0f);
  EXPECT_EQ(State("main.js"), AssetState::Success);
  Step(1, 0.25f);
  EXPECT_EQ(State("main.js"), AssetState::None);
}

TEST_F(ClearTimeTest, UnreferencedScriptTextGoesSixtySecondsAfterLoading) {
  LoadManager::SetLoaderClass<TxtLoader>(AssetType::Js);
  PutLocal("main.js", "x");
  lm().LoadJs("main.js");
  ASSERT_TRUE(StepUntilFinished("main.js"));
  // The clear time of 1 s applies only after a reference has gone; with none ever taken, the 60 s
  // from loading decide.
  const float loaded = lm().GetAsset("main.js")->loadTime();
  StepTo(loaded + 60.0f);
  EXPECT_EQ(State("main.js"), AssetState::Success);
  Step(1, 0.25f);
  EXPECT_EQ(State("main.js"), AssetState::None);
}

TEST_F(ClearTimeTest, ReleasedResourceLoadsAgainFromTheStart) {
  LoadAt("a.txt", 1);
  StepTo(eng::Time::time() + 61.0f);
  ASSERT_EQ(State("a.txt"), AssetState::None);
  // Different content under the same url shows that the second load reads the stored bytes again
  // and does not hand out the old text.
  PutLocal("a.txt", "changed");
  Deliveries got;
  lm().LoadTxt("a.txt", got.handler(), 1);
  ASSERT_TRUE(StepUntilFinished("a.txt"));
  EXPECT_EQ(got.payload<std::string>(), "changed");
  EXPECT_EQ(lm().ClearListCount(), 1);
}

}  // namespace
