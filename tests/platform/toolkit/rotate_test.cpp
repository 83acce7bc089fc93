// Rotation and skew: turned and skewed images (plain ones and atlas regions stored turned),
// fills and texts land on the pixels their transform gives, a turned container turns and
// clips its children, the pointer hits a turned button where it is drawn, and a changed
// rotation alone makes a frame draw again.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;

struct Px {
  int r, g, b;
};

class RotateTest : public EngineTest {
 protected:
  gui::Stage* Root() {
    auto* root = gui::Stage::Inst();
    root->SetOffscreenSize(200, 150);
    root->SetContentScale(200, 150);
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
  // A picture with a red left half and a blue right half.
  static std::shared_ptr<gui::Image> RedBlue(float x, float y, float w, float h) {
    auto bmp = gui::Bitmap::Make(16, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 16; ++x) {
        uint8_t* p = bmp->at(x, y);
        p[0] = x < 8 ? 255 : 0;
        p[1] = 0;
        p[2] = x < 8 ? 0 : 255;
        p[3] = 255;
      }
    auto img = gui::New<gui::Image>();
    img->set_texture(std::make_shared<gui::Texture>(bmp));
    img->SetPosition(x, y);
    img->SetSize(w, h);
    return img;
  }
  // The same picture as a region of an atlas that stores it a quarter turn clockwise (its
  // left half on the stored top rows).
  static std::shared_ptr<gui::Image> RedBlueStoredTurned(float x, float y, float w, float h) {
    auto bmp = gui::Bitmap::Make(4, 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 4; ++x) {
        uint8_t* p = bmp->at(x, y);
        p[0] = y < 8 ? 255 : 0;
        p[1] = 0;
        p[2] = y < 8 ? 0 : 255;
        p[3] = 255;
      }
    auto atlas = std::make_shared<gui::Texture>(bmp);
    auto img = gui::New<gui::Image>();
    img->set_texture(std::make_shared<gui::Texture>(atlas, gui::Rect{0, 0, 4, 16}, true, gui::Vec2{16, 4}));
    img->SetPosition(x, y);
    img->SetSize(w, h);
    return img;
  }
  static std::shared_ptr<gui::Graph> Fill(float x, float y, float w, float h, uint32_t rgb) {
    auto g = gui::New<gui::Graph>();
    g->SetPosition(x, y);
    g->DrawRect(w, h, 0, gui::Color::Black(), gui::Color::FromRgb(rgb));
    return g;
  }
};

enum class Expect { Red, Blue, Green, Black };

struct Probe {
  int x, y;
  Expect what;
  const char* where;
};

void Check(const gui::Bitmap& f, const std::vector<Probe>& probes, const std::string& name) {
  for (const Probe& p : probes) {
    const uint8_t* px = f.at(p.x, p.y);
    const int r = px[0], g = px[1], b = px[2];
    bool ok = false;
    switch (p.what) {
      case Expect::Red: ok = r > 200 && g < 40 && b < 40; break;
      case Expect::Blue: ok = b > 200 && r < 40 && g < 40; break;
      case Expect::Green: ok = g > 200 && r < 40 && b < 40; break;
      case Expect::Black: ok = r + g + b == 0; break;
    }
    EXPECT_TRUE(ok) << name << ": " << p.where << " (" << p.x << ", " << p.y << ") is " << r << ", " << g
                    << ", " << b;
  }
}

TEST_F(RotateTest, ImagesTurnAroundTheirPivotAndSkew) {
  struct Case {
    const char* name;
    float rotation, skewX, skewY, pivotX, pivotY;
    std::vector<Probe> probes;
  };
  // The picture: 40 x 20 at (60, 40), red on its left half, blue on its right.
  const std::vector<Case> cases = {
      {"unturned", 0, 0, 0, 0.5f, 0.5f,
       {{65, 50, Expect::Red, "left half"}, {95, 50, Expect::Blue, "right half"},
        {80, 33, Expect::Black, "above the box"}}},
      // A quarter turn clockwise around the centre (80, 50): 20 wide, 40 tall, the left half
      // on top.
      {"90 degrees around the centre", 90, 0, 0, 0.5f, 0.5f,
       {{80, 35, Expect::Red, "top, above the unturned box"}, {80, 65, Expect::Blue, "bottom, below it"},
        {64, 50, Expect::Black, "left end of the unturned box"},
        {96, 50, Expect::Black, "right end of the unturned box"}}},
      // Around the top-left corner (60, 40): the picture hangs below it, leftwards.
      {"90 degrees around the corner", 90, 0, 0, 0, 0,
       {{50, 45, Expect::Red, "first half"}, {50, 75, Expect::Blue, "second half"},
        {70, 50, Expect::Black, "the unturned box"}}},
      // An eighth of a turn around the centre: the left half's middle (70, 50) goes to
      // (72.9, 42.9), the right half's (90, 50) to (87.1, 57.1).
      {"45 degrees around the centre", 45, 0, 0, 0.5f, 0.5f,
       {{73, 43, Expect::Red, "first half, turned up"}, {87, 57, Expect::Blue, "second half, turned down"},
        {61, 59, Expect::Black, "bottom-left corner of the unturned box"},
        {99, 41, Expect::Black, "top-right corner of the unturned box"},
        {90, 62, Expect::Blue, "below the unturned box"}}},
      // skewY 30 from the top-left corner: x runs along (0.866, 0.5), y straight down.
      // Local (35, 5) is at (90.3, 62.5); the screen point (90, 45) is local (34.6, -12.3).
      {"skewY 30", 0, 0, 30, 0, 0,
       {{90, 62, Expect::Blue, "right half, below the unskewed box"},
        {68, 48, Expect::Red, "left half"},
        {90, 45, Expect::Black, "inside the unskewed box, above the skewed top"}}},
      // skewX 45 from the top-left corner: y runs along (-0.707, 0.707), x straight across.
      // Local (5, 18) is at (52.3, 52.7).
      {"skewX 45", 0, 45, 0, 0, 0,
       {{52, 52, Expect::Red, "left of the unskewed box"},
        {96, 42, Expect::Blue, "top right"},
        {95, 57, Expect::Black, "bottom right of the unskewed box"}}},
  };
  auto* root = Root();
  for (bool stored : {false, true}) {
    for (const Case& c : cases) {
      auto img = stored ? RedBlueStoredTurned(60, 40, 40, 20) : RedBlue(60, 40, 40, 20);
      img->SetPivot(c.pivotX, c.pivotY);
      img->set_rotation(c.rotation);
      img->SetSkew(c.skewX, c.skewY);
      root->AddChild(img);
      auto f = Frame();
      ASSERT_NE(f, nullptr);
      Check(*f, c.probes, std::string(stored ? "stored turned, " : "") + c.name);
      img->RemoveFromParent();
    }
  }
}

TEST_F(RotateTest, ATurnedContainerTurnsItsFillsImagesAndTexts) {
  auto* root = Root();
  // A quarter turn around the panel's top-left corner (100, 20): local (x, y) is at
  // (100 - y, 20 + x).
  auto panel = gui::New<gui::Component>();
  panel->SetPosition(100, 20);
  panel->SetSize(120, 40);
  panel->AddChild(Fill(0, 0, 20, 20, 0xFF0000));   // screen x 80..100, y 20..40
  panel->AddChild(Fill(40, 0, 20, 20, 0x00FF00));  // screen x 80..100, y 60..80
  panel->AddChild(RedBlue(70, 0, 40, 10));         // screen x 90..100, y 90..130
  auto text = gui::New<gui::Text>();
  gui::TextFormat fmt;
  fmt.size = 12;
  fmt.color = gui::Color::White();
  text->set_textFormat(fmt);
  text->set_text("正在检查");
  text->SetPosition(0, 24);  // screen x ..76, y 20..
  panel->AddChild(text);
  panel->set_rotation(90);
  root->AddChild(panel);

  auto f = Frame();
  ASSERT_NE(f, nullptr);
  Check(*f,
        {{90, 30, Expect::Red, "first fill"},
         {90, 70, Expect::Green, "second fill"},
         {110, 30, Expect::Black, "the first fill's unturned place"},
         {150, 30, Expect::Black, "the second fill's unturned place"},
         {95, 95, Expect::Red, "the picture's first half"},
         {95, 125, Expect::Blue, "the picture's second half"}},
        "turned panel");
  // The text's lit pixels lie in its turned box: x from 76 - height to 76, y from 20 to 20 +
  // width.
  const int tw = static_cast<int>(text->width()), th = static_cast<int>(text->height());
  int lit = 0, litOutside = 0;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 78; ++x) {
      const Px p = At(*f, x, y);
      if (p.r < 128 || p.g < 128 || p.b < 128) continue;
      const bool inside = x >= 76 - th - 1 && x <= 76 && y >= 19 && y <= 21 + tw;
      (inside ? lit : litOutside)++;
    }
  EXPECT_GT(lit, 40);
  EXPECT_EQ(litOutside, 0);
  // The same points through the display list's transforms.
  gui::Vec2 corner = panel->displayObject()->LocalToGlobal({40, 0});
  EXPECT_NEAR(corner.x, 100, 1e-3);
  EXPECT_NEAR(corner.y, 60, 1e-3);
  gui::Vec2 back = panel->displayObject()->GlobalToLocal({90, 70});
  EXPECT_NEAR(back.x, 50, 1e-3);
  EXPECT_NEAR(back.y, 10, 1e-3);
}

TEST_F(RotateTest, ATurnedContainerClipsItsChildrenByItsTurnedMask) {
  auto* root = Root();
  // The panel at (100, 20), turned a quarter around its corner: local (x, y) is at
  // (100 - y, 20 + x). The mask (local 0..30 x 0..40) covers screen x 60..100, y 20..50; the
  // white fill (local 0..100 x 0..40) would reach down to y 120.
  auto panel = gui::New<gui::Component>();
  panel->SetPosition(100, 20);
  panel->SetSize(100, 40);
  panel->AddChild(Fill(0, 0, 100, 40, 0xFFFFFF));
  auto maskShape = std::make_shared<gui::Shape>();
  maskShape->SetSize(30, 40);
  maskShape->DrawRect(0, gui::Color::Black(), gui::Color::Black());
  panel->set_mask(maskShape);
  panel->set_rotation(90);
  root->AddChild(panel);
  auto f = Frame();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(At(*f, 80, 30).g, 255);  // inside the mask
  EXPECT_EQ(At(*f, 80, 48).g, 255);
  EXPECT_EQ(At(*f, 80, 55).g, 0);   // the fill goes on, clipped
  EXPECT_EQ(At(*f, 80, 110).g, 0);
  EXPECT_EQ(At(*f, 120, 30).g, 0);  // where the unturned mask would show the fill
}

void Click(float x, float y) {
  gui::Stage::Inst()->OnPointerDown(x, y);
  gui::Stage::Inst()->OnPointerUp(x, y);
}

TEST_F(RotateTest, ATurnedButtonIsHitWhereItIsDrawn) {
  auto* root = Root();
  // 120 x 40 at (20, 55), turned a quarter around its centre (80, 75): drawn over x 60..100,
  // y 15..135.
  auto button = gui::New<gui::Button>();
  button->SetPosition(20, 55);
  auto face = Fill(0, 0, 120, 40, 0x0000FF);
  button->AddChild(face);
  button->SetSize(120, 40);
  button->SetPivot(0.5f, 0.5f);
  button->set_rotation(90);
  root->AddChild(button);
  int clicks = 0;
  button->onClick([&](gui::EventContext*) { ++clicks; });

  struct Case {
    float x, y;
    bool hits;
    const char* where;
  };
  const Case cases[] = {
      {80, 25, true, "drawn, above the unturned box"},
      {80, 125, true, "drawn, below the unturned box"},
      {30, 75, false, "in the unturned box, left of the drawn one"},
      {130, 60, false, "in the unturned box, right of the drawn one"},
      {80, 75, true, "the centre"},
  };
  auto f = Frame();
  ASSERT_NE(f, nullptr);
  for (const Case& c : cases) {
    const Px p = At(*f, static_cast<int>(c.x), static_cast<int>(c.y));
    EXPECT_EQ(p.b > 200, c.hits) << "drawn: " << c.where;
    gui::Object* hit = root->HitTest(c.x, c.y);
    EXPECT_EQ(hit != nullptr && (hit == button.get() || hit->parent() == button.get()), c.hits) << c.where;
    const int before = clicks;
    Click(c.x, c.y);
    EXPECT_EQ(clicks - before, c.hits ? 1 : 0) << "click: " << c.where;
  }
  // Local and stage points go through the same transform.
  gui::Vec2 topLeft = button->displayObject()->LocalToGlobal({0, 0});
  EXPECT_NEAR(topLeft.x, 100, 1e-3);
  EXPECT_NEAR(topLeft.y, 15, 1e-3);
  gui::Vec2 local = button->displayObject()->GlobalToLocal({100, 15});
  EXPECT_NEAR(local.x, 0, 1e-3);
  EXPECT_NEAR(local.y, 0, 1e-3);
}

TEST_F(RotateTest, AChangedRotationAloneDrawsTheFrameAgain) {
  auto* root = Root();
  auto img = RedBlue(60, 40, 40, 20);
  img->SetPivot(0.5f, 0.5f);
  root->AddChild(img);
  Frame();
  const int drawn = gui::Renderer::framesDrawn();
  Frame();
  EXPECT_EQ(gui::Renderer::framesDrawn(), drawn);  // nothing changed: not drawn again
  img->set_rotation(90);
  auto turned = Frame();
  EXPECT_EQ(gui::Renderer::framesDrawn(), drawn + 1);
  ASSERT_NE(turned, nullptr);
  Check(*turned, {{80, 35, Expect::Red, "turned top"}, {64, 50, Expect::Black, "unturned left end"}}, "turned");
  img->SetSkew(10, 0);
  Frame();
  EXPECT_EQ(gui::Renderer::framesDrawn(), drawn + 2);
  // Back to unturned: drawn as before.
  img->set_rotation(0);
  img->SetSkew(0, 0);
  auto back = Frame();
  ASSERT_NE(back, nullptr);
  Check(*back, {{65, 50, Expect::Red, "left half"}, {95, 50, Expect::Blue, "right half"},
                {80, 35, Expect::Black, "above"}}, "back");
}

}  // namespace
