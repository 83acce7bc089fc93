// Graph shapes drawn as meshes, checked pixel by pixel: round rectangles, ellipses and pies,
// regular polygons, a concave polygon and a line.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;

float Area(const std::vector<gui::Vec2>& p) {
  float a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const auto &u = p[i], &v = p[(i + 1) % p.size()];
    a += u.x * v.y - v.x * u.y;
  }
  return std::abs(a) / 2;
}

class ShapeTest : public EngineTest {};

TEST_F(ShapeTest, OutlinesHaveTheirShapesAreas) {
  gui::Shape s;
  s.SetSize(200, 100);
  s.DrawEllipse(0, gui::Color::Black(), gui::Color::White());
  EXPECT_NEAR(Area(s.Outline()), 3.14159f * 100 * 50, 3.14159f * 100 * 50 * 0.01f);
  s.DrawEllipse(0, gui::Color::Black(), gui::Color::White(), 0, 90);  // a quarter pie
  EXPECT_NEAR(Area(s.Outline()), 3.14159f * 100 * 50 / 4, 3.14159f * 100 * 50 / 4 * 0.02f);
  s.DrawRoundRect(0, gui::Color::Black(), gui::Color::White(), {20, 20, 20, 20});
  EXPECT_NEAR(Area(s.Outline()), 200 * 100 - (4 - 3.14159f) * 400, 30);
  s.SetSize(100, 100);
  s.DrawRegularPolygon(4, 0, gui::Color::Black(), gui::Color::White(), 45);  // a square on its side
  EXPECT_NEAR(Area(s.Outline()), 50 * 50 * 2, 1);
}

TEST_F(ShapeTest, MeshesLandOnTheirPixels) {
  gui::Renderer::set_keepLastFrame(true);
  auto* root = gui::Stage::Inst();
  root->SetOffscreenSize(600, 200);
  root->SetContentScale(600, 200);
  const gui::Color red = gui::Color::FromRgb(0xFF0000), blue = gui::Color::FromRgb(0x0000FF);
  auto add = [&](float x, float y) {
    auto g = gui::New<gui::Graph>();
    g->SetPosition(x, y);
    root->AddChild(g);
    return g;
  };
  add(0, 0)->DrawRoundRect(100, 100, 0, red, red, {40, 0, 0, 0});
  add(100, 0)->DrawEllipse(100, 100, 4, blue, red);
  add(200, 0)->DrawRegularPolygon(100, 100, 3, 0, red, red);
  // An L: the notch at the top right stays empty.
  add(300, 0)->DrawPolygon(100, 100, {{0, 0}, {40, 0}, {40, 60}, {100, 60}, {100, 100}, {0, 100}}, 0, red, red);
  add(400, 0)->DrawLine(100, 100, {{0, 50}, {100, 50}}, 6, blue);
  Step(1);
  auto frame = gui::Renderer::LastFrame();
  ASSERT_NE(frame, nullptr);
  auto at = [&](int x, int y) {
    const uint8_t* p = frame->at(x, y);
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  const std::array<int, 3> R{255, 0, 0}, B{0, 0, 255}, none{0, 0, 0};
  EXPECT_EQ(at(3, 3), none);     // the rounded corner
  EXPECT_EQ(at(97, 3), R);       // a square corner
  EXPECT_EQ(at(50, 50), R);
  EXPECT_EQ(at(150, 50), R);     // the ellipse's middle
  EXPECT_EQ(at(103, 3), none);   // outside it
  EXPECT_EQ(at(150, 1), B);      // its outline at the top
  EXPECT_EQ(at(250, 5), R);      // the triangle's apex
  EXPECT_EQ(at(205, 10), none);  // beside it
  EXPECT_EQ(at(250, 70), R);
  EXPECT_EQ(at(320, 30), R);     // the L's upright
  EXPECT_EQ(at(370, 30), none);  // its notch
  EXPECT_EQ(at(370, 80), R);     // its foot
  EXPECT_EQ(at(450, 50), B);     // the line
  EXPECT_EQ(at(450, 40), none);
}

}  // namespace
