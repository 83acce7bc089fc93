// Gestures from synthetic touch sequences through the stage: long press, swipe, pinch and
// rotation, and a second finger that does not disturb the first.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;

class GestureTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    pad = gui::New<gui::Component>();
    pad->SetSize(600, 400);
    pad->set_opaque(true);
    pad->SetPosition(100, 100);
    gui::Stage::Inst()->AddChild(pad);
    for (const char* type :
         {gui::Events::LongPressBegin, gui::Events::LongPressAction, gui::Events::LongPressEnd, gui::Events::SwipeBegin,
          gui::Events::SwipeEnd, gui::Events::PinchBegin, gui::Events::PinchEnd, gui::Events::RotateBegin,
          gui::Events::RotateEnd})
      pad->AddEventListener(type, [this, type](gui::EventContext*) { events.push_back(type); });
  }
  gui::Stage* root() { return gui::Stage::Inst(); }
  std::shared_ptr<gui::Component> pad;
  std::vector<std::string> events;
};

TEST_F(GestureTest, LongPressBeginsAfterItsDurationAndRepeats) {
  gui::LongPressGesture press(pad.get());
  press.duration = 0.5f;
  press.interval = 0.25f;
  struct Case {
    const char* name;
    int frames;       // held for this many 1/60 s frames
    float wander;     // moved this far while held
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"released early", 20, 0, {}},
      {"held long enough", 40, 0, {"onLongPressBegin", "onLongPressEnd"}},
      {"held on: an action a quarter second after", 50, 0, {"onLongPressBegin", "onLongPressAction", "onLongPressEnd"}},
      {"moved away: nothing", 40, 80, {}},
      {"a small wobble is fine", 40, 20, {"onLongPressBegin", "onLongPressEnd"}},
  };
  for (const auto& c : cases) {
    events.clear();
    root()->OnPointerDown(300, 300, 0, 1);
    if (c.wander > 0) root()->OnPointerMove(300 + c.wander, 300, 1);
    Step(c.frames);
    root()->OnPointerUp(300 + c.wander, 300, 0, 1);
    EXPECT_EQ(events, c.events) << c.name;
  }
}

TEST_F(GestureTest, SwipesHaveADirectionAndASpeed) {
  gui::SwipeGesture swipe(pad.get());
  struct Case {
    float dx, dy;
    int direction;
  };
  const Case cases[] = {{-200, 10, 1}, {200, -30, 2}, {5, -150, 3}, {0, 150, 4}, {30, 20, 0}};
  for (const auto& c : cases) {
    events.clear();
    root()->OnPointerDown(400, 300, 0, 2);
    for (int i = 1; i <= 10; ++i) {
      root()->OnPointerMove(400 + c.dx * i / 10, 300 + c.dy * i / 10, 2);
      Step(1);
    }
    root()->OnPointerUp(400 + c.dx, 300 + c.dy, 0, 2);
    EXPECT_EQ(events, (std::vector<std::string>{"onSwipeBegin", "onSwipeEnd"})) << c.dx << "," << c.dy;
    EXPECT_EQ(swipe.direction(), c.direction) << c.dx << "," << c.dy;
    EXPECT_NEAR(swipe.delta().x, c.dx, 0.01);
    // A tenth of the travel per 1/60 s frame.
    EXPECT_NEAR(swipe.velocity().x, c.dx / 10 * 60, std::abs(c.dx) * 0.05 + 1);
  }
}

TEST_F(GestureTest, TwoFingersPinchAndRotate) {
  gui::PinchGesture pinch(pad.get());
  gui::RotationGesture rotate(pad.get());
  int clicks = 0;
  pad->onClick([&](gui::EventContext*) { ++clicks; });
  // Fingers 100 apart, horizontal, around (400, 300).
  root()->OnPointerDown(350, 300, 0, 10);
  root()->OnPointerDown(450, 300, 0, 11);
  EXPECT_EQ(pinch.touchCount(), 2u);
  // Spread to 200 apart.
  for (int i = 1; i <= 5; ++i) {
    root()->OnPointerMove(350 - 10 * i, 300, 10);
    root()->OnPointerMove(450 + 10 * i, 300, 11);
  }
  EXPECT_NEAR(pinch.scale(), 2.0f, 1e-4);
  EXPECT_NEAR(rotate.rotation(), 0, 1e-4);
  // Turn the second finger around the first by 90 degrees (clockwise on the screen).
  const float r = 200;
  for (int i = 1; i <= 9; ++i) {
    float a = i * 10 * 3.14159265f / 180;
    root()->OnPointerMove(300 + r * std::cos(a), 300 + r * std::sin(a), 11);
  }
  EXPECT_NEAR(rotate.rotation(), 90, 0.01);
  EXPECT_NEAR(pinch.scale(), 2.0f, 1e-3);  // the distance stayed
  root()->OnPointerUp(300, 500, 0, 11);
  root()->OnPointerUp(300, 300, 0, 10);
  EXPECT_EQ(events, (std::vector<std::string>{"onPinchBegin", "onRotateBegin", "onPinchEnd", "onRotateEnd"}));
  EXPECT_EQ(clicks, 1);  // the first finger's press and release over the pad; the second adds none
  EXPECT_EQ(pinch.touchCount(), 0u);
}

}  // namespace
