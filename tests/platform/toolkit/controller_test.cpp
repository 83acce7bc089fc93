// Controllers (pages, setting by index, name and id, events and their order, cancelling,
// actions, buttons bound to pages, auto-radio groups, a button's state controller) and gears
// of every kind (per-page values, defaults, tweened page changes, locking), on the manual clock.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;
using gui::Controller;
using gui::GearKind;
using gui::GearValue;

class ControllerTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    owner = gui::New<gui::Component>();
    owner->SetSize(400, 300);
    tabs = owner->AddController("tabs");
    tabs->AddPage("missions", "m");
    tabs->AddPage("shop", "s");
    tabs->AddPage("chat");  // id "0"
  }
  void TearDown() override {
    gui::Tween::Clear();
    owner.reset();
    EngineTest::TearDown();
  }
  static void Run(float seconds, float dt = 0.05f) {
    int frames = static_cast<int>(seconds / dt + 0.5f);
    for (int i = 0; i < frames; ++i) gui::Tween::UpdateAll(dt);
  }
  std::shared_ptr<gui::Component> owner;
  Controller* tabs = nullptr;
};

TEST_F(ControllerTest, PagesAndSelectionByIndexNameAndId) {
  EXPECT_EQ(tabs->pageCount(), 3u);
  EXPECT_EQ(tabs->GetPageId(2), "0");
  EXPECT_EQ(tabs->selectedIndex(), 0);
  EXPECT_EQ(tabs->selectedPage(), "missions");
  tabs->set_selectedPage("shop");
  EXPECT_EQ(tabs->selectedIndex(), 1);
  EXPECT_EQ(tabs->previousIndex(), 0);
  EXPECT_EQ(tabs->previousPage(), "missions");
  tabs->set_selectedPageId("0");
  EXPECT_EQ(tabs->selectedPage(), "chat");
  EXPECT_EQ(tabs->previousPageId(), "s");
  tabs->set_selectedIndex(0);
  EXPECT_EQ(tabs->selectedPageId(), "m");
  // Unknown pages and indexes change nothing.
  tabs->set_selectedIndex(7);
  tabs->set_selectedIndex(-1);
  tabs->set_selectedPage("nowhere");
  tabs->set_selectedPageId("zz");
  EXPECT_EQ(tabs->selectedIndex(), 0);
  EXPECT_EQ(tabs->previousIndex(), 2);
  // Removing the selected page's predecessor keeps the same page selected.
  tabs->set_selectedIndex(2);
  tabs->RemovePageAt(0);
  EXPECT_EQ(tabs->selectedPage(), "chat");
  EXPECT_EQ(owner->GetController("tabs"), tabs);
  EXPECT_EQ(owner->GetController("none"), nullptr);
}

TEST_F(ControllerTest, EventsRunBeforeAndAfterInOrderAndCanCancel) {
  std::vector<std::string> order;
  auto img = gui::New<gui::Image>();
  owner->AddChild(img);
  auto* g = img->GetGear(GearKind::XY);
  g->set_controller(tabs);
  g->SetPageValue("s", {50, 60});
  tabs->AddEventListener(Controller::Changing, [&](gui::EventContext*) {
    order.push_back("before " + tabs->selectedPage() + " x=" + std::to_string(static_cast<int>(img->x())));
  });
  tabs->AddEventListener(gui::Events::Changed, [&](gui::EventContext*) {
    order.push_back("after " + tabs->selectedPage() + " x=" + std::to_string(static_cast<int>(img->x())));
  });
  tabs->set_selectedIndex(1);
  EXPECT_EQ(order, (std::vector<std::string>{"before missions x=0", "after shop x=50"}));

  // Cancelled in "before": nothing changes.
  order.clear();
  int key = 0;
  tabs->AddEventListener(Controller::Changing, [](gui::EventContext* c) { c->PreventDefault(); },
                         gui::ListenerKey::Of(&key, uintptr_t{1}));
  tabs->set_selectedIndex(0);
  EXPECT_EQ(tabs->selectedIndex(), 1);
  EXPECT_FLOAT_EQ(img->x(), 50);
  EXPECT_EQ(order.size(), 1u);
  tabs->RemoveEventListener(Controller::Changing, gui::ListenerKey::Of(&key, uintptr_t{1}));

  // A change asked for by a listener runs after the one under way, with its own events.
  order.clear();
  bool once = true;
  tabs->AddEventListener(gui::Events::Changed, [&](gui::EventContext*) {
    if (once) {
      once = false;
      tabs->set_selectedPage("chat");
    }
  });
  tabs->set_selectedIndex(0);
  EXPECT_EQ(tabs->selectedPage(), "chat");
  EXPECT_EQ(order, (std::vector<std::string>{"before shop x=50", "after missions x=0", "before missions x=0",
                                             "after chat x=0"}));
  // Silently: gears follow, no events.
  order.clear();
  tabs->SetSelectedIndexSilently(1);
  EXPECT_TRUE(order.empty());
  EXPECT_FLOAT_EQ(img->x(), 50);
}

TEST_F(ControllerTest, AListenerMayDropTheComponentAndItsController) {
  auto img = gui::New<gui::Image>();
  owner->AddChild(img);
  img->GetGear(GearKind::XY)->set_controller(tabs);
  bool after = false;
  tabs->AddEventListener(Controller::Changing, [&](gui::EventContext*) { owner.reset(); });
  tabs->AddEventListener(gui::Events::Changed, [&](gui::EventContext*) { after = true; });
  tabs->set_selectedIndex(1);  // the component and the controller go while the change runs
  EXPECT_EQ(owner, nullptr);
  EXPECT_TRUE(after);
}

TEST_F(ControllerTest, ButtonsBoundToPagesAndAutoRadioGroups) {
  std::vector<std::shared_ptr<gui::Button>> buttons;
  for (int i = 0; i < 3; ++i) {
    auto b = gui::New<gui::Button>();
    b->set_mode(gui::Button::Mode::Radio);
    owner->AddChild(b);
    buttons.push_back(b);
  }
  // A second controller groups the radio buttons by itself, in child order.
  auto* group = owner->AddController("group");
  group->AddPage("a");
  group->AddPage("b");
  group->AddPage("c");
  group->autoRadioGroup = true;
  owner->ApplyController(group);
  EXPECT_TRUE(buttons[0]->selected());
  buttons[2]->DispatchEvent(gui::Events::Click);
  EXPECT_EQ(group->selectedPage(), "c");
  EXPECT_FALSE(buttons[0]->selected());
  EXPECT_TRUE(buttons[2]->selected());

  // A common button bound to a page selects it.
  auto shopTab = gui::New<gui::Button>();
  owner->AddChild(shopTab);
  shopTab->set_relatedController(tabs, "s");
  EXPECT_FALSE(shopTab->selected());
  shopTab->DispatchEvent(gui::Events::Click);
  EXPECT_EQ(tabs->selectedPageId(), "s");
  EXPECT_TRUE(shopTab->selected());
  tabs->set_selectedIndex(0);
  EXPECT_FALSE(shopTab->selected());
  // A removed controller lets its buttons go.
  owner->RemoveController(tabs);
  EXPECT_EQ(shopTab->relatedController(), nullptr);
}

TEST_F(ControllerTest, ActionsPlayTransitionsAndChangeOtherControllers) {
  auto inner = gui::New<gui::Component>();
  inner->set_name("panel");
  owner->AddChild(inner);
  auto* mode = inner->AddController("mode");
  mode->AddPage("closed", "c");
  mode->AddPage("open", "o");
  gui::ControllerAction change;
  change.kind = gui::ControllerAction::Kind::ChangePage;
  change.toPages = {"s"};
  change.objectName = "panel";
  change.controllerName = "mode";
  change.targetPage = "o";
  tabs->actions.push_back(change);

  auto img = gui::New<gui::Image>();
  owner->AddChild(img);
  auto t = std::make_shared<gui::Transition>(owner.get(), "pulse");
  t->AddItem(gui::TransitionStep::Tween(0, 1, img.get(), gui::TransitionAction::Alpha, {1}, {0}));
  owner->transitions().push_back(t);
  gui::ControllerAction play;
  play.kind = gui::ControllerAction::Kind::PlayTransition;
  play.fromPages = {"m"};
  play.toPages = {"s"};
  play.transitionName = "pulse";
  play.stopOnExit = true;
  tabs->actions.push_back(play);

  tabs->set_selectedPageId("s");
  EXPECT_EQ(mode->selectedPageId(), "o");
  EXPECT_TRUE(t->playing());
  tabs->set_selectedPageId("0");  // leaving "s" stops it at its end
  EXPECT_FALSE(t->playing());
  EXPECT_FLOAT_EQ(img->alpha(), 0);
  mode->set_selectedIndex(0);
  tabs->set_selectedPageId("s");  // from "0": the transition's from-pages do not match
  EXPECT_FALSE(t->playing());
  EXPECT_EQ(mode->selectedPageId(), "o");
}

TEST_F(ControllerTest, AButtonShowsItsStateThroughItsOwnController) {
  auto btn = gui::New<gui::Button>();
  auto face = gui::New<gui::Graph>();
  face->DrawRect(10, 10, 0, gui::Color::Black(), gui::Color::FromRgb(0x112233));
  btn->AddChild(face);
  auto* state = btn->AddController(gui::Button::StateController);
  for (const char* p : {"up", "down", "over", "selectedOver"}) state->AddPage(p, p);
  auto* color = face->GetGear(GearKind::Color);
  color->set_controller(state);
  color->SetPageValue("down", {1, 0, 0, 1});
  color->SetPageValue("over", {0, 1, 0, 1});
  btn->set_mode(gui::Button::Mode::Check);
  btn->DispatchEvent(gui::Events::RollOver);
  EXPECT_EQ(state->selectedPage(), "over");
  EXPECT_EQ(face->shape()->fillColor(), (gui::Color{0, 1, 0, 1}));
  btn->DispatchEvent(gui::Events::TouchBegin);
  EXPECT_EQ(state->selectedPage(), "down");
  EXPECT_EQ(face->shape()->fillColor(), (gui::Color{1, 0, 0, 1}));
  btn->DispatchEvent(gui::Events::TouchEnd);
  btn->DispatchEvent(gui::Events::Click);  // checked
  EXPECT_EQ(state->selectedPage(), "selectedOver");
  btn->DispatchEvent(gui::Events::RollOut);
  EXPECT_EQ(state->selectedPage(), "down");
  btn->set_selected(false);
  EXPECT_EQ(state->selectedPage(), "up");
  EXPECT_EQ(face->shape()->fillColor(), gui::Color::FromRgb(0x112233));  // the default
}

// One row per gear kind: an object, the value on page "s", and what it reads.
struct GearCase {
  const char* name;
  GearKind type;
  std::function<std::shared_ptr<gui::Object>()> make;
  GearValue onShop;
  std::function<std::vector<float>(gui::Object&)> read;
  std::vector<float> atDefault, atShop;
};

TEST_F(ControllerTest, EveryGearKindFollowsThePageWithItsDefault) {
  auto text = [] {
    auto t = gui::New<gui::Text>();
    t->set_text("hello");
    gui::TextFormat f;
    f.size = 12;
    t->set_textFormat(f);
    return std::shared_ptr<gui::Object>(t);
  };
  auto image = [] {
    auto i = gui::New<gui::Image>();
    i->SetSize(20, 10);
    return std::shared_ptr<gui::Object>(i);
  };
  GearValue look{0.5f, 45, 0, 0, true, false};
  GearValue text2;
  text2.text = "shop!";
  GearValue icon;
  icon.text = "ui://pkg0item1";
  GearValue anim{7, 0, 0, 0, false};
  const GearCase cases[] = {
      {"xy", GearKind::XY, image, {30, 40}, [](gui::Object& o) { return std::vector<float>{o.x(), o.y()}; },
       {0, 0}, {30, 40}},
      {"size", GearKind::Size, image, {80, 60, 2, 0.5f},
       [](gui::Object& o) { return std::vector<float>{o.rawWidth(), o.rawHeight(), o.scaleX(), o.scaleY()}; },
       {20, 10, 1, 1}, {80, 60, 2, 0.5f}},
      {"look", GearKind::Look, image, look,
       [](gui::Object& o) {
         return std::vector<float>{o.alpha(), o.rotation(), o.grayed() ? 1.f : 0.f, o.touchable() ? 1.f : 0.f};
       },
       {1, 0, 0, 0}, {0.5f, 45, 1, 0}},
      {"color", GearKind::Color, image, {1, 0, 0, 1},
       [](gui::Object& o) { auto c = gui::ObjectColor(o); return std::vector<float>{c.r, c.g, c.b, c.a}; },
       {1, 1, 1, 1}, {1, 0, 0, 1}},
      {"text", GearKind::Text, text, text2,
       [](gui::Object& o) { return std::vector<float>{gui::ObjectText(o) == "shop!" ? 1.f : 0.f}; }, {0}, {1}},
      {"icon", GearKind::Icon, [] { return std::shared_ptr<gui::Object>(gui::New<gui::Loader>()); }, icon,
       [](gui::Object& o) { return std::vector<float>{gui::ObjectIcon(o) == "ui://pkg0item1" ? 1.f : 0.f}; },
       {0}, {1}},
      {"animation", GearKind::Animation, [] { return std::shared_ptr<gui::Object>(gui::New<gui::MovieClip>()); },
       anim, [](gui::Object& o) { return std::vector<float>{gui::ObjectPlaying(o) ? 1.f : 0.f,
                                                           static_cast<float>(gui::ObjectFrame(o))}; },
       {1, 0}, {0, 7}},
      {"fontSize", GearKind::FontSize, text, {30},
       [](gui::Object& o) { return std::vector<float>{static_cast<float>(gui::ObjectFontSize(o))}; }, {12}, {30}},
  };
  for (const auto& c : cases) {
    auto obj = c.make();
    owner->AddChild(obj);
    auto* g = obj->GetGear(c.type);
    g->set_controller(tabs);
    g->SetPageValue("s", c.onShop);
    tabs->set_selectedPageId("m");
    EXPECT_EQ(c.read(*obj), c.atDefault) << c.name << " on the default page";
    tabs->set_selectedPageId("s");
    EXPECT_EQ(c.read(*obj), c.atShop) << c.name << " on its page";
    tabs->set_selectedPageId("0");
    EXPECT_EQ(c.read(*obj), c.atDefault) << c.name << " back on a page without a value";
    obj->RemoveFromParent();
  }
}

TEST_F(ControllerTest, DisplayGearsWithTwoControllersAndOrAnd) {
  auto* second = owner->AddController("mode");
  second->AddPage("day", "d");
  second->AddPage("night", "n");
  struct Case {
    gui::GearCondition condition;
    const char* tab;
    const char* mode;
    bool shown;
  };
  const Case cases[] = {
      {gui::GearCondition::And, "s", "n", true},  {gui::GearCondition::And, "s", "d", false},
      {gui::GearCondition::And, "m", "n", false}, {gui::GearCondition::Or, "m", "n", true},
      {gui::GearCondition::Or, "s", "d", true},   {gui::GearCondition::Or, "m", "d", false},
  };
  auto img = gui::New<gui::Image>();
  owner->AddChild(img);
  auto* d1 = img->GetGear(GearKind::Display);
  d1->pages = {"s"};
  d1->set_controller(tabs);
  auto* d2 = img->GetGear(GearKind::Display2);
  d2->pages = {"n"};
  d2->set_controller(second);
  for (const auto& c : cases) {
    d2->condition = c.condition;
    tabs->set_selectedPageId(c.tab);
    second->set_selectedPageId(c.mode);
    img->UpdateGearDisplay();
    EXPECT_EQ(img->gearDisplayed(), c.shown) << static_cast<int>(c.condition) << " " << c.tab << " " << c.mode;
    EXPECT_EQ(img->displayObject()->visible(), c.shown);
    EXPECT_TRUE(img->visible());  // its own switch is untouched
  }
}

TEST_F(ControllerTest, TweenedPageChangesAndLocking) {
  auto img = gui::New<gui::Image>();
  owner->AddChild(img);
  auto* g = img->GetGear(GearKind::XY);
  g->set_controller(tabs);
  g->SetPageValue("s", {100, 200});
  g->tween = true;
  g->duration = 1.0f;
  g->ease = gui::Easing::Linear;
  tabs->set_selectedPageId("s");
  EXPECT_FLOAT_EQ(img->x(), 0);
  Run(0.5f);
  EXPECT_NEAR(img->x(), 50, 1e-3);
  EXPECT_NEAR(img->y(), 100, 1e-3);
  EXPECT_TRUE(g->tweening());
  // A change mid-way turns back from where it is.
  tabs->set_selectedPageId("m");
  Run(0.5f);
  EXPECT_NEAR(img->x(), 25, 1e-3);
  Run(0.5f);
  EXPECT_FLOAT_EQ(img->x(), 0);
  EXPECT_FALSE(g->tweening());

  // Dragged: the gear leaves the position alone.
  img->set_dragging(true);
  EXPECT_TRUE(g->locked());
  tabs->set_selectedPageId("s");
  Run(1.0f);
  EXPECT_FLOAT_EQ(img->x(), 0);
  img->set_dragging(false);
  // Tweened by another source (a script's tween of the object): locked too.
  auto other = gui::Tween::ToProperty(img.get(), gui::TweenProperty::X, {300}, 1.0f);
  other->SetEase(gui::Easing::Linear);
  tabs->set_selectedPageId("m");
  Run(1.0f);
  EXPECT_FLOAT_EQ(img->x(), 300);
  // Unlocked again: the next change applies.
  tabs->set_selectedPageId("s");
  Run(1.0f);
  EXPECT_FLOAT_EQ(img->x(), 100);
  EXPECT_FLOAT_EQ(img->y(), 200);

  // Other tweened kinds mid-way: size and look and colour.
  struct Case {
    GearKind type;
    GearValue shop;
    std::function<float(gui::Object&)> read;
    float mid;
  };
  const Case cases[] = {
      {GearKind::Size, {120, 10, 1, 1}, [](gui::Object& o) { return o.rawWidth(); }, 70},
      {GearKind::Look, {0, 90, 0, 0, false, true}, [](gui::Object& o) { return o.rotation(); }, 45},
      {GearKind::Color, {0, 0, 0, 1}, [](gui::Object& o) { return gui::ObjectColor(o).g; }, 0.5f},
  };
  for (const auto& c : cases) {
    tabs->set_selectedPageId("m");
    auto obj = gui::New<gui::Image>();
    obj->SetSize(20, 10);
    owner->AddChild(obj);
    auto* gg = obj->GetGear(c.type);
    gg->set_controller(tabs);
    gg->SetPageValue("s", c.shop);
    gg->tween = true;
    gg->duration = 1.0f;
    gg->ease = gui::Easing::Linear;
    tabs->set_selectedPageId("s");
    Run(0.5f);
    EXPECT_NEAR(c.read(*obj), c.mid, 1e-3) << static_cast<int>(c.type);
  }
}

}  // namespace

// What follows a controller's page is kept as a list between changes; every change of the
// children or of the bindings must be seen by the next page change.
struct FollowerCase {
  const char* name;
  // Changes the set-up (children a, b, c with position gears on the tabs); returns what the
  // check reads.
  std::function<void(gui::Component& owner, std::vector<std::shared_ptr<gui::Object>>& kids)> change;
  std::vector<float> xOnShop;  // of kids, in order, after selecting the shop page
};

TEST_F(ControllerTest, WhatFollowsThePageIsFoundAgainWhenChildrenOrBindingsChange) {
  auto bound = [this](float onMissions, float onShop) {
    auto g = gui::New<gui::Graph>();
    auto* gear = g->GetGear(GearKind::XY);
    gear->SetPageValue("m", {onMissions, 0});
    gear->SetPageValue("s", {onShop, 0});
    gear->set_controller(tabs);
    return std::shared_ptr<gui::Object>(g);
  };
  const FollowerCase cases[] = {
      {"nothing changes", [](gui::Component&, auto&) {}, {100, 200, 300}},
      {"a child added later follows",
       [&](gui::Component& o, auto& kids) {
         kids.push_back(bound(40, 400));
         o.AddChild(kids.back());
       },
       {100, 200, 300, 400}},
      {"a removed child stays", [](gui::Component&, auto& kids) { kids[1]->RemoveFromParent(); }, {100, 20, 300}},
      {"a gear let go stays",
       [](gui::Component&, auto& kids) { kids[1]->gear(GearKind::XY)->set_controller(nullptr); }, {100, 20, 300}},
      {"a gear bound to another controller follows only that one",
       [](gui::Component& o, auto& kids) {
         auto* mode = o.AddController("mode");
         mode->AddPage("day", "d");
         kids[1]->gear(GearKind::XY)->set_controller(mode);  // no value on "d": the default, 0
       },
       {100, 0, 300}},
      {"a destroyed child is let go",
       [](gui::Component&, auto& kids) {
         kids[1]->RemoveFromParent();
         kids.erase(kids.begin() + 1);
       },
       {100, 300}},
      {"a child moved to another component stays",
       [](gui::Component&, auto& kids) {
         static std::shared_ptr<gui::Component> other;
         other = gui::New<gui::Component>();
         other->AddChild(kids[0]);
       },
       {10, 200, 300}},
  };
  for (const auto& c : cases) {
    auto o = gui::New<gui::Component>();
    auto* t = o->AddController("tabs");
    t->AddPage("missions", "m");
    t->AddPage("shop", "s");
    tabs = t;
    std::vector<std::shared_ptr<gui::Object>> kids{bound(10, 100), bound(20, 200), bound(30, 300)};
    for (auto& k : kids) o->AddChild(k);
    // One change there and back: the list is found and kept.
    t->set_selectedPageId("s");
    t->set_selectedPageId("m");
    c.change(*o, kids);
    t->set_selectedPageId("s");
    std::vector<float> xs;
    for (auto& k : kids) xs.push_back(k->x());
    EXPECT_EQ(xs, c.xOnShop) << c.name;
  }
}

TEST_F(ControllerTest, PagesApplyInChildOrderAfterTheChildrenAreReordered) {
  // a follows b by a relation, so the order the gears apply in shows in a's place.
  auto a = gui::New<gui::Graph>(), b = gui::New<gui::Graph>();
  owner->AddChild(a);
  owner->AddChild(b);
  for (auto [o, m, s] : {std::tuple{a.get(), 10.f, 20.f}, std::tuple{b.get(), 100.f, 200.f}}) {
    auto* g = o->GetGear(GearKind::XY);
    g->SetPageValue("m", {m, 0});
    g->SetPageValue("s", {s, 0});
    g->set_controller(tabs);
  }
  a->AddRelation(b.get(), gui::RelationKind::LeftToLeft);  // keeps a 90 left of b
  // a first: a takes 20 (and keeps 80 left of b), then b moves to 200 and a follows.
  tabs->set_selectedPageId("s");
  EXPECT_EQ(a->x(), 120);
  EXPECT_EQ(b->x(), 200);
  // b first now: b moves to 100 and a follows to 20, then a takes its 10.
  owner->SetChildIndex(b.get(), 0);
  tabs->set_selectedPageId("m");
  EXPECT_EQ(b->x(), 100);
  EXPECT_EQ(a->x(), 10);
}

TEST_F(ControllerTest, AListenerChangingTheChildrenDuringAPageChange) {
  std::vector<std::shared_ptr<gui::Graph>> kids;
  for (int i = 0; i < 4; ++i) {
    auto g = gui::New<gui::Graph>();
    owner->AddChild(g);
    auto* xy = g->GetGear(GearKind::XY);
    xy->SetPageValue("s", {100.f * static_cast<float>(i + 1), 0});
    xy->set_controller(tabs);
    auto* look = g->GetGear(GearKind::Look);
    look->SetPageValue("s", {0.5f, 0, 0, 0, false, true});
    look->set_controller(tabs);
    kids.push_back(g);
  }
  auto added = gui::New<gui::Graph>();
  // The first child, when it moves, takes the second away and adds a new bound child (its look
  // gear still applies); the last takes itself away when it moves (its look gear still
  // applies too).
  kids[0]->AddEventListener(gui::Events::PositionChanged, [&](gui::EventContext*) {
    kids[1]->RemoveFromParent();
    owner->AddChild(added);
    auto* xy = added->GetGear(GearKind::XY);
    xy->SetPageValue("s", {500, 0});
    xy->set_controller(tabs);
  });
  kids[3]->AddEventListener(gui::Events::PositionChanged, [&](gui::EventContext*) { kids[3]->RemoveFromParent(); });
  tabs->set_selectedPageId("s");
  EXPECT_EQ(kids[0]->x(), 100);
  EXPECT_EQ(kids[0]->alpha(), 0.5f) << "the rest of its gears after the children changed";
  EXPECT_EQ(kids[1]->x(), 0) << "taken away before its turn";
  EXPECT_EQ(kids[1]->alpha(), 1);
  EXPECT_EQ(kids[2]->x(), 300);
  EXPECT_EQ(kids[2]->alpha(), 0.5f);
  EXPECT_EQ(kids[3]->x(), 400);
  EXPECT_EQ(kids[3]->alpha(), 0.5f) << "the rest of its gears after it left";
  EXPECT_EQ(added->x(), 500);
  EXPECT_EQ(owner->numChildren(), 3u);
  // Later changes use the children as they are now.
  tabs->set_selectedPageId("m");
  EXPECT_EQ(kids[0]->x(), 0);
  EXPECT_EQ(kids[2]->x(), 0);
  EXPECT_EQ(kids[3]->x(), 400);
  EXPECT_EQ(added->x(), 0);
}

TEST_F(ControllerTest, AButtonBoundAfterAChangeShowsTheNextOne) {
  tabs->set_selectedPageId("s");  // the list is found
  auto b = gui::New<gui::Button>();
  owner->AddChild(b);
  b->set_relatedController(tabs, "m");
  EXPECT_FALSE(b->selected());
  tabs->set_selectedPageId("m");
  EXPECT_TRUE(b->selected());
  b->set_relatedController(nullptr);
  tabs->set_selectedPageId("s");
  EXPECT_TRUE(b->selected()) << "let go: it keeps what it showed";
}

TEST_F(ControllerTest, AGearTakesItsPagesValuesAgainWhenTheyChange) {
  // The first pages' values are kept inside the gear: every way to change them shows.
  auto g = gui::New<gui::Graph>();
  owner->AddChild(g);
  auto* xy = g->GetGear(GearKind::XY);
  xy->set_controller(tabs);
  xy->SetPageValue("s", {5, 6});
  tabs->set_selectedPageId("s");
  EXPECT_EQ(g->x(), 5);
  xy->SetPageValue("s", {7, 8});
  tabs->set_selectedPageId("m");
  tabs->set_selectedPageId("s");
  EXPECT_EQ(g->x(), 7);
  xy->RemovePageValue("s");
  xy->set_defaultValue({9, 9});
  tabs->set_selectedPageId("m");
  tabs->set_selectedPageId("s");
  EXPECT_EQ(g->x(), 9) << "the default, on a page without a value";
  // A page put in front moves the others' indexes.
  xy->SetPageValue("s", {11, 0});
  tabs->AddPageAt("news", 0, "n");
  tabs->set_selectedPageId("m");
  EXPECT_EQ(g->x(), 9);
  tabs->set_selectedPageId("s");
  EXPECT_EQ(g->x(), 11);
  tabs->set_selectedPageId("n");
  EXPECT_EQ(g->x(), 9);
}
