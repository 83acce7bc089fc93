// Stage popups (shown on top, placed under a target or in the middle, closed by a press outside
// them) and greyed objects.
#include <gtest/gtest.h>

#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;

class PopupTest : public EngineTest {};

std::shared_ptr<gui::Component> Panel(float w, float h) {
  auto panel = gui::New<gui::Component>();
  auto face = gui::New<gui::Graph>();
  face->DrawRect(w, h, 0, gui::Color::Black(), gui::Color::White());
  panel->AddChild(face);
  panel->SetSize(w, h);
  return panel;
}

void Press(float x, float y) {
  gui::Stage::Inst()->OnPointerDown(x, y);
  gui::Stage::Inst()->OnPointerUp(x, y);
}

TEST_F(PopupTest, APopupSitsUnderItsTargetOrInTheMiddleAndStaysOnTheStage) {
  auto* root = gui::Stage::Inst();  // 1136 x 640
  auto button = Panel(100, 40);
  button->SetPosition(50, 60);
  root->AddChild(button);
  struct Case {
    float targetX, targetY;  // where the target is (-1: no target)
    float x, y;              // where the 200 x 100 popup goes
  };
  const Case cases[] = {
      {50, 60, 50, 100},     // under the target's bottom-left
      {1100, 60, 936, 100},  // kept inside on the right
      {50, 580, 50, 480},    // no room below: above the target
      {-1, -1, 468, 270},    // no target: the middle
  };
  for (const auto& c : cases) {
    auto popup = Panel(200, 100);
    button->SetPosition(c.targetX < 0 ? 50 : c.targetX, c.targetY < 0 ? 60 : c.targetY);
    root->ShowPopup(popup, c.targetX < 0 ? nullptr : button.get());
    EXPECT_FLOAT_EQ(popup->x(), c.x) << c.targetX << "," << c.targetY;
    EXPECT_FLOAT_EQ(popup->y(), c.y) << c.targetX << "," << c.targetY;
    EXPECT_EQ(popup->parent(), root);
    EXPECT_EQ(root->GetChildAt(root->numChildren() - 1), popup.get());  // on top
    root->HidePopup(popup.get());
    EXPECT_EQ(popup->parent(), nullptr);
  }
  EXPECT_FALSE(root->hasAnyPopup());
}

TEST_F(PopupTest, APressOutsideClosesThePopupsAndReachesWhatIsThere) {
  auto* root = gui::Stage::Inst();
  auto under = Panel(1136, 640);
  int clicks = 0;
  under->onClick([&](gui::EventContext*) { ++clicks; });
  root->AddChild(under);
  auto popup = Panel(200, 100);
  root->ShowPopup(popup);  // 468..668 x 270..370
  Press(500, 300);         // inside: stays
  EXPECT_TRUE(root->hasAnyPopup());
  EXPECT_EQ(clicks, 0);    // the popup is on top: the panel under it gets nothing
  Press(10, 10);           // outside: closes, and the press reaches the panel under it
  EXPECT_FALSE(root->hasAnyPopup());
  EXPECT_EQ(popup->parent(), nullptr);
  EXPECT_EQ(clicks, 1);
  root->ShowPopup(popup);
  root->ShowPopup(Panel(10, 10));
  root->HidePopup();
  EXPECT_FALSE(root->hasAnyPopup());
}

TEST_F(PopupTest, AGreyedObjectDrawsThroughTheGreyFilterAndGetsItsOwnBack) {
  auto image = gui::New<gui::Image>();
  auto own = std::make_shared<gui::ColorFilter>();
  own->AdjustBrightness(0.5f);
  image->set_filter(own);
  image->set_grayed(true);
  EXPECT_TRUE(image->grayed());
  auto drawn = image->displayObject()->filter();
  ASSERT_NE(drawn, nullptr);
  EXPECT_NE(drawn, own);
  // Desaturated: red, green and blue each take the same mix of the three.
  const auto& m = drawn->matrix();
  EXPECT_FLOAT_EQ(m[0], m[5 + 0]);
  EXPECT_FLOAT_EQ(m[1], m[5 + 1]);
  EXPECT_FLOAT_EQ(m[2], m[10 + 2]);
  image->set_filter(nullptr);  // a new own filter while greyed: still grey
  EXPECT_EQ(image->displayObject()->filter(), drawn);
  image->set_filter(own);
  image->set_grayed(false);
  EXPECT_EQ(image->displayObject()->filter(), own);
}

}  // namespace
