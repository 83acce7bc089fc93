/*
 * Checks the colour filter against the toolkit's own filter, mostly by comparing matrices and once
 * by drawing a tinted white square. The later tests cover how a caller's array becomes the
 * filter's matrix and which arrays are turned away.
 */
#include <gtest/gtest.h>

#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"
#include "ui/components/render_support.h"
#include "ui/components/z_color_filter.h"

namespace Zarvo {
namespace {

using ColorFilterTest = zarvo::test::EngineTest;
using zarvo::test::PixelAt;
using zarvo::test::RenderNow;

TEST_F(ColorFilterTest, TintResetsAndMovesHalfwayTowardsRedOnScreen) {
  auto white = gui::New<gui::Graph>();
  white->DrawRect(100, 100, 0, gui::Color::White(), gui::Color::White());
  auto filter = std::make_shared<ZColorFilter>();
  filter->AdjustBrightness(0.8f);  // undone by the reset
  // Channels are given as 0 to 255 and the strength as 0 to 1. White moved halfway to red keeps
  // red at 255, while green and blue fall from 255 to 127.5, hence 128 with a tolerance of 3.
  filter->AdjustTint(255, 0, 0, 0.5f);
  white->set_filter(filter);
  gui::Stage::Inst()->AddChild(white);
  RenderNow();
  auto p = PixelAt(50, 50);
  EXPECT_GE(p.r, 250);
  EXPECT_NEAR(p.g, 128, 3);
  EXPECT_NEAR(p.b, 128, 3);

  // This filter is only tinted, so equal matrices show that nothing of the brightness change is
  // left.
  gui::ColorFilter reference;
  reference.Tint(gui::Color{1, 0, 0, 0}, 0.5f);
  EXPECT_EQ(filter->matrix(), reference.matrix());
  EXPECT_EQ(ZColorFilter::_colorTemp, (gui::Color{1, 0, 0, 0}));
}

TEST_F(ColorFilterTest, AdjustColorAppliesTheFourAdjustmentsInOrder) {
  ZColorFilter ours;
  ours.AdjustColor(0.1f, 0.3f, -0.4f, 0.25f);
  gui::ColorFilter inOrder, reversed;
  inOrder.AdjustBrightness(0.1f);
  inOrder.AdjustContrast(0.3f);
  inOrder.AdjustSaturation(-0.4f);
  inOrder.AdjustHue(0.25f);
  reversed.AdjustHue(0.25f);
  reversed.AdjustSaturation(-0.4f);
  reversed.AdjustContrast(0.3f);
  reversed.AdjustBrightness(0.1f);
  // If both orders gave the same matrix, the comparison below could not prove anything about
  // order.
  ASSERT_NE(inOrder.matrix(), reversed.matrix());
  EXPECT_EQ(ours.matrix(), inOrder.matrix());
}

// The array is read as four rows of five, so indices 0, 6, 12 and 18 are the diagonal: red is
// halved, the other channels stay as they are. The filter shares this array instead of copying it,
// so the caller sees later adjustments too.
TEST_F(ColorFilterTest, SetMatrixKeepsTheArrayItself) {
  auto array = std::make_shared<std::vector<float>>(20, 0.0f);
  (*array)[0] = 0.5f;
  (*array)[6] = 1;
  (*array)[12] = 1;
  (*array)[18] = 1;
  ZColorFilter filter;
  const uint32_t before = filter.version();
  filter.SetMatrix(array);
  EXPECT_EQ(filter.matrixArray(), array);
  EXPECT_FLOAT_EQ(filter.matrix()[0], 0.5f);
  EXPECT_NE(filter.version(), before);
  // The filter's later adjustments land in the same array.
  filter.AdjustTint(0, 0, 255, 1);
  EXPECT_EQ(std::vector<float>(filter.matrix().begin(), filter.matrix().end()), *array);
}

TEST_F(ColorFilterTest, SetMatrixRefusesAnArrayThatIsNotTwentyNumbers) {
  ZColorFilter filter;
  // Moves the matrix away from its initial state, so a refused call that reset the filter would be
  // noticed as well as one that stored the bad array.
  filter.AdjustHue(0.5f);
  const auto before = filter.matrix();
  filter.SetMatrix(std::make_shared<std::vector<float>>(19, 1.0f));
  filter.SetMatrix(nullptr);
  EXPECT_EQ(filter.matrix(), before);
  EXPECT_EQ(filter.matrixArray(), nullptr);
  EXPECT_TRUE(Logged(eng::LogType::Warning, "holds 20 numbers, not 19"));
}

}  // namespace
}  // namespace Zarvo
