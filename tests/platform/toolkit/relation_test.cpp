// Relations: every type towards the parent and towards a sibling, the percent variants,
// several relations on one pair, removal at run time, the object's own moves, and no drift
// over many changes.
#include <gtest/gtest.h>

#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;
using R = gui::RelationKind;

class RelationTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    parent = gui::New<gui::Component>();
    parent->SetSize(400, 300);
    sibling = gui::New<gui::Graph>();
    sibling->SetPosition(100, 50);
    sibling->SetSize(100, 60);
    obj = gui::New<gui::Graph>();
    obj->SetPosition(40, 30);
    obj->SetSize(20, 10);
    parent->AddChild(sibling);
    parent->AddChild(obj);
  }
  std::shared_ptr<gui::Component> parent;
  std::shared_ptr<gui::Graph> sibling, obj;
};

struct Case {
  R type;
  bool percent;
  // The object's x, y, width, height after the parent grows to 600 x 400.
  float px, py, pw, ph;
  // ... and after the sibling moves to (150, 80) and grows to 200 x 120 (relation to it).
  float sx, sy, sw, sh;
};

TEST_F(RelationTest, EveryTypeTowardsTheParentAndASibling) {
  // The object starts at (40, 30) 20 x 10; the parent is 400 x 300; the sibling (100, 50)
  // 100 x 60.
  const Case cases[] = {
      {R::Width, false, 40, 30, 220, 10, 40, 30, 120, 10},
      {R::Height, false, 40, 30, 20, 110, 40, 30, 20, 70},
      {R::Size, false, 40, 30, 220, 110, 40, 30, 120, 70},
      {R::LeftToLeft, false, 40, 30, 20, 10, 90, 30, 20, 10},
      {R::LeftToCenter, false, 140, 30, 20, 10, 140, 30, 20, 10},
      {R::LeftToRight, false, 240, 30, 20, 10, 190, 30, 20, 10},
      {R::CenterToLeft, false, 40, 30, 20, 10, 90, 30, 20, 10},
      {R::CenterToCenter, false, 140, 30, 20, 10, 140, 30, 20, 10},
      {R::CenterToRight, false, 240, 30, 20, 10, 190, 30, 20, 10},
      {R::RightToLeft, false, 40, 30, 20, 10, 90, 30, 20, 10},
      {R::RightToCenter, false, 140, 30, 20, 10, 140, 30, 20, 10},
      {R::RightToRight, false, 240, 30, 20, 10, 190, 30, 20, 10},
      {R::TopToTop, false, 40, 30, 20, 10, 40, 60, 20, 10},
      {R::TopToMiddle, false, 40, 80, 20, 10, 40, 90, 20, 10},
      {R::TopToBottom, false, 40, 130, 20, 10, 40, 120, 20, 10},
      {R::MiddleToTop, false, 40, 30, 20, 10, 40, 60, 20, 10},
      {R::MiddleToMiddle, false, 40, 80, 20, 10, 40, 90, 20, 10},
      {R::MiddleToBottom, false, 40, 130, 20, 10, 40, 120, 20, 10},
      {R::BottomToTop, false, 40, 30, 20, 10, 40, 60, 20, 10},
      {R::BottomToMiddle, false, 40, 80, 20, 10, 40, 90, 20, 10},
      {R::BottomToBottom, false, 40, 130, 20, 10, 40, 120, 20, 10},
      // Percent: the place or size as a share of the target's size.
      {R::Width, true, 40, 30, 30, 10, 40, 30, 40, 10},
      {R::Size, true, 40, 30, 30, 13.333333f, 40, 30, 40, 20},
      {R::LeftToLeft, true, 60, 30, 20, 10, 30, 30, 20, 10},        // 40/400 of 600; (40-100)/100 of 200 from 150
      {R::CenterToCenter, true, 65, 30, 20, 10, 40, 30, 20, 10},    // centre 50/400 of 600 = 75; -0.5 of 200 from 150
      {R::BottomToBottom, true, 40, 43.333333f, 20, 10, 40, 50, 20, 10},
  };
  for (const auto& c : cases) {
    // Towards the parent.
    SetUp();
    obj->AddRelation(parent.get(), c.type, c.percent);
    parent->SetSize(600, 400);
    EXPECT_NEAR(obj->x(), c.px, 1e-3) << static_cast<int>(c.type) << (c.percent ? "%" : "") << " parent x";
    EXPECT_NEAR(obj->y(), c.py, 1e-3) << static_cast<int>(c.type) << (c.percent ? "%" : "") << " parent y";
    EXPECT_NEAR(obj->rawWidth(), c.pw, 1e-3) << static_cast<int>(c.type) << " parent w";
    EXPECT_NEAR(obj->rawHeight(), c.ph, 1e-3) << static_cast<int>(c.type) << " parent h";
    // Towards the sibling.
    SetUp();
    obj->AddRelation(sibling.get(), c.type, c.percent);
    sibling->SetPosition(150, 80);
    sibling->SetSize(200, 120);
    EXPECT_NEAR(obj->x(), c.sx, 1e-3) << static_cast<int>(c.type) << (c.percent ? "%" : "") << " sibling x";
    EXPECT_NEAR(obj->y(), c.sy, 1e-3) << static_cast<int>(c.type) << (c.percent ? "%" : "") << " sibling y";
    EXPECT_NEAR(obj->rawWidth(), c.sw, 1e-3) << static_cast<int>(c.type) << " sibling w";
    EXPECT_NEAR(obj->rawHeight(), c.sh, 1e-3) << static_cast<int>(c.type) << " sibling h";
  }
}

TEST_F(RelationTest, SeveralOnOnePairRemovedAtRunTimeAndOwnMovesKept) {
  // Stretch across, stay at the bottom: width and bottom-bottom together.
  obj->AddRelation(parent.get(), R::Width);
  obj->AddRelation(parent.get(), R::BottomToBottom);
  EXPECT_EQ(obj->relationCount(), 2u);
  parent->SetSize(500, 400);
  EXPECT_FLOAT_EQ(obj->rawWidth(), 120);
  EXPECT_FLOAT_EQ(obj->y(), 130);
  // The object moved by itself: the relation keeps the new place.
  obj->set_y(100);
  parent->SetSize(500, 500);
  EXPECT_FLOAT_EQ(obj->y(), 200);
  obj->RemoveRelation(parent.get(), R::BottomToBottom);
  parent->SetSize(450, 300);
  EXPECT_FLOAT_EQ(obj->y(), 200);
  EXPECT_FLOAT_EQ(obj->rawWidth(), 70);  // the kept difference, 380 narrower
  obj->RemoveRelations(parent.get());
  parent->SetSize(900, 900);
  EXPECT_FLOAT_EQ(obj->rawWidth(), 70);
  EXPECT_EQ(obj->relationCount(), 0u);
}

TEST_F(RelationTest, NoDriftOverManyChanges) {
  obj->AddRelation(sibling.get(), R::RightToCenter);
  obj->AddRelation(sibling.get(), R::MiddleToBottom, true);
  obj->AddRelation(parent.get(), R::Width, true);
  for (int i = 0; i < 5000; ++i) {
    float k = static_cast<float>(i % 97);
    sibling->SetPosition(100 + k * 1.37f, 50 + k * 0.73f);
    sibling->SetSize(100 + k * 0.91f, 60 + k * 1.11f);
    parent->SetSize(400 + k * 2.3f, 300 + k);
  }
  sibling->SetPosition(100, 50);
  sibling->SetSize(100, 60);
  parent->SetSize(400, 300);
  EXPECT_NEAR(obj->x(), 40, 1e-4);
  EXPECT_NEAR(obj->y(), 30, 1e-4);
  EXPECT_NEAR(obj->rawWidth(), 20, 1e-4);
}

}  // namespace
