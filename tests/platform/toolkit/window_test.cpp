// With a window (SDL's offscreen video driver gives a real one here): the stage draws into it,
// and mouse events pushed into SDL's queue reach listeners through the engine's event pump.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/engine/window.h"
#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;

class WindowTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    options.window = true;
    options.windowWidth = 568;
    options.windowHeight = 320;
    RestartEngine();
  }
};

void Push(Uint32 type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  e.button.windowID = SDL_GetWindowID(eng::Window::sdl());
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

TEST_F(WindowTest, DrawsIntoTheWindowAndTakesClicksFromSdl) {
  ASSERT_TRUE(eng::Window::open());
  gui::Renderer::set_keepLastFrame(true);
  auto* root = gui::Stage::Inst();
  root->SetContentScale(1136, 640);  // the 568 x 320 window halves the design
  EXPECT_FLOAT_EQ(root->contentScale(), 0.5f);
  auto button = gui::New<gui::Button>();
  auto face = gui::New<gui::Graph>();
  face->DrawRect(200, 100, 0, gui::Color::Black(), gui::Color::FromRgb(0xFF8000));
  button->AddChild(face);
  button->SetSize(200, 100);
  button->SetPosition(400, 200);  // on screen: 200..300 x 100..150
  root->AddChild(button);
  int clicks = 0;
  button->onClick([&](gui::EventContext* c) {
    ++clicks;
    EXPECT_FLOAT_EQ(c->inputEvent()->x, 250);
  });

  Step(1);
  auto frame = gui::Renderer::LastFrame();
  ASSERT_NE(frame, nullptr);
  ASSERT_GE(frame->width, 568);
  const float k = frame->width / 568.0f;
  const uint8_t* in = frame->at(static_cast<int>(250 * k), static_cast<int>(125 * k));
  EXPECT_EQ(in[0], 255);
  EXPECT_EQ(in[1], 128);
  const uint8_t* out = frame->at(static_cast<int>(150 * k), static_cast<int>(125 * k));
  EXPECT_EQ(out[0], 0);

  Push(SDL_MOUSEBUTTONDOWN, 250, 125);
  Push(SDL_MOUSEBUTTONUP, 250, 125);
  Step(1);
  EXPECT_EQ(clicks, 1);
  Push(SDL_MOUSEBUTTONDOWN, 150, 125);
  Push(SDL_MOUSEBUTTONUP, 150, 125);
  Step(1);
  EXPECT_EQ(clicks, 1);
}

}  // namespace
