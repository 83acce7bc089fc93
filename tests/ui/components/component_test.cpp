/*
 * Checks that ZComponent clips its content to a view rectangle, and that taking the rectangle away
 * restores the content without touching a mask set by someone else. The tests share a red square
 * on the stage and compare the component's mask state with drawn pixels. Pixels come from the last
 * frame, so a change has to be followed by RenderNow before PixelAt can show it.
 */
#include <gtest/gtest.h>

#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"
#include "ui/components/render_support.h"
#include "ui/components/z_component.h"

namespace Zarvo {
namespace {

using zarvo::test::PixelAt;
using zarvo::test::RenderNow;

class ComponentTest : public zarvo::test::EngineTest {
 protected:
  // A 200 × 200 component at the stage's origin, filled red by a graph child.
  std::shared_ptr<ZComponent> RedSquare() {
    auto component = gui::New<ZComponent>();
    component->SetSize(200, 200);
    auto fill = gui::New<gui::Graph>();
    fill->DrawRect(200, 200, 0, gui::Color{1, 0, 0, 1}, gui::Color{1, 0, 0, 1});
    component->AddChild(fill);
    gui::Stage::Inst()->AddChild(component);
    return component;
  }
  static bool IsRed(zarvo::test::Rgba p) { return p.r > 240 && p.g < 15 && p.b < 15; }
};

TEST_F(ComponentTest, ViewRectMasksSetRemovedAndSetAgain) {
  auto component = RedSquare();
  RenderNow();
  ASSERT_TRUE(IsRed(PixelAt(150, 25)));

  component->SetViewRect(0, 0, 100, 50);
  ASSERT_TRUE(component->_rectMask);
  auto maskDisplay = component->_rectMask->displayObject();
  EXPECT_EQ(component->mask(), maskDisplay);
  EXPECT_EQ(component->container()->children().back(), maskDisplay);
  EXPECT_FLOAT_EQ(component->_rectMask->width(), 100);
  EXPECT_FLOAT_EQ(component->_rectMask->height(), 50);
  EXPECT_EQ(component->_rectMask->shape()->fillColor(), gui::Color::Black());
  RenderNow();
  // The rectangle covers x 0 to 100 and y 0 to 50: the first point is inside, the second is past
  // its width and the third is below its height.
  EXPECT_TRUE(IsRed(PixelAt(50, 25)));
  EXPECT_FALSE(IsRed(PixelAt(150, 25)));
  EXPECT_FALSE(IsRed(PixelAt(50, 100)));

  component->RemoveViewRect();
  EXPECT_EQ(component->mask(), nullptr);
  EXPECT_EQ(component->container()->GetChildIndex(maskDisplay.get()), -1);
  RenderNow();
  // Unmasked, and no black rectangle drawn over the fill.
  EXPECT_TRUE(IsRed(PixelAt(150, 25)));
  EXPECT_TRUE(IsRed(PixelAt(50, 25)));

  // Removal detaches the mask but keeps its graph, so the next rectangle must reuse the same
  // object.
  auto graph = component->_rectMask;
  component->SetViewRect(100, 100, 50, 50);
  EXPECT_EQ(component->_rectMask, graph);
  EXPECT_EQ(component->mask(), maskDisplay);
  RenderNow();
  // The new rectangle spans 100 to 150 on both axes, so (50, 25), visible under the first one, is
  // now cut off.
  EXPECT_TRUE(IsRed(PixelAt(125, 125)));
  EXPECT_FALSE(IsRed(PixelAt(50, 25)));
}

TEST_F(ComponentTest, RemovingAViewRectThatIsNotTheMaskLeavesTheMask) {
  auto component = RedSquare();
  component->RemoveViewRect();  // none yet: nothing
  EXPECT_EQ(component->mask(), nullptr);
  component->SetViewRect(0, 0, 10, 10);
  auto other = std::make_shared<gui::Shape>();
  other->SetSize(20, 20);
  // From here the mask is no longer the view rectangle's own, so removal must leave it in place.
  component->set_mask(other);
  component->RemoveViewRect();
  EXPECT_EQ(component->mask(), other);
}

}  // namespace
}  // namespace Zarvo
