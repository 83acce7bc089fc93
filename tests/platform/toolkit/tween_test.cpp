// Easing against the closed forms at fixed points; tweens on the manual clock: values mid-way,
// delay, repeat, yoyo, time scale, snapping, pause, callbacks and their order, kill by target,
// a property of an object, an object disposed under its tween; the interval timers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;
using gui::Easing;

// Tweens live in a static list, so they are cleared after each test. Several tests end with tweens
// still running, such as the one that repeats forever.
class TweenTest : public EngineTest {
 protected:
  void TearDown() override {
    gui::Tween::Clear();
    EngineTest::TearDown();
  }
  // Runs the tweens as the stage does, in frames of `dt`.
  static void Run(float seconds, float dt = 0.05f) {
    // Rounds to the nearest frame count, so that 0.35 / 0.05 gives 7 frames even if the float
    // division falls slightly short of 7.
    int frames = static_cast<int>(std::lround(seconds / dt));
    for (int i = 0; i < frames; ++i) gui::Tween::UpdateAll(dt);
  }
};

struct EaseCase {
  Easing type;
  double t, expected;
};

constexpr double kPi = 3.14159265358979323846;

TEST(EaseTest, MatchesTheClosedFormsAtFixedPoints) {
  // The overshoot constants of the back eases. The in-out form uses the larger c2, since each of
  // its halves has to overshoot on its own.
  const double c1 = 1.70158, c3 = c1 + 1, c2 = c1 * 1.525;
  // Most in-out forms are taken at 0.25 or 0.75, because at 0.5 a symmetric ease gives 0.5
  // whatever its power. For QuadInOut, 2 * 0.25 * 0.25 gives 0.125.
  const EaseCase cases[] = {
      {Easing::Linear, 0.3, 0.3},
      {Easing::SineIn, 0.5, 1 - std::cos(kPi / 4)},
      {Easing::SineOut, 0.5, std::sin(kPi / 4)},
      {Easing::SineInOut, 0.25, (1 - std::cos(kPi / 4)) / 2},
      {Easing::QuadIn, 0.5, 0.25},
      {Easing::QuadOut, 0.5, 0.75},
      {Easing::QuadInOut, 0.25, 0.125},
      {Easing::QuadInOut, 0.75, 0.875},
      {Easing::CubicIn, 0.5, 0.125},
      {Easing::CubicOut, 0.5, 0.875},
      {Easing::CubicInOut, 0.25, 4 * 0.25 * 0.25 * 0.25},
      {Easing::QuartIn, 0.5, 0.0625},
      {Easing::QuartOut, 0.5, 0.9375},
      {Easing::QuartInOut, 0.75, 1 - std::pow(0.5, 4) / 2},
      {Easing::QuintIn, 0.5, 0.03125},
      {Easing::QuintOut, 0.5, 0.96875},
      {Easing::QuintInOut, 0.25, 16 * std::pow(0.25, 5)},
      {Easing::ExpoIn, 0.5, std::pow(2, -5)},
      {Easing::ExpoIn, 0, 0},
      {Easing::ExpoOut, 0.5, 1 - std::pow(2, -5)},
      {Easing::ExpoOut, 1, 1},
      {Easing::ExpoInOut, 0.25, std::pow(2, -5) / 2},
      {Easing::CircIn, 0.5, 1 - std::sqrt(0.75)},
      {Easing::CircOut, 0.5, std::sqrt(0.75)},
      {Easing::CircInOut, 0.25, (1 - std::sqrt(0.75)) / 2},
      {Easing::ElasticIn, 0.5, -std::pow(2, -5) * std::sin((5 - 10.75) * 2 * kPi / 3)},
      {Easing::ElasticOut, 0.5, std::pow(2, -5) * std::sin((5 - 0.75) * 2 * kPi / 3) + 1},
      {Easing::ElasticInOut, 0.75, std::pow(2, -5) * std::sin((15 - 11.125) * 2 * kPi / 4.5) / 2 + 1},
      {Easing::ElasticOut, 1, 1},
      {Easing::BackIn, 0.5, c3 * 0.125 - c1 * 0.25},
      {Easing::BackOut, 0.5, 1 + c3 * -0.125 + c1 * 0.25},
      {Easing::BackInOut, 0.25, (0.25 * ((c2 + 1) * 0.5 - c2)) / 2},
      {Easing::BounceOut, 0.2, 7.5625 * 0.04},
      {Easing::BounceOut, 0.5, 7.5625 * std::pow(0.5 - 1.5 / 2.75, 2) + 0.75},
      {Easing::BounceIn, 0.5, 1 - (7.5625 * std::pow(0.5 - 1.5 / 2.75, 2) + 0.75)},
      {Easing::BounceInOut, 0.75, (1 + 7.5625 * std::pow(0.5 - 1.5 / 2.75, 2) + 0.75) / 2},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(gui::Ease::Evaluate(c.type, static_cast<float>(c.t)), c.expected, 1e-5)
        << gui::Ease::Name(c.type) << " at " << c.t;
  // Every ease starts at 0 and ends at 1; out is the mirror of in.
  for (int i = 0; i < gui::kEaseTypeCount - 1; ++i) {
    // The loop bound leaves out the last value of the enum, so this cast does not reach it.
    auto e = static_cast<Easing>(i);
    EXPECT_NEAR(gui::Ease::Evaluate(e, 0), 0, 1e-6) << gui::Ease::Name(e);
    EXPECT_NEAR(gui::Ease::Evaluate(e, 1), 1, 1e-6) << gui::Ease::Name(e);
  }
  for (int i = static_cast<int>(Easing::SineIn); i < static_cast<int>(Easing::Custom); i += 3) {
    // Relies on the enum listing each family as in, out, in-out from SineIn on, hence the step of
    // 3 and the + 1. A new ease put in between would pair the wrong curves. For the quadratic
    // family, out at 0.1 is 0.19, which is 1 - 0.9 * 0.9.
    auto in = static_cast<Easing>(i), out = static_cast<Easing>(i + 1);
    for (float t : {0.1f, 0.35f, 0.8f})
      EXPECT_NEAR(gui::Ease::Evaluate(out, t), 1 - gui::Ease::Evaluate(in, 1 - t), 1e-5) << gui::Ease::Name(out);
  }
}

TEST(EaseTest, CustomCurveAndNames) {
  // Control points on the diagonal: the straight line.
  gui::EaseCurve line{1.0f / 3, 1.0f / 3, 2.0f / 3, 2.0f / 3};
  for (float x : {0.1f, 0.5f, 0.9f}) EXPECT_NEAR(gui::Ease::Curve(line, x), x, 1e-4);
  // (0.42, 0, 0.58, 1) is symmetric: 0.5 at the middle, below the line before it.
  gui::EaseCurve s{0.42f, 0, 0.58f, 1};
  // The curve is passed along with the type here, since Custom has no formula of its own to fall
  // back on.
  EXPECT_NEAR(gui::Ease::Evaluate(Easing::Custom, 0.5f, s), 0.5, 1e-4);
  EXPECT_LT(gui::Ease::Evaluate(Easing::Custom, 0.2f, s), 0.2f);
  bool known = false;
  EXPECT_EQ(gui::Ease::FromName("bounceInOut", &known), Easing::BounceInOut);
  EXPECT_TRUE(known);
  // An unknown name gives Linear, which is also a valid result, so the flag is what tells the two
  // apart. It was true from the call before, so the check also shows that a failed lookup sets it
  // to false.
  EXPECT_EQ(gui::Ease::FromName("wobble", &known), Easing::Linear);
  EXPECT_FALSE(known);
}

TEST_F(TweenTest, MovesFromStartToEndWithItsEase) {
  auto t = gui::Tween::To(0.0f, 100.0f, 1.0f);
  t->SetEase(Easing::Linear);
  Run(0.5f);
  EXPECT_NEAR(t->value().x, 50, 1e-3);
  // The delta is the change made by the last frame alone: 0.05 s of a linear 100 per second is 5.
  EXPECT_NEAR(t->deltaValue().x, 5, 1e-3);
  Run(0.5f);
  EXPECT_TRUE(t->completed());
  EXPECT_FLOAT_EQ(t->value().x, 100);
  // The finished tween has left the running list, yet its value can still be read through the
  // pointer held here.
  EXPECT_EQ(gui::Tween::runningCount(), 0u);

  // A colour fills the lanes in order, red in x, green in y and alpha in w. At half time QuadIn
  // gives 0.25, so red reaches 0.25 and green, which ends at 0.5, reaches 0.125.
  auto q = gui::Tween::To(gui::Color{0, 0, 0, 0}, gui::Color{1, 0.5f, 0, 1}, 2.0f);
  q->SetEase(Easing::QuadIn);
  Run(1.0f);
  EXPECT_NEAR(q->value().x, 0.25, 1e-4);
  EXPECT_NEAR(q->value().y, 0.125, 1e-4);
  EXPECT_NEAR(q->value().w, 0.25, 1e-4);
}

TEST_F(TweenTest, OnlyTheLanesOfItsSizeMove) {
  struct Case {
    int size;
    bool snap;
    gui::TweenVector atHalf, delta;  // after 0.5 s of 1 s, linear, in steps of 0.25 s
  };
  const gui::TweenVector start{1, 2, 3, 4}, end{11.2f, 22.2f, 33.2f, 44.2f};
  // Half of the way from 1 to 11.2 is 6.1, and one step of 0.25 s adds 2.55. With snapping the
  // delta is the difference of two rounded values: lane 0 goes from 3.55, rounded to 4, to 6.1,
  // rounded to 6, so it is 2 and not 3. Lanes beyond the size keep their start value and have no
  // delta.
  const Case cases[] = {
      {1, false, {6.1f, 2, 3, 4}, {2.55f, 0, 0, 0}},
      {2, false, {6.1f, 12.1f, 3, 4}, {2.55f, 5.05f, 0, 0}},
      {3, true, {6, 12, 18, 4}, {2, 5, 7, 0}},
      {4, false, {6.1f, 12.1f, 18.1f, 24.1f}, {2.55f, 5.05f, 7.55f, 10.05f}},
  };
  for (const auto& c : cases) {
    auto t = gui::Tween::To(start, end, c.size, 1.0f);
    t->SetEase(Easing::Linear).SetSnapping(c.snap);
    Run(0.5f, 0.25f);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(t->value()[i], c.atHalf[i], 1e-4) << "size " << c.size << " lane " << i;
      EXPECT_NEAR(t->deltaValue()[i], c.delta[i], 1e-4) << "size " << c.size << " lane " << i;
    }
    // The tween is only halfway, so it is removed before the next case starts its own.
    gui::Tween::Clear();
  }
}

TEST_F(TweenTest, DelayRepeatYoyoTimeScaleSnapAndPause) {
  std::vector<std::string> events;
  auto t = gui::Tween::To(0.0f, 10.0f, 1.0f);
  // Two repeats after the first run make three runs, and yoyo turns every second one around. The
  // third goes forwards again, so the tween finishes at 10 and not at 0.
  t->SetEase(Easing::Linear).SetDelay(0.5f).SetRepeat(2, true);
  t->OnStart([&](gui::Tween&) { events.push_back("start"); });
  t->OnComplete([&](gui::Tween& tw) { events.push_back("complete " + std::to_string(static_cast<int>(tw.value().x))); });
  Run(0.4f);
  EXPECT_FALSE(t->started());
  EXPECT_FLOAT_EQ(t->value().x, 0);
  Run(0.35f);  // 0.25 into the first run
  EXPECT_NEAR(t->value().x, 2.5, 1e-3);
  Run(1.0f);   // 0.25 into the second run, backwards
  EXPECT_NEAR(t->value().x, 7.5, 1e-3);
  Run(1.0f);   // 0.25 into the third, forwards again
  EXPECT_NEAR(t->value().x, 2.5, 1e-3);
  EXPECT_TRUE(t->running());
  Run(1.0f);
  EXPECT_TRUE(t->completed());
  // Start and complete are each reported once for the whole tween; the turns between runs add
  // nothing.
  EXPECT_EQ(events, (std::vector<std::string>{"start", "complete 10"}));

  auto fast = gui::Tween::To(0.0f, 10.0f, 1.0f);
  fast->SetEase(Easing::Linear).SetTimeScale(2).SetSnapping(true);
  Run(0.15f);  // 0.3 of its time: 3
  EXPECT_FLOAT_EQ(fast->value().x, 3);
  Run(0.05f);  // 0.4: 4
  fast->SetPaused(true);
  Run(1.0f);
  EXPECT_FLOAT_EQ(fast->value().x, 4);
  EXPECT_TRUE(fast->running());
  fast->SetPaused(false);
  // 0.4 of the tween was done before the pause. At scale 2, 0.3 s more covers the missing 0.6,
  // which shows that the paused second was not counted.
  Run(0.3f);
  EXPECT_TRUE(fast->completed());

  auto forever = gui::Tween::To(0.0f, 1.0f, 0.2f);
  // A repeat count of -1 has no end: after 10 s, or 50 runs of 0.2 s, the tween is still running.
  forever->SetRepeat(-1);
  Run(10.0f);
  EXPECT_TRUE(forever->running());
}

TEST_F(TweenTest, KillsByTargetWithOrWithoutCompleting) {
  // The addresses of a and b serve as targets; their values are not used.
  int a = 0, b = 0;
  int completed = 0;
  auto t1 = gui::Tween::To(0.0f, 1.0f, 1.0f);
  t1->SetTarget(&a).OnComplete([&](gui::Tween&) { ++completed; });
  auto t2 = gui::Tween::To(0.0f, 5.0f, 1.0f);
  t2->SetTarget(&a).OnComplete([&](gui::Tween&) { ++completed; });
  auto t3 = gui::Tween::To(0.0f, 1.0f, 1.0f);
  t3->SetTarget(&b);
  EXPECT_TRUE(gui::Tween::IsTweening(&a));
  EXPECT_EQ(gui::Tween::GetTween(&b), t3);
  Run(0.1f);
  // Killing by target stops both tweens of a without their completion callbacks and leaves the
  // tween of b alone. With true as the second argument, as for b below, the tween is first taken
  // to its end value and counts as completed.
  gui::Tween::Kill(&a);
  EXPECT_TRUE(t1->killed());
  EXPECT_TRUE(t2->killed());
  EXPECT_EQ(completed, 0);
  EXPECT_FALSE(gui::Tween::IsTweening(&a));
  EXPECT_TRUE(t3->running());
  gui::Tween::Kill(&b, true);
  EXPECT_TRUE(t3->completed());
  EXPECT_FLOAT_EQ(t3->value().x, 1);
  Run(0.1f);
  EXPECT_EQ(gui::Tween::runningCount(), 0u);
}

TEST_F(TweenTest, DrivesAPropertyOfAnObjectUntilItIsDisposed) {
  auto obj = gui::New<gui::Image>();
  obj->SetPosition(10, 20);
  obj->SetSize(40, 40);
  // Takes its start from the object's present position. Half a second is a twentieth of the 10 s,
  // so x goes from 10 to 60 and y from 20 to 120. The long duration matters further down: the
  // cases take 6 s more, and this tween must still be running when the object is disposed.
  auto t = gui::Tween::ToProperty(obj.get(), gui::TweenProperty::Position, {1010, 2020}, 10.0f);
  t->SetEase(Easing::Linear);
  // The question can be narrowed to one property, so a running move does not count as a tween of
  // the alpha.
  EXPECT_TRUE(gui::Tween::IsTweening(obj.get(), gui::TweenProperty::Position));
  EXPECT_FALSE(gui::Tween::IsTweening(obj.get(), gui::TweenProperty::Alpha));
  Run(0.5f);
  EXPECT_NEAR(obj->x(), 60, 1e-3);
  EXPECT_NEAR(obj->y(), 120, 1e-3);
  EXPECT_TRUE(t->running());

  struct Case {
    gui::TweenProperty property;
    gui::TweenVector end;
  };
  const Case cases[] = {{gui::TweenProperty::Alpha, {0}},         {gui::TweenProperty::Scale, {2, 3}},
                        {gui::TweenProperty::Size, {80, 60}},     {gui::TweenProperty::Rotation, {90}},
                        {gui::TweenProperty::Color, {1, 0, 0, 1}}, {gui::TweenProperty::Pivot, {0.5f, 0.5f}}};
  for (const auto& c : cases) {
    auto other = gui::New<gui::Image>();
    // The start is read from the fresh object instead of being written down, so the midpoint check
    // holds whatever a property's default is.
    gui::TweenVector start = gui::GetProperty(*other, c.property);
    auto tw = gui::Tween::ToProperty(other.get(), c.property, c.end, 1.0f);
    tw->SetEase(Easing::Linear);
    Run(0.5f);
    auto mid = gui::GetProperty(*other, c.property);
    for (int i = 0; i < gui::PropertySize(c.property); ++i)
      EXPECT_NEAR(mid[i], (start[i] + c.end[i]) / 2, 1e-3) << static_cast<int>(c.property) << "[" << i << "]";
    Run(0.5f);
    // The end is compared exactly, not within a tolerance: the last frame has to set the end value
    // itself, not a sum that comes close.
    EXPECT_EQ(gui::GetProperty(*other, c.property), c.end);
  }
  obj->Dispose();
  int updates = 0;
  // Set after the object is disposed, so a count of 0 means that the tween made no further update
  // before it noticed and was killed.
  t->OnUpdate([&](gui::Tween&) { ++updates; });
  Run(0.1f);
  EXPECT_TRUE(t->killed());
  EXPECT_EQ(updates, 0);
}

TEST_F(TweenTest, ThePivotKeepsItsPointWhileScaling) {
  auto img = gui::New<gui::Image>();
  img->SetSize(100, 50);
  img->SetPosition(10, 10);
  img->SetPivot(0.5f, 0.5f);
  // Doubling 100 by 50 adds 100 and 50. With the pivot in the middle, half of that goes to the
  // left and the top: 10 - 50 = -40 and 10 - 25 = -15. The object's own x stays 10; the shift
  // shows on its display object.
  img->SetScale(2, 2);
  // The centre (60, 35) stays: the drawn origin moves by half the growth.
  EXPECT_FLOAT_EQ(img->displayObject()->x(), -40);
  EXPECT_FLOAT_EQ(img->displayObject()->y(), -15);
  EXPECT_FLOAT_EQ(img->x(), 10);
}

TEST_F(TweenTest, RunsOnTheStageClock) {
  auto obj = gui::New<gui::Graph>();
  gui::Stage::Inst()->AddChild(obj);
  auto t = gui::Tween::ToProperty(obj.get(), gui::TweenProperty::X, {100}, 0.5f);
  t->SetEase(Easing::Linear);
  // 100 pixels in 30 frames is about 3.3 per frame, so the tolerance of 4 allows for the tween
  // being one frame ahead or behind.
  Step(15, 1.0f / 60);  // a quarter second of frames
  EXPECT_NEAR(obj->x(), 50, 4);  // within a frame's move
  Step(30, 1.0f / 60);
  EXPECT_FLOAT_EQ(obj->x(), 100);
}

TEST_F(TweenTest, IntervalTimersRepeatAndCanBeRemoved) {
  // Only the address of this tag matters: together with the number 1 it forms the key by which the
  // timer is found again.
  static const int keyTag = 0;
  int calls = 0, forever = 0;
  gui::Timers::Add(0.1f, 3, [&] { ++calls; });
  auto key = gui::ListenerKey::Of(&keyTag, 1);
  // A count of 0 repeats without end, so this timer stops only by removing itself from inside its
  // own callback on the fourth call.
  gui::Timers::Add(0.05f, 0, [&] {
    if (++forever == 4) gui::Timers::Remove(key);
  }, key);
  EXPECT_TRUE(gui::Timers::Exists(key));
  // 40 steps make 2 s, room for about 20 calls of the first timer and 40 of the second. Counts of
  // 3 and 4 therefore come from the limit and the removal, not from time running out.
  for (int i = 0; i < 40; ++i) gui::Timers::Advance(0.05f);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(forever, 4);
  EXPECT_FALSE(gui::Timers::Exists(key));
  EXPECT_EQ(gui::Timers::timerCount(), 0u);
}

}  // namespace
