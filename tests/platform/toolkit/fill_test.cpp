// Images with fill methods: the shown part for each method and origin, and the radial fill of a
// cooldown drawn at 25%.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;

// Checks partial fills twice: as geometry, by the area and centre of the polygon a sprite returns,
// and as pixels, by sampling a rendered frame. The polygon is read as a triangle fan around its
// first point, in a unit square with y pointing down. Area and centre together pin down both how
// much is shown and where. This sum takes each triangle as positive, so the winding does not
// matter, and fewer than three points give 0.
float Area(const std::vector<gui::Vec2>& fan) {
  float a = 0;
  for (size_t i = 1; i + 1 < fan.size(); ++i) {
    gui::Vec2 p = fan[0], q = fan[i], r = fan[i + 1];
    a += std::abs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) / 2;
  }
  return a;
}

// Averages the triangles' centres weighted by area. For the top right quarter these are (2/3, 1/6)
// and (5/6, 1/3) with equal weight, which gives (0.75, 0.25). With no area it returns the default
// point instead of dividing by zero.
gui::Vec2 Centroid(const std::vector<gui::Vec2>& fan) {
  float a = 0, cx = 0, cy = 0;
  for (size_t i = 1; i + 1 < fan.size(); ++i) {
    gui::Vec2 p = fan[0], q = fan[i], r = fan[i + 1];
    float t = std::abs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) / 2;
    a += t;
    cx += t * (p.x + q.x + r.x) / 3;
    cy += t * (p.y + q.y + r.y) / 3;
  }
  return a > 0 ? gui::Vec2{cx / a, cy / a} : gui::Vec2{};
}

TEST(FillTest, TheShownPartFollowsMethodOriginDirectionAndAmount) {
  using M = gui::FillMode;
  struct Case {
    const char* name;
    M method;
    int origin;
    bool clockwise;
    float amount;
    // Equals the amount in each row, as the radial cases stop at a corner or the middle of an
    // edge, where the swept share and the covered area agree.
    float area;
    float cx, cy;  // where the shown part's centre lies
  };
  // The three quarter centre comes from taking the missing quarter off the whole: x is (0.5 - 0.25
  // * 0.75) / 0.75 = 5/12.
  const Case cases[] = {
      {"horizontal from the left", M::Horizontal, 0, true, 0.3f, 0.3f, 0.15f, 0.5f},
      {"horizontal from the right", M::Horizontal, 1, true, 0.3f, 0.3f, 0.85f, 0.5f},
      {"vertical from the bottom", M::Vertical, 1, true, 0.5f, 0.5f, 0.5f, 0.75f},
      {"radial 360 from the top, clockwise, a quarter", M::Radial360, 0, true, 0.25f, 0.25f, 0.75f, 0.25f},
      {"radial 360 from the top, counter-clockwise", M::Radial360, 0, false, 0.25f, 0.25f, 0.25f, 0.25f},
      {"radial 360 from the right, three quarters", M::Radial360, 3, true, 0.75f, 0.75f, 5 / 12.0f, 7 / 12.0f},  // all but the top right
      {"radial 360 an eighth", M::Radial360, 0, true, 0.125f, 0.125f, 2 / 3.0f, 1 / 6.0f},
      {"radial 360 whole", M::Radial360, 0, true, 1, 1, 0.5f, 0.5f},
      {"radial 180 from the top, half", M::Radial180, 0, true, 0.5f, 0.5f, 0.75f, 0.5f},
      {"radial 180 from the bottom, counter-clockwise half", M::Radial180, 1, false, 0.5f, 0.5f, 0.75f, 0.5f},
      {"radial 90 from the bottom left, half", M::Radial90, 0, true, 0.5f, 0.5f, 1 / 3.0f, 1 / 3.0f},
      {"radial 90 from the top right, counter-clockwise half", M::Radial90, 2, false, 0.5f, 0.5f, 1 / 3.0f, 1 / 3.0f},
  };
  for (const auto& c : cases) {
    gui::Sprite img;
    img.fillMode = c.method;
    img.fillOrigin = c.origin;
    img.fillClockwise = c.clockwise;
    img.fillAmount = c.amount;
    auto fan = img.FillPolygon();
    EXPECT_NEAR(Area(fan), c.area, 1e-4) << c.name;
    gui::Vec2 centre = Centroid(fan);
    EXPECT_NEAR(centre.x, c.cx, 1e-3) << c.name;
    EXPECT_NEAR(centre.y, c.cy, 1e-3) << c.name;
  }
  gui::Sprite none;
  none.fillMode = M::Radial360;
  none.fillAmount = 0;
  // Nothing shown means no points at all, not a polygon of zero area.
  EXPECT_TRUE(none.FillPolygon().empty());
}

// The pixel test needs the engine to draw a frame; the geometry test above runs without it.
class FillRenderTest : public EngineTest {};

TEST_F(FillRenderTest, ARadialCooldownAtAQuarterShowsTheTopRightQuadrant) {
  // Set before the step, so that the frame drawn there can be read back.
  gui::Renderer::set_keepLastFrame(true);
  auto* root = gui::Stage::Inst();
  root->SetOffscreenSize(400, 300);
  // Same as the offscreen size, so one stage unit is one pixel and the samples below can use stage
  // coordinates.
  root->SetContentScale(400, 300);
  auto bmp = gui::Bitmap::Make(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      uint8_t* p = bmp->at(x, y);
      // One solid colour, so stretching 4 pixels to 200 cannot change the values compared.
      p[0] = 255, p[1] = 200, p[2] = 0, p[3] = 255;
    }
  auto img = gui::New<gui::Image>();
  img->set_texture(std::make_shared<gui::Texture>(bmp));
  img->SetSize(200, 200);
  img->SetPosition(100, 50);  // 100..300 x 50..250, the hub at (200, 150)
  img->set_fillMode(gui::FillMode::Radial360);
  img->set_fillOrigin(0);
  img->set_fillAmount(0.25f);
  root->AddChild(img);
  Step(1);
  auto frame = gui::Renderer::LastFrame();
  ASSERT_NE(frame, nullptr);
  // Holds frame by reference, so after the second step it reads the new picture.
  auto at = [&](int x, int y) {
    const uint8_t* p = frame->at(x, y);
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  const std::array<int, 3> shown{255, 200, 0}, clear{0, 0, 0};
  EXPECT_EQ(at(250, 100), shown);   // top right
  EXPECT_EQ(at(290, 60), shown);    // its far corner
  EXPECT_EQ(at(205, 60), shown);    // just right of the start line
  EXPECT_EQ(at(195, 60), clear);    // just left of it
  EXPECT_EQ(at(150, 100), clear);   // top left
  EXPECT_EQ(at(150, 200), clear);   // bottom left
  EXPECT_EQ(at(250, 200), clear);   // bottom right
  EXPECT_EQ(at(290, 155), clear);   // just under the end line
  img->set_fillAmount(1);
  Step(1);
  frame = gui::Renderer::LastFrame();
  // This bottom left point was clear at a quarter, so the new amount must have reached the drawn
  // picture.
  EXPECT_EQ(at(150, 200), shown);
}

}  // namespace
