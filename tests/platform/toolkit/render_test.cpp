// Offscreen frames, checked pixel by pixel: shapes, alpha, images, text, masks, filters,
// content scaling, and the saved screenshot.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;

struct Px {
  int r, g, b;
};

class RenderTest : public EngineTest {
 protected:
  gui::Stage* Root(int w, int h, int designW, int designH) {
    auto* root = gui::Stage::Inst();
    root->SetOffscreenSize(w, h);
    root->SetContentScale(designW, designH);
    return root;
  }
  std::shared_ptr<gui::Bitmap> Frame() {
    Step(1);  // the stage draws in the frame's late phase
    auto f = gui::Renderer::LastFrame();
    EXPECT_NE(f, nullptr);
    return f;
  }
  static Px At(const gui::Bitmap& b, int x, int y) {
    const uint8_t* p = b.at(x, y);
    return {p[0], p[1], p[2]};
  }
  static std::shared_ptr<gui::Graph> Rect(float x, float y, float w, float h, uint32_t rgb) {
    auto g = gui::New<gui::Graph>();
    g->SetPosition(x, y);
    g->DrawRect(w, h, 0, gui::Color::Black(), gui::Color::FromRgb(rgb));
    return g;
  }
};

TEST_F(RenderTest, ShapesImagesAndAlphaLandOnTheirPixels) {
  auto* root = Root(200, 100, 200, 100);
  root->AddChild(Rect(10, 10, 50, 30, 0xFF0000));
  auto half = Rect(70, 10, 20, 20, 0x00FF00);
  half->set_alpha(0.5f);
  root->AddChild(half);
  // A 2 x 1 picture (blue, yellow) stretched to 40 x 20.
  auto bmp = gui::Bitmap::Make(2, 1);
  bmp->pixels = {0, 0, 255, 255, 255, 255, 0, 255};
  auto img = gui::New<gui::Image>();
  img->set_texture(std::make_shared<gui::Texture>(bmp));
  img->SetPosition(100, 10);
  img->SetSize(40, 20);
  root->AddChild(img);

  auto f = Frame();
  ASSERT_EQ(f->width, 200);
  ASSERT_EQ(f->height, 100);
  auto red = At(*f, 20, 20);
  EXPECT_EQ(red.r, 255);
  EXPECT_EQ(red.g, 0);
  auto outside = At(*f, 5, 5);
  EXPECT_EQ(outside.r + outside.g + outside.b, 0);
  auto green = At(*f, 80, 20);
  EXPECT_NEAR(green.g, 128, 3);
  EXPECT_EQ(green.r, 0);
  auto left = At(*f, 105, 20), right = At(*f, 135, 20);
  EXPECT_EQ(left.b, 255);
  EXPECT_EQ(left.r, 0);
  EXPECT_EQ(right.r, 255);
  EXPECT_EQ(right.b, 0);
  EXPECT_GE(root->framesRendered(), 1);
}

TEST_F(RenderTest, TextDrawsWithTheDefaultCjkFont) {
  auto* root = Root(200, 100, 200, 100);
  auto text = gui::New<gui::Text>();
  gui::TextFormat fmt;
  fmt.size = 24;
  fmt.color = gui::Color::White();
  text->set_textFormat(fmt);
  text->set_text("正在检查资源");
  text->SetPosition(10, 30);
  root->AddChild(text);
  auto f = Frame();
  int lit = 0, litOutside = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      bool inside = x >= 10 && x < 10 + text->width() && y >= 30 && y < 30 + text->height();
      if (At(*f, x, y).r > 128) (inside ? lit : litOutside)++;
    }
  // Six filled CJK glyphs light a good share of their box; nothing is drawn elsewhere.
  EXPECT_GT(lit, 300);
  EXPECT_EQ(litOutside, 0);
}

TEST_F(RenderTest, MasksClipChildrenAndFiltersChangeColours) {
  auto* root = Root(200, 100, 200, 100);
  auto panel = gui::New<gui::Component>();
  panel->SetPosition(0, 50);
  panel->AddChild(Rect(0, 0, 100, 40, 0xFFFFFF));
  auto maskShape = std::make_shared<gui::Shape>();
  maskShape->SetSize(30, 40);
  maskShape->DrawRect(0, gui::Color::Black(), gui::Color::Black());
  panel->set_mask(maskShape);
  root->AddChild(panel);

  auto tinted = Rect(120, 50, 40, 40, 0xFFFFFF);
  auto filter = std::make_shared<gui::ColorFilter>();
  filter->Tint(gui::Color{1, 0, 0, 1}, 1);
  tinted->set_filter(filter);
  root->AddChild(tinted);

  auto f = Frame();
  EXPECT_EQ(At(*f, 10, 70).g, 255);  // inside the mask
  EXPECT_EQ(At(*f, 50, 70).g, 0);    // clipped
  auto t = At(*f, 140, 70);
  EXPECT_GT(t.r, 200);
  EXPECT_LT(t.g, 100);

  panel->set_mask(nullptr);
  auto g = Frame();
  EXPECT_EQ(At(*g, 50, 70).g, 255);
}

TEST_F(RenderTest, ContentScalingShrinksTheWholeStage) {
  auto* root = Root(100, 50, 200, 100);  // scale 0.5
  root->AddChild(Rect(20, 20, 40, 20, 0xFF0000));
  auto f = Frame();
  ASSERT_EQ(f->width, 100);
  EXPECT_EQ(At(*f, 12, 12).r, 255);  // design (24, 24)
  EXPECT_EQ(At(*f, 35, 12).r, 0);    // design (70, 24): right of the rectangle
  EXPECT_EQ(At(*f, 8, 12).r, 0);
}

TEST_F(RenderTest, ScreenshotIsThePngOfTheLastFrame) {
  auto* root = Root(64, 32, 64, 32);
  root->AddChild(Rect(0, 0, 32, 32, 0x00FF00));
  Frame();
  auto path = data() / "shot.png";
  ASSERT_TRUE(gui::Renderer::SaveLastFrame(path.string()));
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 4);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
  EXPECT_EQ(px[(10 * 64 + 10) * 4 + 1], 255);
  EXPECT_EQ(px[(10 * 64 + 50) * 4 + 1], 0);
  stbi_image_free(px);
  EXPECT_FALSE(gui::Renderer::SaveLastFrame((data() / "no/such/dir/x.png").string()));
  EXPECT_TRUE(Logged(eng::LogType::Error, "cannot write the screenshot"));
}

TEST_F(RenderTest, NothingIsDrawnHeadlessUntilSomethingIsShown) {
  Root(64, 32, 64, 32);
  Step(3);
  EXPECT_EQ(gui::Stage::Inst()->framesRendered(), 0);
  EXPECT_EQ(gui::Renderer::LastFrame(), nullptr);
  EXPECT_FALSE(gui::Renderer::SaveLastFrame((data() / "x.png").string()));
}

}  // namespace
