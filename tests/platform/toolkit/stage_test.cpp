// The stage: content scaling, relations, events (bubbling, stop-propagation, hit-testing),
// event contexts, the call-later timer.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;

// Feeds pointer, wheel and SDL input into the stage and checks what comes out: sizes, listener
// order, scroll position, child order and timer runs. MakeTree puts a panel, a button and a drawn
// face on the stage, and Click sends a press and a release at one point. Listeners write into
// locals of the test, which are compared once the input call has returned. The stage, context
// factory, settings and timers are shared by the whole process; the last test changes them and
// expects an engine restart to put them back.
class StageTest : public EngineTest {};

// One row: a screen size in pixels, then the scale and root size expected for it. The root size is
// the screen size divided by the scale.
struct ScaleCase {
  int screenW, screenH;
  float scale;
  float rootW, rootH;
};

TEST_F(StageTest, ScalesTheDesignSizeByTheSmallerRatio) {
  // Both ratios are taken and the smaller wins. In the last row 1704 / 1136 = 1.5 and 1280 / 640 =
  // 2, so the scale is 1.5 and the root is 1704 / 1.5 = 1136 wide. Its height, 1280 / 1.5 = 853.3,
  // is expected without the fraction.
  const ScaleCase cases[] = {
      {1136, 640, 1.0f, 1136, 640},
      {568, 320, 0.5f, 1136, 640},
      {2272, 640, 1.0f, 2272, 640},   // wide screen: height decides, the root is wider
      {1136, 1280, 1.0f, 1136, 1280}, // tall screen: width decides
      {1704, 1280, 1.5f, 1136, 853},
  };
  auto* root = gui::Stage::Inst();
  for (const auto& c : cases) {
    root->SetOffscreenSize(c.screenW, c.screenH);
    root->SetContentScale(1136, 640);
    // The streamed size names the failing row, and EXPECT rather than ASSERT lets the remaining
    // rows run.
    EXPECT_FLOAT_EQ(root->contentScale(), c.scale) << c.screenW << "x" << c.screenH;
    EXPECT_FLOAT_EQ(root->width(), c.rootW) << c.screenW << "x" << c.screenH;
    EXPECT_FLOAT_EQ(root->height(), c.rootH) << c.screenW << "x" << c.screenH;
  }
}

TEST_F(StageTest, RelationsFollowTheRootSizeAndKeepCentred) {
  auto* root = gui::Stage::Inst();
  root->SetOffscreenSize(1136, 640);
  root->SetContentScale(1136, 640);
  auto screen = gui::New<gui::Component>();
  screen->SetSize(root->width(), root->height());
  // The screen starts at the root's size, so following both width and height keeps it equal to the
  // root.
  screen->AddRelation(root, gui::RelationKind::Size);
  auto box = gui::New<gui::Component>();
  box->SetSize(200, 100);
  root->AddChild(screen);
  root->AddChild(box);
  // Center places the box by the sizes of the moment: (1136 - 200) / 2 = 468 and (640 - 100) / 2 =
  // 270. The relations added next have to hold that position.
  box->Center();
  box->AddRelation(root, gui::RelationKind::CenterToCenter);
  box->AddRelation(root, gui::RelationKind::MiddleToMiddle);
  EXPECT_FLOAT_EQ(box->x(), 468);
  EXPECT_FLOAT_EQ(box->y(), 270);

  // The design size is not given again, so the stage has to rescale by itself. The root grows by
  // 1136: the screen takes all of it, while the box moves by half, 468 + 568 = 1036.
  root->SetOffscreenSize(2272, 640);  // root becomes 2272 x 640
  EXPECT_FLOAT_EQ(screen->width(), 2272);
  EXPECT_FLOAT_EQ(screen->height(), 640);
  EXPECT_FLOAT_EQ(box->x(), 1036);
  EXPECT_FLOAT_EQ(box->y(), 270);

  // A relation is removed by target and kind, so this cuts the horizontal one alone. The box stays
  // at 1036 as the root shrinks, while the screen's own relation brings it back to 1136.
  box->RemoveRelation(root, gui::RelationKind::CenterToCenter);
  root->SetOffscreenSize(1136, 640);
  EXPECT_FLOAT_EQ(box->x(), 1036);  // no longer follows horizontally
  EXPECT_FLOAT_EQ(screen->width(), 1136);
}

// A pane whose height follows its list, and a list whose width follows the pane: removing
// one relation leaves the other.
TEST_F(StageTest, PopupMenuPaneFollowsItsListUntilTheRelationIsRemoved) {
  // The menu is not shown here; the pane and its list are tied together from construction on.
  gui::PopupMenu menu;
  gui::List* list = menu.list();
  ASSERT_NE(list, nullptr);
  list->set_height(90);
  EXPECT_FLOAT_EQ(menu.contentPane()->height(), 90);
  // Width runs the other way, from pane to list. With one axis in each direction the two relations
  // do not drive each other in a circle.
  menu.contentPane()->set_width(300);
  EXPECT_FLOAT_EQ(list->width(), 300);
  // The pane keeps the height it had, 90, when the relation goes; it neither falls back to an
  // earlier height nor takes the list's 40.
  menu.contentPane()->RemoveRelation(list, gui::RelationKind::Height);
  list->set_height(40);
  EXPECT_FLOAT_EQ(menu.contentPane()->height(), 90);
  menu.contentPane()->set_width(200);
  EXPECT_FLOAT_EQ(list->width(), 200);
}

// root > panel > button (a graph inside): clicks are hit-tested and bubble up.
struct Tree {
  // Shared ownership lets a test go on using the panel and the button after they have been
  // disposed.
  std::shared_ptr<gui::Component> panel;
  std::shared_ptr<gui::Button> button;
  // Not an owner: the shared pointer in MakeTree ends with that function, and the button keeps the
  // graph alive as its child.
  gui::Graph* face = nullptr;
};

// Positions are relative to the parent, so the button's corner is at 100 + 50 = 150 on the stage
// and its face covers 150..270 x 150..190. Screen and design size are equal, which makes the scale
// 1 and lets tests use the same numbers for pixels and stage units.
Tree MakeTree() {
  Tree t;
  auto* root = gui::Stage::Inst();
  root->SetOffscreenSize(1136, 640);
  root->SetContentScale(1136, 640);
  t.panel = gui::New<gui::Component>();
  t.panel->SetPosition(100, 100);
  t.panel->SetSize(400, 300);
  t.button = gui::New<gui::Button>();
  t.button->SetPosition(50, 50);
  auto face = gui::New<gui::Graph>();
  face->DrawRect(120, 40, 0, gui::Color::Black(), gui::Color::FromRgb(0x3366cc));
  t.face = face.get();
  t.button->AddChild(face);
  // The same size as the face, so the button's bounds and its drawn area coincide.
  t.button->SetSize(120, 40);
  t.panel->AddChild(t.button);
  root->AddChild(t.panel);
  return t;
}

// There is no move between the two calls, so press and release find the same object, which is what
// makes a click.
void Click(float x, float y) {
  gui::Stage::Inst()->OnPointerDown(x, y);
  gui::Stage::Inst()->OnPointerUp(x, y);
}

TEST_F(StageTest, ClickHitsTheObjectUnderThePointerAndBubbles) {
  Tree t = MakeTree();
  std::vector<std::string> order;
  t.face->onClick([&](gui::EventContext* c) {
    order.push_back("face");
    EXPECT_EQ(c->initiator(), t.face);
    // On a null, ASSERT leaves just this lambda, which keeps the next line from dereferencing it;
    // the test body goes on.
    ASSERT_NE(c->inputEvent(), nullptr);
    EXPECT_FLOAT_EQ(c->inputEvent()->x, 160);
  });
  t.button->onClick([&](gui::EventContext*) { order.push_back("button"); });
  t.panel->onClick([&](gui::EventContext*) { order.push_back("panel"); });
  // The stage is a dispatcher too and comes last on the way up.
  gui::Stage::Inst()->onClick([&](gui::EventContext*) { order.push_back("root"); });

  Click(160, 160);  // inside the button's face (panel 100 + button 50 = 150..270)
  EXPECT_EQ(order, (std::vector<std::string>{"face", "button", "panel", "root"}));

  order.clear();
  Click(140, 140);  // on the panel but not on the button: the panel has no opaque area
  // The point lies inside the panel's 100..500 but left of the button's 150. With no object hit,
  // not even the root's listener runs.
  EXPECT_TRUE(order.empty());
  // Opaque makes the panel's whole area count as a hit. The event then starts at the panel, so the
  // face and button below it in the tree are not on its path.
  t.panel->set_opaque(true);
  Click(140, 140);
  EXPECT_EQ(order, (std::vector<std::string>{"panel", "root"}));

  order.clear();
  // An untouchable button takes its face out of hit-testing as well. The point that hit the face
  // before now falls through to the panel, still opaque from the step above.
  t.button->set_touchable(false);
  Click(160, 160);
  EXPECT_EQ(order, (std::vector<std::string>{"panel", "root"}));
}

TEST_F(StageTest, StopPropagationEndsTheBubbling) {
  Tree t = MakeTree();
  std::vector<std::string> order;
  // The face has no listener here, so the event passes it and is stopped one level up.
  t.button->onClick([&](gui::EventContext* c) {
    order.push_back("button");
    c->StopPropagation();
  });
  t.panel->onClick([&](gui::EventContext*) { order.push_back("panel"); });
  Click(160, 160);
  EXPECT_EQ(order, (std::vector<std::string>{"button"}));
}

TEST_F(StageTest, PressAndReleaseOnDifferentObjectsIsNoClick) {
  Tree t = MakeTree();
  int clicks = 0;
  t.button->onClick([&](gui::EventContext*) { ++clicks; });
  gui::Stage::Inst()->OnPointerDown(160, 160);
  // The touch target is the innermost object hit, the face, not the button that reacts to the
  // press.
  EXPECT_EQ(gui::Stage::Inst()->touchTarget(), t.face);
  // The point is outside the panel, which ends at 500 x 400. The button must still leave its
  // pressed state although the release is not over it.
  gui::Stage::Inst()->OnPointerUp(600, 600);
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(t.button->down() == false);
}

TEST_F(StageTest, SdlMouseEventsReachListenersInScreenPixels) {
  Tree t = MakeTree();
  auto* root = gui::Stage::Inst();
  root->SetOffscreenSize(568, 320);  // scale 0.5: the face is at 80..140 x 80..100 on screen
  int clicks = 0;
  t.button->onClick([&](gui::EventContext*) { ++clicks; });
  // One zeroed event serves for all four calls: button down and up share the same SDL member, so
  // changing the type keeps the button and position.
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  // At scale 0.5 pixel 90 is stage unit 180, inside the face's 150..270 x 150..190.
  e.button.x = 90;
  e.button.y = 90;
  root->HandleEvent(e);
  e.type = SDL_MOUSEBUTTONUP;
  root->HandleEvent(e);
  EXPECT_EQ(clicks, 1);
  e.type = SDL_MOUSEBUTTONDOWN;
  // Pixel 150 becomes 300 in stage units, past the face's right edge at 270, and the panel is not
  // opaque, so the button gets no second click.
  e.button.x = 150;  // right of the face
  root->HandleEvent(e);
  e.type = SDL_MOUSEBUTTONUP;
  root->HandleEvent(e);
  EXPECT_EQ(clicks, 1);
}

// A scrolling list of ten 40-pixel items in a 100-pixel view: clicking an item reports it,
// dragging scrolls (clipped to the content) and is no click; the wheel scrolls too.
TEST_F(StageTest, ScrollingListsClickItemsAndScrollByDragAndWheel) {
  auto* root = gui::Stage::Inst();
  root->SetOffscreenSize(1136, 640);
  root->SetContentScale(1136, 640);
  auto list = gui::New<gui::List>();
  list->SetSize(200, 100);
  list->SetupScroll();
  for (int i = 0; i < 10; ++i) {
    auto item = gui::New<gui::Button>();
    auto face = gui::New<gui::Graph>();
    face->DrawRect(200, 40, 0, gui::Color::Black(), gui::Color::White());
    item->AddChild(face);
    item->SetSize(200, 40);
    // The names let the listener below report which item was clicked.
    item->set_name("item" + std::to_string(i));
    list->AddChild(item);
  }
  list->set_lineGap(0);  // lays the items out
  list->SetPosition(100, 100);
  root->AddChild(list);
  ASSERT_NE(list->scrollPane(), nullptr);
  // Ten items of 40 with no gap make 400, which leaves 400 - 100 = 300 to scroll.
  EXPECT_FLOAT_EQ(list->scrollPane()->contentHeight(), 400);

  std::vector<std::string> clicked;
  list->AddEventListener(gui::Events::ClickItem, [&](gui::EventContext* c) {
    // The event's data object is the clicked item. A missing one is recorded as "?" so that the
    // comparison fails instead of the listener crashing.
    clicked.push_back(c->dataObject() ? c->dataObject()->name() : "?");
  });
  Click(150, 150);  // item1 (y 40..80 in the list)
  EXPECT_EQ(clicked, (std::vector<std::string>{"item1"}));
  // The click also selects the item, in the list's index and in the button's own state.
  EXPECT_EQ(list->selectedIndex(), 1);
  EXPECT_TRUE(list->GetChildAtAs<gui::Button>(1)->selected());

  // The press lands on item2, at 90 in the list. The scroll is measured from this point: 190 - 60
  // = 130, all of it counted, though the last move is already above the list's top edge at 100.
  root->OnPointerDown(150, 190);
  root->OnPointerMove(150, 150);
  root->OnPointerMove(150, 60);  // dragged 130 up
  int clicks = 0;
  list->GetChildAt(4)->onClick([&](gui::EventContext*) { ++clicks; });
  root->OnPointerUp(150, 60);
  EXPECT_FLOAT_EQ(list->scrollPane()->posY(), 130);
  EXPECT_EQ(clicks, 0);
  // The view clips: a point above the list hits nothing of it, even with content there now.
  EXPECT_EQ(root->HitTest(150, 90), nullptr);
  // HitTest returns the item's face, so the item is its parent. Stage y 110 is 10 into the view,
  // plus 130 scrolled.
  ASSERT_NE(root->HitTest(150, 110), nullptr);
  EXPECT_EQ(root->HitTest(150, 110)->parent(), list->GetChildAt(3));  // content y 140: item3
  EXPECT_EQ(clicked.size(), 1u);  // the drag clicked nothing

  // The wheel continues from 130 and stops at 300, where the last item meets the bottom of the
  // view.
  root->OnWheel(150, 150, 100);  // far down: clamped to the end
  EXPECT_FLOAT_EQ(list->scrollPane()->posY(), 300);
}

TEST_F(StageTest, KeysReachTheStageWithTheirModifiers) {
  auto* root = gui::Stage::Inst();
  int key = 0;
  // The starting values are the opposite of what is expected, so a listener that did not run would
  // fail the checks.
  bool ctrl = false, shift = true;
  gui::EventDispatcher* initiator = nullptr;
  root->AddEventListener(gui::Events::KeyDown, [&](gui::EventContext* c) {
    // The values are copied out because the context belongs to the dispatch and returns to a pool
    // afterwards.
    key = c->inputEvent()->keyCode;
    ctrl = c->inputEvent()->ctrl;
    shift = c->inputEvent()->shift;
    initiator = c->initiator();
  });
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_RETURN;
  // Left control alone has to be enough for the ctrl flag.
  e.key.keysym.mod = KMOD_LCTRL;
  root->HandleEvent(e);
  EXPECT_EQ(key, SDLK_RETURN);
  EXPECT_TRUE(ctrl);
  EXPECT_FALSE(shift);
  // Nothing has the focus, so the stage itself is where the key event starts.
  EXPECT_EQ(initiator, root);
}

TEST_F(StageTest, RollOverAndOutFollowThePointer) {
  Tree t = MakeTree();
  std::vector<std::string> seen;
  // The pointer is over the button's face, a child, yet the button has to report the roll-over.
  t.button->AddEventListener(gui::Events::RollOver, [&](gui::EventContext*) { seen.push_back("over"); });
  t.button->AddEventListener(gui::Events::RollOut, [&](gui::EventContext*) { seen.push_back("out"); });
  auto* root = gui::Stage::Inst();
  root->OnPointerMove(160, 160);
  root->OnPointerMove(170, 165);  // still inside: nothing new
  root->OnPointerMove(700, 500);
  EXPECT_EQ(seen, (std::vector<std::string>{"over", "out"}));
}

TEST_F(StageTest, ListenerWithTheSameKeyIsAddedOnce) {
  struct Screen {
    int clicks = 0;
    void OnBtnSure(gui::EventContext*) { ++clicks; }
  } screen;
  Tree t = MakeTree();
  // The key is made of the object and the method, so it can be built again to find the same
  // listener.
  auto key = gui::ListenerKey::Of(&screen, &Screen::OnBtnSure);
  // Each pass makes a new closure, which could not be recognised as a repeat; the key is what
  // marks the three as one.
  for (int i = 0; i < 3; ++i)
    t.button->onClick([&](gui::EventContext* c) { screen.OnBtnSure(c); }, key);
  EXPECT_EQ(t.button->listenerCount(gui::Events::Click), 2u);  // the button's own + one
  Click(160, 160);
  EXPECT_EQ(screen.clicks, 1);
  // Removal goes by the key and leaves the button's own click listener in place.
  t.button->offClick(key);
  Click(160, 160);
  EXPECT_EQ(screen.clicks, 1);
}

TEST_F(StageTest, EventContextsComeFromTheReplaceableFactoryAndArePooled) {
  struct MyContext : gui::EventContext {};
  int made = 0;
  // The factory holds the local counter by reference, so it is good only while this test runs.
  gui::EventContext::set_factory([&]() -> std::unique_ptr<gui::EventContext> {
    ++made;
    return std::make_unique<MyContext>();
  });
  Tree t = MakeTree();
  bool wasMine = false;
  t.button->onClick([&](gui::EventContext* c) { wasMine = dynamic_cast<MyContext*>(c) != nullptr; });
  Click(160, 160);
  Click(160, 160);
  EXPECT_TRUE(wasMine);
  // One is enough because these events follow one another: each dispatch gives its context back
  // before the next one asks.
  EXPECT_EQ(made, 1);  // TouchBegin, TouchEnd and Click reuse one pooled context
  EXPECT_EQ(gui::EventContext::pooledCount(), 1u);
}

TEST_F(StageTest, AddedAndRemovedFromStageFireForTheWholeSubtree) {
  auto panel = gui::New<gui::Component>();
  auto img = gui::New<gui::Image>();
  // Joining a parent that is not on the stage is no arrival on the stage, so the counter stays at
  // 0 until the panel is added.
  panel->AddChild(img);
  int added = 0, removed = 0;
  img->AddEventListener(gui::Events::AddedToStage, [&](gui::EventContext*) { ++added; });
  img->AddEventListener(gui::Events::RemovedFromStage, [&](gui::EventContext*) { ++removed; });
  EXPECT_FALSE(img->onStage());
  gui::Stage::Inst()->AddChild(panel);
  EXPECT_TRUE(img->onStage());
  EXPECT_EQ(added, 1);
  // The image remains the panel's child; it leaves the stage because its parent does.
  panel->RemoveFromParent();
  EXPECT_FALSE(img->onStage());
  EXPECT_EQ(removed, 1);
}

TEST_F(StageTest, ChildrenAreOrderedBySortingOrder) {
  auto* root = gui::Stage::Inst();
  auto a = gui::New<gui::Component>(), b = gui::New<gui::Component>(), c = gui::New<gui::Component>();
  // Added as b, a, c but sorted as a, c, b: a keeps the default order, which lies below 1000.
  b->set_drawOrder(1003);
  c->set_drawOrder(1000);
  root->AddChild(b);
  root->AddChild(a);
  root->AddChild(c);
  ASSERT_EQ(root->numChildren(), 3u);
  EXPECT_EQ(root->GetChildAt(0), a.get());
  EXPECT_EQ(root->GetChildAt(1), c.get());
  EXPECT_EQ(root->GetChildAt(2), b.get());
  // The display list follows the same order.
  auto& displays = root->container()->children();
  // Display objects are drawn in list order, so a mismatch here would draw children in another
  // order than the stage reports.
  EXPECT_EQ(displays[0], a->displayObject());
  EXPECT_EQ(displays[2], b->displayObject());
  // A later one with an equal order goes above the earlier.
  auto d = gui::New<gui::Component>();
  d->set_drawOrder(1000);
  root->AddChild(d);
  // The children are now a, c, d, b: d goes after c, which has the same 1000, and before b with
  // 1003.
  EXPECT_EQ(root->GetChildIndex(d.get()), 2);
}

TEST_F(StageTest, CallLaterRunsInAFollowingFrameOnce) {
  int runs = 0;
  int key = 0;
  // The address of the local serves as an identity only. The second call has the same key while
  // the first is still waiting, so one run is left.
  gui::Timers::CallLater([&] { ++runs; }, gui::ListenerKey::Of(&key, 1));
  gui::Timers::CallLater([&] { ++runs; }, gui::ListenerKey::Of(&key, 1));
  EXPECT_EQ(runs, 0);
  Step(1);
  EXPECT_EQ(runs, 1);
  // Three more frames show that the call is dropped after its run and does not repeat.
  Step(3);
  EXPECT_EQ(runs, 1);
}

TEST_F(StageTest, DisposedObjectsStaySafeToTouch) {
  Tree t = MakeTree();
  // Disposing the panel disposes the button inside it and takes the panel off the root. The shared
  // pointers in the tree still hold the memory.
  t.panel->Dispose();
  EXPECT_TRUE(t.button->isDisposed());
  EXPECT_EQ(gui::Stage::Inst()->numChildren(), 0u);
  // From here on no value is checked: setters, a second Dispose and a click at the old place pass
  // by returning.
  t.button->set_title("x");
  t.button->SetSize(10, 10);
  t.panel->Dispose();
  Click(160, 160);
}

}  // namespace

namespace {

class ResetTest : public zarvo::test::EngineTest {};

// Shutting the engine down puts the toolkit back as a fresh process has it.
TEST_F(ResetTest, EngineRestartLeavesAFreshToolkit) {
  struct MyLoader : gui::Loader {};
  struct MyContext : gui::EventContext {};
  // From here each process-wide piece is given something that can be told from its default: loader
  // type, context factory, a setting, a stage child and a waiting timer.
  gui::ObjectFactory::SetLoaderType([] { return gui::New<MyLoader>(); });
  gui::EventContext::set_factory([] { return std::make_unique<MyContext>(); });
  gui::Settings::popupMenu = "ui://x/y";
  // This pointer must not be used after the restart, since the stage it points to is gone by then.
  auto* root = gui::Stage::Inst();
  root->AddChild(gui::New<gui::Component>());
  // No frame is stepped, so the call is still waiting when the engine restarts.
  gui::Timers::CallLater([] {});
  RestartEngine();
  // Has to come before the next Inst call, which creates a stage when there is none.
  EXPECT_FALSE(gui::Stage::exists());
  EXPECT_EQ(gui::Timers::pendingCount(), 0u);
  EXPECT_TRUE(gui::Settings::popupMenu.empty());
  EXPECT_EQ(dynamic_cast<MyLoader*>(gui::ObjectFactory::NewObject(gui::ObjectKind::Loader).get()), nullptr);
  auto c = gui::EventContext::Get();
  EXPECT_EQ(dynamic_cast<MyContext*>(c.get()), nullptr);
  // And the toolkit works again in the new run.
  EXPECT_EQ(gui::Stage::Inst()->numChildren(), 0u);
  // The Inst call above made a new stage, so this second restart has something to clear again.
  RestartEngine();
  EXPECT_FALSE(gui::Stage::exists());
}

}  // namespace
