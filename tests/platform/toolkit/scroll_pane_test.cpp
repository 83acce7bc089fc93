// Scroll panes dragged through the stage and coming to rest over frames: inertia, bounce,
// page mode and snapping.
#include <gtest/gtest.h>

#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;

class ScrollPaneTest : public EngineTest {
 protected:
  // A 200 x 100 pane over 200 x 1000 of content: ten children 100 high.
  std::shared_ptr<gui::Component> Pane() {
    auto pane = gui::New<gui::Component>();
    pane->SetSize(200, 100);
    pane->SetupScroll();
    pane->set_opaque(true);
    for (int i = 0; i < 10; ++i) {
      auto g = gui::New<gui::Graph>();
      g->DrawRect(200, 100, 0, gui::Color::Black(), gui::Color::FromRgb(0x101010 * (i + 1)));
      g->SetPosition(0, i * 100.0f);
      g->set_touchable(false);
      pane->AddChild(g);
    }
    pane->scrollPane()->SetContentSize(200, 1000);
    gui::Stage::Inst()->AddChild(pane);
    return pane;
  }
  // Drags from y0 by `perFrame` pixels per frame for `frames` frames, then lets go.
  void Fling(float y0, float perFrame, int frames) {
    auto* root = gui::Stage::Inst();
    root->OnPointerDown(100, y0);
    float y = y0;
    for (int i = 0; i < frames; ++i) {
      y += perFrame;
      root->OnPointerMove(100, y);
      Step(1);
    }
    root->OnPointerUp(100, y);
  }
};

TEST_F(ScrollPaneTest, ReleasedDragsComeToRestByTheirSettings) {
  struct Case {
    const char* name;
    bool inertia, bounce, pageMode, snap;
    float startPos;
    float perFrame;
    int frames;
    float atRelease, rest;
  };
  const Case cases[] = {
      // 10 px a frame up (600 px/s): released at 100, thrown on by 600 * 0.4 / 2.
      {"inertia throws on", true, true, false, false, 0, -10, 10, 100, 220},
      {"no inertia stops where released", false, true, false, false, 0, -10, 10, 100, 100},
      {"past the top it follows at half and springs back", true, true, false, false, 0, 10, 8, -40, 0},
      {"without bounce it stops at the edge", true, false, false, false, 0, 10, 8, 0, 0},
      {"past the end it springs back", true, true, false, false, 900, -10, 8, 940, 900},
      {"page mode: a slow short drag falls back", false, true, true, false, 200, -2, 10, 220, 200},
      {"drags under the threshold do not move it", true, true, false, false, 200, -1, 8, 200, 200},
      {"page mode: a slow long drag goes to the next page", false, true, true, false, 200, -6, 10, 260, 300},
      {"page mode: a fast short throw goes to the next page", true, true, true, false, 200, -10, 3, 230, 300},
      {"page mode: a fast throw back goes to the page before", true, true, true, false, 300, 10, 3, 270, 200},
      {"snapping stops on a child's start", true, true, false, true, 0, -10, 10, 100, 200},
  };
  for (const auto& c : cases) {
    auto pane = Pane();
    gui::ScrollPane* sp = pane->scrollPane();
    sp->inertia = c.inertia;
    sp->bounce = c.bounce;
    sp->pageMode = c.pageMode;
    sp->snapToItem = c.snap;
    sp->SetPos(0, c.startPos);
    int ends = 0;
    pane->AddEventListener(gui::Events::ScrollEnd, [&](gui::EventContext*) { ++ends; });
    Fling(50, c.perFrame, c.frames);
    EXPECT_NEAR(sp->posY(), c.atRelease, 0.01) << c.name;
    Step(60);  // a second: long past the rest time
    EXPECT_NEAR(sp->posY(), c.rest, 0.5) << c.name;
    EXPECT_FALSE(sp->isSettling()) << c.name;
    const bool dragged = std::abs(c.perFrame * c.frames) > gui::Settings::touchDragSensitivity;
    EXPECT_EQ(ends, dragged ? 1 : 0) << c.name;  // no drag, no end of one
    pane->Dispose();
  }
}

TEST_F(ScrollPaneTest, APressStopsTheThrowAndPagesAndViewsScrollByProgram) {
  auto pane = Pane();
  gui::ScrollPane* sp = pane->scrollPane();
  Fling(50, -10, 10);
  ASSERT_TRUE(sp->isSettling());
  Step(3);
  float moving = sp->posY();
  EXPECT_GT(moving, 100);
  gui::Stage::Inst()->OnPointerDown(100, 50);  // caught
  EXPECT_FALSE(sp->isSettling());
  Step(10);
  EXPECT_FLOAT_EQ(sp->posY(), moving);
  gui::Stage::Inst()->OnPointerUp(100, 50);
  sp->SetCurrentPage(0, 3);
  EXPECT_FLOAT_EQ(sp->posY(), 300);
  EXPECT_EQ(sp->currentPageY(), 3);
  sp->ScrollToView({0, 520, 50, 50});  // below: its bottom at the view's bottom
  EXPECT_FLOAT_EQ(sp->posY(), 470);
  sp->ScrollToView({0, 100, 50, 50});  // above: its top at the view's top
  EXPECT_FLOAT_EQ(sp->posY(), 100);
}

TEST_F(ScrollPaneTest, RefreshHeaderAndFooterFireWhenPulledOutInFullAndStayWhileHeld) {
  struct Case {
    const char* name;
    float content;        // the content's height (the view is 100)
    float startPos;
    float perFrame;       // pointer pixels a frame (positive: down, pulling the header)
    int frames;
    bool holdOnPull;      // the listener holds what was pulled
    int headerEvents, footerEvents;
    float rest;           // where the pane comes to rest
  };
  // Header and footer are 60 high; past the edge the content follows at half the distance.
  const Case cases[] = {
      {"pulled 80 past the top: the header fires and springs back", 1000, 0, 10, 16, false, 1, 0, 0},
      {"pulled 50 past the top: under the header's height, nothing", 1000, 0, 10, 10, false, 0, 0, 0},
      {"pulled exactly the header's height fires", 1000, 0, 10, 12, false, 1, 0, 0},
      {"held on pull: rests with the header in view", 1000, 0, 10, 16, true, 1, 0, -60},
      {"pulled 80 past the end: the footer fires", 1000, 900, -10, 16, false, 0, 1, 900},
      {"footer held on pull: rests with the footer in view", 1000, 900, -10, 16, true, 0, 1, 960},
      {"pulled 40 past the end: nothing", 1000, 900, -10, 8, false, 0, 0, 900},
      {"content that fits the view still pulls the header", 80, 0, 10, 16, true, 1, 0, -60},
      {"content that fits the view still pulls the footer", 80, 0, -10, 16, true, 0, 1, 60},
      {"a drag inside the content fires nothing", 1000, 400, 10, 10, true, 0, 0, 300},
  };
  for (const auto& c : cases) {
    auto pane = Pane();
    gui::ScrollPane* sp = pane->scrollPane();
    sp->inertia = false;
    sp->SetContentSize(200, c.content);
    auto header = gui::New<gui::Graph>(), footer = gui::New<gui::Graph>();
    header->DrawRect(200, 60, 0, gui::Color::Black(), gui::Color::White());
    footer->DrawRect(200, 60, 0, gui::Color::Black(), gui::Color::White());
    sp->set_header(header);
    sp->set_footer(footer);
    sp->SetPos(0, c.startPos);
    int headerEvents = 0, footerEvents = 0;
    pane->AddEventListener(gui::Events::HeaderPulled, [&](gui::EventContext*) {
      ++headerEvents;
      if (c.holdOnPull) sp->HoldHeader();
    });
    pane->AddEventListener(gui::Events::FooterPulled, [&](gui::EventContext*) {
      ++footerEvents;
      if (c.holdOnPull) sp->HoldFooter();
    });
    Fling(20, c.perFrame, c.frames);
    Step(60);
    EXPECT_EQ(headerEvents, c.headerEvents) << c.name;
    EXPECT_EQ(footerEvents, c.footerEvents) << c.name;
    EXPECT_NEAR(sp->posY(), c.rest, 0.5) << c.name;
    EXPECT_EQ(sp->headerHeld(), c.headerEvents > 0 && c.holdOnPull) << c.name;
    EXPECT_EQ(sp->footerHeld(), c.footerEvents > 0 && c.holdOnPull) << c.name;
    // The header's bottom sits on the content's top, the footer's top on its end.
    EXPECT_NEAR(header->y(), -60 - sp->posY(), 0.5) << c.name;
    EXPECT_NEAR(footer->y(), std::max(c.content, 100.0f) - sp->posY(), 0.5) << c.name;
    pane->Dispose();
  }
}

TEST_F(ScrollPaneTest, AHeldHeaderStaysThroughDragsUntilTheProgramReleasesIt) {
  auto pane = Pane();
  gui::ScrollPane* sp = pane->scrollPane();
  sp->inertia = false;
  auto header = gui::New<gui::Graph>();
  header->DrawRect(200, 60, 0, gui::Color::Black(), gui::Color::White());
  sp->set_header(header);
  int pulls = 0;
  pane->AddEventListener(gui::Events::HeaderPulled, [&](gui::EventContext*) {
    ++pulls;
    sp->HoldHeader();
  });
  Fling(20, 10, 16);
  Step(60);
  ASSERT_TRUE(sp->headerHeld());
  EXPECT_NEAR(sp->posY(), -60, 0.5);
  EXPECT_NEAR(header->y(), 0, 0.5);  // in view at the top
  // Pulled again while the refresh runs: no second event, back to the held place.
  Fling(20, 10, 16);
  Step(60);
  EXPECT_EQ(pulls, 1);
  EXPECT_NEAR(sp->posY(), -60, 0.5);
  // A scroll into the content, pressed on the header itself (it drags the pane), and back up
  // to the top stops at the header again.
  Fling(20, -10, 10);
  Step(60);
  EXPECT_NEAR(sp->posY(), 40, 0.5);  // 100 up from -60
  sp->SetPos(0, -1000);
  EXPECT_FLOAT_EQ(sp->posY(), -60);   // the held range, no further
  // Released by the program: the pane settles back on the content's top over frames.
  sp->ReleaseHeader();
  EXPECT_FALSE(sp->headerHeld());
  EXPECT_TRUE(sp->isSettling());
  Step(60);
  EXPECT_NEAR(sp->posY(), 0, 0.01);
  EXPECT_NEAR(header->y(), -60, 0.01);
  // Held by the program without a pull: the header comes into view.
  sp->HoldHeader();
  Step(60);
  EXPECT_NEAR(sp->posY(), -60, 0.5);
  EXPECT_EQ(pulls, 1);
  // Removing the header ends the hold.
  sp->set_header(nullptr);
  EXPECT_FALSE(sp->headerHeld());
  EXPECT_EQ(header->displayObject()->parent(), nullptr);
  pane->Dispose();
}

}  // namespace
