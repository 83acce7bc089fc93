// Dragging objects within bounds, the drag agent's drops, and hit areas by rectangle, pixels
// and shape.
#include <gtest/gtest.h>

#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;

// Sends synthetic pointer presses, moves and releases through the stage and checks what they do to
// plain white boxes placed at known spots. Each test builds its boxes with the fixture's helpers,
// runs a table of cases, and compares positions, recorded event names, dropped data or the object
// hit with the expected ones. Events reach the tests through listeners that append to local
// vectors, so the order of calls is checked along with the result.
class DragHitTest : public EngineTest {
 protected:
  // The graph gives the component something to be hit on, as the component draws nothing itself.
  // The box goes straight onto the stage, so x and y are stage coordinates until a test moves it
  // under another parent.
  static std::shared_ptr<gui::Component> Box(float x, float y, float w, float h) {
    auto c = gui::New<gui::Component>();
    auto g = gui::New<gui::Graph>();
    g->DrawRect(w, h, 0, gui::Color::Black(), gui::Color::White());
    c->AddChild(g);
    c->SetSize(w, h);
    c->SetPosition(x, y);
    gui::Stage::Inst()->AddChild(c);
    return c;
  }
  // Needs at least one point. The first is only pressed and the last is both moved to and released
  // at, so a path of three points makes two moves.
  static void Drag(std::vector<gui::Vec2> path) {
    auto* root = gui::Stage::Inst();
    root->OnPointerDown(path[0].x, path[0].y);
    for (size_t i = 1; i < path.size(); ++i) root->OnPointerMove(path[i].x, path[i].y);
    root->OnPointerUp(path.back().x, path.back().y);
  }
};

TEST_F(DragHitTest, DraggableObjectsFollowThePointerInsideTheirBounds) {
  struct Case {
    const char* name;
    std::vector<gui::Vec2> path;
    bool bounded, prevent;
    float x, y;
    std::vector<std::string> events;
  };
  // The box keeps its offset to the pointer: pressed at (110, 110) and taken to (160, 150), it
  // moves by (50, 40) from (100, 100) to (150, 140). In the bounded cases its 50 pixel size counts
  // too, so x stops at 300 - 50 = 250.
  const Case cases[] = {
      {"a drag moves it", {{110, 110}, {130, 120}, {160, 150}}, false, false, 150, 140,
       {"onDragStart", "onDragMove", "onDragMove", "onDragEnd"}},
      {"under the threshold: a click, no drag", {{110, 110}, {113, 112}}, false, false, 100, 100, {}},
      {"kept inside the bounds", {{110, 110}, {500, 500}, {900, 900}}, true, false, 250, 250,
       {"onDragStart", "onDragMove", "onDragMove", "onDragEnd"}},
      {"bounds hold on the near side too", {{110, 110}, {10, 10}}, true, false, 50, 50,
       {"onDragStart", "onDragMove", "onDragEnd"}},
      {"a prevented start does not drag", {{110, 110}, {160, 160}}, false, true, 100, 100, {"onDragStart"}},
  };
  for (const auto& c : cases) {
    auto box = Box(100, 100, 50, 50);
    box->set_draggable(true);
    if (c.bounded) box->dragBounds = gui::Rect{50, 50, 250, 250};  // up to 300 x 300
    std::vector<std::string> events;
    for (const char* type : {gui::Events::DragStart, gui::Events::DragMove, gui::Events::DragEnd})
      box->AddEventListener(type, [&, type](gui::EventContext* ctx) {
        // Captured by value, since the loop variable changes before the listener runs.
        events.push_back(type);
        if (c.prevent && std::string(type) == gui::Events::DragStart) ctx->PreventDefault();
      });
    Drag(c.path);
    EXPECT_FLOAT_EQ(box->x(), c.x) << c.name;
    EXPECT_FLOAT_EQ(box->y(), c.y) << c.name;
    EXPECT_EQ(events, c.events) << c.name;
    EXPECT_FALSE(box->dragging()) << c.name;
    box->Dispose();
  }
}

TEST_F(DragHitTest, TheDragAgentDropsItsDataOnTheTargetUnderThePointer) {
  auto* root = gui::Stage::Inst();
  auto source = Box(100, 100, 50, 50), bin = Box(400, 100, 100, 100), plain = Box(700, 100, 100, 100);
  auto inner = Box(0, 0, 20, 20);
  bin->AddChild(inner);  // a drop on a child reaches the listening parent
  std::vector<std::string> drops;
  bin->AddEventListener(gui::Events::Drop, [&](gui::EventContext* c) {
    // The cast throws unless the data holds exactly a std::string, which is why the drag starts
    // with one and not with a literal.
    drops.push_back(std::any_cast<std::string>(c->data()));
  });
  source->AddEventListener(gui::Events::TouchBegin, [&](gui::EventContext*) {
    EXPECT_TRUE(gui::DragAgent::inst().StartDrag(source.get(), "", std::string("sword")));
  });
  struct Case {
    float x, y;
    // Drops add up over the cases, as the vector is not cleared: the last two rows repeat the list
    // to show that nothing was added.
    std::vector<std::string> drops;
  };
  const Case cases[] = {
      {450, 150, {"sword"}},           // on the bin
      {405, 105, {"sword", "sword"}},  // on its child
      {750, 150, {"sword", "sword"}},  // on a box that takes no drops
      {1000, 500, {"sword", "sword"}}, // on nothing
  };
  for (const auto& c : cases) {
    root->OnPointerDown(120, 120);
    // The drag is on from the press itself, before any move, because the TouchBegin listener
    // starts it.
    ASSERT_TRUE(gui::DragAgent::inst().dragging());
    EXPECT_EQ(gui::DragAgent::inst().source(), source.get());
    root->OnPointerMove(300, 140);
    ASSERT_NE(gui::DragAgent::inst().agent(), nullptr);
    EXPECT_FLOAT_EQ(gui::DragAgent::inst().agent()->x(), 300 - 30);  // centred on the pointer
    root->OnPointerMove(c.x, c.y);
    root->OnPointerUp(c.x, c.y);
    EXPECT_FALSE(gui::DragAgent::inst().dragging());
    EXPECT_EQ(drops, c.drops) << c.x;
  }
  // Outside a press there is nothing to drag with.
  EXPECT_FALSE(gui::DragAgent::inst().StartDrag(source.get(), "", 1));
}

TEST_F(DragHitTest, HitAreasDecideWhereAComponentTakesTouches) {
  auto* root = gui::Stage::Inst();
  auto box = Box(100, 100, 100, 100);
  // A picture whose left half is opaque, right half clear; stretched over the box.
  auto bmp = gui::Bitmap::Make(2, 1);
  bmp->at(0, 0)[3] = 255;
  // 40 / 255 is about 0.16, so this half fails the 0.5 threshold and passes 0.1.
  bmp->at(1, 0)[3] = 40;
  struct Case {
    const char* name;
    std::shared_ptr<gui::HitArea> area;
    std::vector<std::pair<gui::Vec2, bool>> points;
  };
  const Case cases[] = {
      {"no area: the children", nullptr, {{{105, 105}, true}, {{195, 195}, true}, {{205, 150}, false}}},
      {"a rectangle", std::make_shared<gui::RectHitArea>(gui::Rect{0, 0, 50, 50}),
       {{{110, 110}, true}, {{160, 110}, false}, {{110, 160}, false}}},
      {"pixels over a threshold", std::make_shared<gui::PixelHitArea>(bmp, 0.5f),
       {{{120, 150}, true}, {{180, 150}, false}}},
      {"pixels with a low threshold", std::make_shared<gui::PixelHitArea>(bmp, 0.1f),
       {{{120, 150}, true}, {{180, 150}, true}}},
      {"an ellipse", gui::ShapeHitArea::Ellipse({0, 0, 100, 100}),
       {{{150, 150}, true}, {{105, 105}, false}, {{150, 102}, true}}},
      {"a triangle", std::make_shared<gui::ShapeHitArea>(std::vector<gui::Vec2>{{0, 0}, {100, 0}, {0, 100}}),
       {{{110, 110}, true}, {{190, 190}, false}}},
  };
  for (const auto& c : cases) {
    // Areas are in the box's own coordinates, the points in the stage's. For the ellipse, (105,
    // 105) is (5, 5) in the box: 0.9² + 0.9² = 1.62 is over 1, so it misses.
    box->set_hitArea(c.area);
    for (auto& [p, hit] : c.points) {
      gui::Object* got = root->HitTest(p.x, p.y);
      bool inBox = false;
      // The hit may be the graph inside the box, so the walk goes up the parents. A null hit skips
      // the loop and counts as a miss.
      for (gui::Object* o = got; o; o = o->parent()) inBox = inBox || o == box.get();
      EXPECT_EQ(inBox, hit) << c.name << " at " << p.x << "," << p.y;
    }
  }
}

}  // namespace
