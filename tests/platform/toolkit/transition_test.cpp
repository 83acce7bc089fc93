// Transitions on the manual clock: tween items mid-way, instants of every kind at their time,
// labels and hooks, repeat, reverse, stop to the end, pause, time scale, values and targets
// filled at run time, nested transitions, a controller page, auto-play on joining the stage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;
using gui::TransitionAction;
using gui::TransitionStep;

// Each test starts with a component whose child 0 is a 10 by 10 graph, and an empty transition
// registered in that component's list. A test adds its steps, plays the transition and moves time
// on with Run, so no real clock is involved. A step's target number is the index of a child, which
// is why 0 stands for the box throughout.
class TransitionTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    owner = gui::New<gui::Component>();
    box = gui::New<gui::Graph>();
    box->DrawRect(10, 10, 0, gui::Color::Black(), gui::Color::White());
    owner->AddChild(box);
    t = std::make_shared<gui::Transition>(owner.get(), "t");
    // The component's list and the fixture now share ownership of the transition. It dies when
    // both have let go, which the test that drops the component from a hook relies on.
    owner->transitions().push_back(t);
  }
  void TearDown() override {
    // Tweens and transitions are advanced through static calls, so whatever a test leaves running
    // would move on in the next test's Run. They are cleared while the component still exists, and
    // the engine goes down last.
    gui::Tween::Clear();
    gui::Transition::StopAll();
    owner.reset();
    EngineTest::TearDown();
  }
  // One frame as the stage runs it: tweens, then transitions.
  static void Run(float seconds, float dt = 0.05f) {
    // Adding a half before the cast rounds to the nearest frame. A plain cast could lose a frame
    // when the float division lands just under a whole number; 0.25 / 0.05 gives 5 frames either
    // way.
    int frames = static_cast<int>(seconds / dt + 0.5f);
    for (int i = 0; i < frames; ++i) {
      gui::Tween::UpdateAll(dt);
      gui::Transition::UpdateAll(dt);
    }
  }
  // Builds a step that moves the box along x and keeps y at 0. The ease is set to linear so that
  // tests can read time off the position: a quarter of the duration from 0 to 100 is x = 25.
  TransitionStep Move(float time, float duration, float x0, float x1) {
    auto it = TransitionStep::Tween(time, duration, 0, TransitionAction::XY, {x0, 0}, {x1, 0});
    it.ease = gui::Easing::Linear;
    return it;
  }
  std::shared_ptr<gui::Component> owner;
  std::shared_ptr<gui::Graph> box;
  std::shared_ptr<gui::Transition> t;
};

TEST_F(TransitionTest, TweenItemsAndHooksRunAtTheirTimes) {
  t->AddItem(Move(0, 1, 0, 100));
  // The fade covers 0.5 to 1.0 s, the second half of the move. The last end time among the items,
  // 1.0, is the total duration checked below.
  auto fade = TransitionStep::Tween(0.5f, 0.5f, 0, TransitionAction::Alpha, {1}, {0});
  fade.ease = gui::Easing::Linear;
  fade.label = "fade";
  t->AddItem(fade);
  auto hide = TransitionStep::Instant(1.0f, 0, TransitionAction::Visible);
  hide.flag = false;
  hide.label = "end";
  t->AddItem(hide);
  std::vector<std::string> order;
  // The hook records where the box is at the moment it is called. The cast cuts off the fraction,
  // so "fade at 50" needs x to have reached 50 already when the label's time comes.
  EXPECT_TRUE(t->SetHook("fade", [&] { order.push_back("fade at " + std::to_string(static_cast<int>(box->x()))); }));
  EXPECT_TRUE(t->SetHook("end", [&] { order.push_back("end"); }));
  EXPECT_FALSE(t->SetHook("nowhere", [] {}));
  EXPECT_FLOAT_EQ(t->totalDuration(), 1.0f);
  EXPECT_FLOAT_EQ(t->GetLabelTime("fade"), 0.5f);
  int completed = 0;
  t->Play(1, 0, [&] { ++completed; });
  EXPECT_FLOAT_EQ(box->x(), 0);
  Run(0.25f);
  EXPECT_NEAR(box->x(), 25, 1e-3);
  EXPECT_FLOAT_EQ(box->alpha(), 1);
  // Now 0.75 s in: the move is at 75, the fade is halfway through its own half second, and the
  // instant at 1.0 s has not yet hidden the box.
  Run(0.5f);
  EXPECT_NEAR(box->x(), 75, 1e-3);
  EXPECT_NEAR(box->alpha(), 0.5f, 1e-3);
  EXPECT_TRUE(box->visible());
  Run(0.25f);
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(t->playing());
  EXPECT_FLOAT_EQ(box->x(), 100);
  EXPECT_FLOAT_EQ(box->alpha(), 0);
  EXPECT_FALSE(box->visible());
  EXPECT_EQ(order, (std::vector<std::string>{"fade at 50", "end"}));
}

TEST_F(TransitionTest, RepeatsReversesStopsToTheEndAndDelays) {
  t->AddItem(Move(0, 1, 0, 100));
  int completed = 0;
  // Two runs after a delay of 0.5 s. The callback belongs to the play as a whole, so it is counted
  // once after the second run, not once per run.
  t->Play(2, 0.5f, [&] { ++completed; });
  Run(0.25f);
  EXPECT_FLOAT_EQ(box->x(), 0);  // still in its delay
  // 0.75 s have passed, 0.5 of them in the delay, which leaves 0.25 s of the first run and x = 25.
  Run(0.5f);
  EXPECT_NEAR(box->x(), 25, 1e-3);
  Run(1.0f);  // second run, a quarter in
  EXPECT_NEAR(box->x(), 25, 1e-3);
  EXPECT_TRUE(t->playing());
  Run(0.75f);
  EXPECT_EQ(completed, 1);
  EXPECT_FLOAT_EQ(box->x(), 100);

  // Reverse: from the end to the start.
  t->PlayReverse(1, 0, [&] { ++completed; });
  EXPECT_FLOAT_EQ(box->x(), 100);
  Run(0.25f);
  EXPECT_NEAR(box->x(), 75, 1e-3);
  Run(0.75f);
  EXPECT_EQ(completed, 2);
  EXPECT_FLOAT_EQ(box->x(), 0);

  // Stop: at the end, without the callback unless asked.
  t->Play(0, 0, [&] { ++completed; });
  Run(0.3f);
  // The first argument moves the items to their end values, the second decides whether the
  // callback runs. Here x jumps from about 30 to 100 and the count stays at 2; the call further
  // down passes the opposite pair, so x stays at 30 and the count rises to 3.
  t->Stop(true, false);
  EXPECT_FLOAT_EQ(box->x(), 100);
  EXPECT_EQ(completed, 2);
  t->Play(1, 0, [&] { ++completed; });
  Run(0.3f);
  t->Stop(false, true);
  EXPECT_NEAR(box->x(), 30, 1e-3);
  EXPECT_EQ(completed, 3);
  Run(1);
  EXPECT_NEAR(box->x(), 30, 1e-3);  // its tweens went with it
}

TEST_F(TransitionTest, PausesScalesTimeAndTakesValuesAndTargetsAtRunTime) {
  auto it = Move(0, 1, 0, 100);
  it.label = "move";
  t->AddItem(it);
  // At scale 2 a quarter second of frames covers half of the one-second move, so x is 50. The
  // other half needs another 0.25 s once the pause is over.
  t->set_timeScale(2);
  t->Play();
  Run(0.25f);
  EXPECT_NEAR(box->x(), 50, 1e-3);
  t->SetPaused(true);
  Run(1);
  EXPECT_NEAR(box->x(), 50, 1e-3);
  // A paused transition still counts as playing; that state ends when it completes.
  EXPECT_TRUE(t->playing());
  t->SetPaused(false);
  Run(0.25f);
  EXPECT_FALSE(t->playing());

  auto other = gui::New<gui::Graph>();
  owner->AddChild(other);
  t->set_timeScale(1);
  // Values are replaced through the label, start first and then end. Halfway between them lies
  // (15, 10), which the second graph must reach. A label that no item has makes the call return
  // false.
  EXPECT_TRUE(t->SetValue("move", {10, 5}, {20, 15}));
  EXPECT_TRUE(t->SetTarget("move", other.get()));
  EXPECT_FALSE(t->SetValue("none", {1}));
  t->Play();
  Run(0.5f);
  EXPECT_NEAR(other->x(), 15, 1e-3);
  EXPECT_NEAR(other->y(), 10, 1e-3);
  EXPECT_FLOAT_EQ(box->x(), 100);  // the first target is left alone
}

TEST_F(TransitionTest, InstantsOfEveryKind) {
  auto label = gui::New<gui::Button>();
  owner->AddChild(label);  // child 1
  auto clip = gui::New<gui::MovieClip>();
  owner->AddChild(clip);  // child 2
  auto* mode = owner->AddController("mode");
  mode->AddPage("a", "a");
  mode->AddPage("b", "b");
  auto nested = std::make_shared<gui::Transition>(owner.get(), "inner");
  // The inner transition lasts a full second, so it is still playing when it is checked right
  // after the instant that starts it.
  nested->AddItem(TransitionStep::Tween(0, 1, 0, TransitionAction::Rotation, {0}, {90}));
  owner->transitions().push_back(nested);
  std::vector<std::string> sounds;
  // The player is a static function that captures a local vector by reference. It must be set back
  // to null before the test returns, or a later sound would write to a vector that is gone.
  gui::Transition::soundPlayer = [&](const std::string& path, float volume) {
    // std::to_string writes 0.5 as "0.500000"; the first three characters give "0.5".
    sounds.push_back(path + "@" + std::to_string(volume).substr(0, 3));
  };

  // Puts an instant at 0.5 s for the given action and child, and lets the caller fill in the
  // fields that this action reads. A target of -1 goes with the actions that name a sound,
  // controller or transition in their text instead of acting on a child.
  auto add = [&](TransitionAction a, int target, auto fill) {
    auto item = TransitionStep::Instant(0.5f, target, a);
    fill(item);
    t->AddItem(item);
  };
  add(TransitionAction::XY, 0, [](TransitionStep& i) { i.to = {7, 8}; });
  add(TransitionAction::Size, 0, [](TransitionStep& i) { i.to = {30, 40}; });
  add(TransitionAction::Scale, 0, [](TransitionStep& i) { i.to = {2, 3}; });
  add(TransitionAction::Pivot, 0, [](TransitionStep& i) { i.to = {0.5f, 0.5f}; });
  add(TransitionAction::Skew, 0, [](TransitionStep& i) { i.to = {10, 20}; });
  add(TransitionAction::Color, 0, [](TransitionStep& i) { i.to = {1, 0, 0, 1}; });
  add(TransitionAction::Grayed, 0, [](TransitionStep& i) { i.flag = true; });
  add(TransitionAction::Text, 1, [](TransitionStep& i) { i.text = "Go"; });
  add(TransitionAction::Icon, 1, [](TransitionStep& i) { i.text = "ui://x0y1"; });
  // The flag says whether the clip plays and the number is its frame, so the clip must stand still
  // on frame 4.
  add(TransitionAction::Animation, 2, [](TransitionStep& i) { i.flag = false; i.number = 4; });
  add(TransitionAction::Sound, -1, [](TransitionStep& i) { i.text = "click"; i.to = {0.5f}; });
  add(TransitionAction::ControllerPage, -1, [](TransitionStep& i) { i.text = "mode"; i.page = "b"; });
  add(TransitionAction::Transition, -1, [](TransitionStep& i) { i.text = "inner"; });
  t->Play();
  // At 0.4 s none of the instants is due. The next 0.1 s reaches 0.5, where they must apply
  // together.
  Run(0.4f);
  EXPECT_FLOAT_EQ(box->x(), 0);
  EXPECT_TRUE(sounds.empty());
  Run(0.1f);
  EXPECT_EQ(box->x(), 7);
  EXPECT_EQ(box->rawWidth(), 30);
  EXPECT_EQ(box->scaleY(), 3);
  EXPECT_EQ(box->pivotX(), 0.5f);
  EXPECT_EQ(box->skewY(), 20);
  EXPECT_EQ(box->shape()->fillColor(), (gui::Color{1, 0, 0, 1}));
  EXPECT_TRUE(box->grayed());
  EXPECT_EQ(label->title(), "Go");
  EXPECT_EQ(label->icon(), "ui://x0y1");
  EXPECT_FALSE(clip->playing());
  EXPECT_EQ(clip->frame(), 4);
  EXPECT_EQ(sounds, (std::vector<std::string>{"click@0.5"}));
  EXPECT_EQ(mode->selectedPage(), "b");
  EXPECT_TRUE(nested->playing());
  gui::Transition::soundPlayer = nullptr;
}

TEST_F(TransitionTest, ShakesAndComesBackAndLocksGearsWhileItTweens) {
  box->SetPosition(50, 50);
  auto shake = TransitionStep::Instant(0, 0, TransitionAction::Shake);
  // A shake is made as an instant but goes on for its duration. The single value is its reach: x
  // stays within 4 of where it started and returns there when the half second is over.
  shake.duration = 0.5f;
  shake.to = {4};
  t->AddItem(shake);
  t->Play();
  Run(0.2f);
  EXPECT_NE(box->x(), 50);
  EXPECT_LE(std::abs(box->x() - 50), 4);
  Run(0.5f);
  EXPECT_FLOAT_EQ(box->x(), 50);
  EXPECT_FLOAT_EQ(box->y(), 50);

  auto* c = owner->AddController("c");
  c->AddPage("a", "a");
  c->AddPage("b", "b");
  auto* g = box->GetGear(gui::GearKind::XY);
  g->set_controller(c);
  // Page b would put the box at (300, 300). The page is switched while the transition is moving
  // the box, so x = 50 after half a second shows that the locked gear did not interfere.
  g->SetPageValue("b", {300, 300});
  auto move = std::make_shared<gui::Transition>(owner.get(), "move");
  move->AddItem(Move(0, 1, 0, 100));
  move->Play();
  c->set_selectedPage("b");  // the transition moves the box: the gear waits
  Run(0.5f);
  EXPECT_NEAR(box->x(), 50, 1e-3);
  EXPECT_TRUE(g->locked());
}

TEST_F(TransitionTest, StoppingToTheEndLeavesTheLastItemsValueWhateverTheirOrder) {
  // Listed late first: the fade to 0.2 ends last, so it stays.
  t->AddItem(TransitionStep::Tween(0.5f, 0.5f, 0, TransitionAction::Alpha, {1}, {0.2f}));
  t->AddItem(TransitionStep::Tween(0, 0.5f, 0, TransitionAction::Alpha, {0}, {1}));
  t->Play();
  Run(0.1f);
  // Both items write the same alpha. Written in list order, the second would come last and leave
  // 1; the expected 0.2 belongs to the item that ends last.
  t->Stop(true);
  EXPECT_FLOAT_EQ(box->alpha(), 0.2f);
  // Reversed, the start of the first item stays.
  t->PlayReverse();
  Run(0.1f);
  t->Stop(true);
  EXPECT_FLOAT_EQ(box->alpha(), 0);
}

TEST_F(TransitionTest, AHookMayDropTheComponentAndItsTransition) {
  t->AddItem(Move(0, 1, 0, 100));
  auto last = TransitionStep::Instant(0.5f, 0, TransitionAction::Visible);
  last.label = "drop";
  t->AddItem(last);
  // This item is due at the same moment as the hook, so the update has work left when the
  // component and the fixture's pointer to the transition are dropped.
  t->AddItem(TransitionStep::Instant(0.5f, 0, TransitionAction::Grayed));
  std::weak_ptr<gui::Transition> weak = t;
  // The hook runs inside the transition's own update and releases both of its lasting owners, the
  // component's list and the fixture's pointer.
  t->SetHook("drop", [&] {
    owner.reset();
    t.reset();
  });
  // The locked pointer is a temporary that ends with this statement, so it does not keep the
  // transition alive during Run.
  weak.lock()->Play();
  Run(1.0f);
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(owner, nullptr);
}

TEST_F(TransitionTest, AutoPlaysWhenItsComponentJoinsTheStage) {
  t->AddItem(Move(0, 1, 0, 100));
  t->autoPlay = true;
  EXPECT_FALSE(t->playing());
  gui::Stage::Inst()->AddChild(owner);
  EXPECT_TRUE(t->playing());
  // 90 frames of 1/60 s make 1.5 s, enough for the one-second move. Frames of the engine drive it
  // here, not Run, since the component is on the stage.
  Step(90, 1.0f / 60);
  EXPECT_FALSE(t->playing());
  EXPECT_FLOAT_EQ(box->x(), 100);
}

}  // namespace
