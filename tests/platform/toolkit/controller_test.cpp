// Controllers (pages, setting by index, name and id, events and their order, cancelling,
// actions, buttons bound to pages, auto-radio groups, a button's state controller) and gears
// of every kind (per-page values, defaults, tweened page changes, locking), on the manual clock.
#include <gtest/gtest.h>

#include <functional>
#include <string>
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
