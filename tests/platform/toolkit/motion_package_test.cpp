// Controllers, gears, buttons bound to pages and transitions from a package source: compiled,
// loaded and built into a component (the round trip), drawn on two pages (pixel checks), and
// bad sources refused with the path inside the source and what is wrong.
#include <gtest/gtest.h>

#include <string>

#include "pack_ui_compiler.h"
#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"
#include "support/ui_package.h"

namespace {

using zarvo::test::EngineTest;

// Tab is a radio button whose look hangs on its own "button" controller. Screen binds two of them
// to the pages of "tabs". Pages are written both as plain names and as an id with a name, and
// gears refer to them either way: the shop's display gear says "s", the marker's gears say "shop".
// The tests below rely on the numbers here, so a change of a size, colour or time has to be
// carried over to them.
const char* kSource = R"({
  "id": "mot0pkg1", "name": "motion",
  "components": [
    {"id": "tab01", "name": "Tab", "extension": "button", "mode": "radio", "width": 100, "height": 40,
     "controllers": [{"name": "button", "pages": ["up", "down", "over", "selectedOver"]}],
     "children": [
       {"type": "graph", "name": "face", "width": 100, "height": 40, "fill": "#202020",
        "gears": [{"type": "color", "controller": "button",
                   "pages": {"down": "#FFCC00", "selectedOver": "#FFCC00"}}]},
       {"type": "text", "name": "title", "width": 100, "height": 40, "autoSize": "none", "fontSize": 14,
        "gears": [{"type": "fontSize", "controller": "button", "pages": {"down": 18}}]}
     ]},
    {"id": "scr01", "name": "Screen", "width": 200, "height": 100,
     "controllers": [
       {"name": "tabs", "pages": [{"id": "m", "name": "missions"}, {"id": "s", "name": "shop"}],
        "actions": [{"type": "playTransition", "to": ["shop"], "transition": "open"},
                    {"type": "changePage", "from": ["missions"], "to": ["shop"], "controller": "mode",
                     "page": "night"}]},
       {"name": "mode", "pages": ["day", "night"]}
     ],
     "children": [
       {"type": "graph", "name": "missions", "width": 200, "height": 100, "fill": "#FF0000",
        "gears": [{"type": "display", "controller": "tabs", "pages": ["missions"]}]},
       {"type": "graph", "name": "shop", "width": 200, "height": 100, "fill": "#00FF00",
        "gears": [{"type": "display", "controller": "tabs", "pages": ["s"]},
                  {"type": "display2", "controller": "mode", "pages": ["night"], "condition": "and"}]},
       {"type": "graph", "name": "marker", "x": 10, "y": 10, "width": 20, "height": 20, "fill": "#0000FF",
        "gears": [{"type": "xy", "controller": "tabs", "pages": {"shop": [150, 60]},
                   "tween": {"duration": 0.5, "ease": "linear"}},
                  {"type": "look", "controller": "tabs", "pages": {"shop": {"alpha": 0.5, "grayed": true}}}]},
       {"name": "tab1", "src": "Tab", "x": 0, "y": 60, "controller": "tabs", "page": "missions", "title": "A"},
       {"name": "tab2", "src": "Tab", "x": 100, "y": 60, "controller": "tabs", "page": "shop", "title": "B"}
     ],
     "transitions": [
       {"name": "open", "items": [
         {"time": 0, "target": "shop", "type": "scale", "from": [0.5, 0.5], "to": [1, 1], "duration": 0.2,
          "ease": [0.25, 0.1, 0.25, 1], "label": "grow"},
         {"time": 0.2, "target": "tab2", "type": "text", "value": "Shop!"}
       ]},
       {"name": "legacy", "keyframes": [{"target": "marker", "time": 0, "alpha": 0},
                                        {"target": "marker", "time": 1, "alpha": 1}]}
     ]}
  ]
})";

class MotionPackageTest : public EngineTest {
 protected:
  // Tweens and packages are reached through static calls and would outlive the test, so both are
  // cleared here, before the engine of the base fixture goes down.
  void TearDown() override {
    gui::Tween::Clear();
    gui::Package::RemoveAllPackages();
    EngineTest::TearDown();
  }
  // The file is installed with its .bytes ending, but AddPackage takes the path without it. A
  // failed install is only an EXPECT, so the call goes on and the caller has to check the result.
  gui::Package* Add(const std::string& source = kSource) {
    EXPECT_TRUE(zarvo::test::InstallUiPackage(source, assets(), "ui/motion.bytes"));
    return gui::Package::AddPackage("ui/motion");
  }
  // Null when the item could not be made or is not a component. Tests must assert on the result
  // before using it.
  std::shared_ptr<gui::Component> Screen() {
    EXPECT_NE(Add(), nullptr);
    return std::dynamic_pointer_cast<gui::Component>(gui::Package::CreateObject("motion", "Screen"));
  }
};

TEST_F(MotionPackageTest, SourceToPackageToComponentKeepsControllersGearsAndTransitions) {
  auto screen = Screen();
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->controllers().size(), 2u);
  gui::Controller* tabs = screen->GetController("tabs");
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->pageCount(), 2u);
  // A page written as an object keeps its own id.
  EXPECT_EQ(tabs->GetPageId(1), "s");
  EXPECT_EQ(tabs->selectedPage(), "missions");
  EXPECT_EQ(tabs->actions.size(), 2u);
  gui::Controller* mode = screen->GetController("mode");
  // Pages written as plain strings get their index as id: "night" is the second page of "mode", so
  // "1".
  EXPECT_EQ(mode->GetPageIdByName("night"), "1");

  auto* missions = screen->GetChild("missions");
  auto* shop = screen->GetChild("shop");
  auto* marker = screen->GetChild("marker");
  auto* tab1 = screen->GetChildAs<gui::Button>("tab1");
  auto* tab2 = screen->GetChildAs<gui::Button>("tab2");
  ASSERT_TRUE(missions && shop && marker && tab1 && tab2);
  EXPECT_TRUE(missions->gearDisplayed());
  // The shop has two display gears joined by "and": it needs "tabs" on shop and "mode" on night.
  // At the start neither holds.
  EXPECT_FALSE(shop->gearDisplayed());
  EXPECT_EQ(tab1->relatedController(), tabs);
  // Nobody clicked yet: tab1 is selected because its bound page, missions, is the one "tabs"
  // starts on.
  EXPECT_TRUE(tab1->selected());
  EXPECT_FALSE(tab2->selected());
  EXPECT_FLOAT_EQ(marker->x(), 10);
  EXPECT_EQ(marker->gear(gui::GearKind::XY)->ease, gui::Easing::Linear);
  // The tab's look comes from its own state controller: selected shows "down".
  auto* face = tab1->GetChildAs<gui::Graph>("face");
  EXPECT_EQ(tab1->GetController("button")->selectedPage(), "down");
  EXPECT_EQ(face->shape()->fillColor(), gui::Color::FromRgb(0xFFCC00));
  // The title is 14 in the source. The fontSize gear gives 18 for the page "down", and the button
  // reports the size of its title.
  EXPECT_EQ(gui::ObjectFontSize(*tab1), 18);
  // The unselected tab is on a page the gear has no value for, so it keeps the fill of the source.
  EXPECT_EQ(tab2->GetChildAs<gui::Graph>("face")->shape()->fillColor(), gui::Color::FromRgb(0x202020));

  // Clicking the second tab: the shop page, the marker tweening there, the actions.
  tab2->DispatchEvent(gui::Events::Click);
  EXPECT_EQ(tabs->selectedPage(), "shop");
  EXPECT_TRUE(tab2->selected());
  EXPECT_FALSE(tab1->selected());
  // The click changes only "tabs". Its changePage action, from missions to shop, then moves "mode"
  // to night, and without that the shop's second display gear would keep it hidden.
  EXPECT_EQ(mode->selectedPage(), "night");
  EXPECT_TRUE(shop->gearDisplayed());
  EXPECT_FALSE(missions->gearDisplayed());
  // The look gear has no tween, so alpha and grayed are already in place while the position is
  // still on its way.
  EXPECT_FLOAT_EQ(marker->alpha(), 0.5f);
  EXPECT_TRUE(marker->grayed());
  gui::Transition* open = screen->GetTransition("open");
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(open->playing());
  // The scale item runs from 0 to 0.2 s and the text item sits at 0.2 s with no duration, so the
  // later end of the two is 0.2.
  EXPECT_FLOAT_EQ(open->totalDuration(), 0.2f);
  // The "from" value is applied as soon as the transition plays, before any update.
  EXPECT_FLOAT_EQ(shop->scaleX(), 0.5f);
  // Tweens and transitions have separate clocks, so both are advanced by hand. Five steps of 0.05
  // s make 0.25 s, half of the marker's 0.5 s. With the linear ease it stands halfway, at x 80 and
  // y 35.
  for (int i = 0; i < 5; ++i) {
    gui::Tween::UpdateAll(0.05f);
    gui::Transition::UpdateAll(0.05f);
  }
  EXPECT_NEAR(marker->x(), 10 + (150 - 10) * 0.5f, 1e-3);
  EXPECT_NEAR(marker->y(), 10 + (60 - 10) * 0.5f, 1e-3);
  // Another 0.25 s brings the marker to the end of its tween. The transition, 0.2 s long, is over
  // as well.
  for (int i = 0; i < 5; ++i) {
    gui::Tween::UpdateAll(0.05f);
    gui::Transition::UpdateAll(0.05f);
  }
  EXPECT_FLOAT_EQ(marker->x(), 150);
  EXPECT_FALSE(open->playing());
  EXPECT_FLOAT_EQ(shop->scaleX(), 1);
  // The text item of the transition has replaced the title "B" given in the source.
  EXPECT_EQ(tab2->title(), "Shop!");

  // Keyframes of older sources are tweens of their properties.
  gui::Transition* legacy = screen->GetTransition("legacy");
  ASSERT_NE(legacy, nullptr);
  legacy->Play();
  // The first keyframe, alpha 0 at time 0, takes hold at once and replaces the 0.5 left by the
  // look gear.
  EXPECT_FLOAT_EQ(marker->alpha(), 0);
  // The last keyframe is at 1 s, which sets the length.
  EXPECT_FLOAT_EQ(legacy->totalDuration(), 1);
}

TEST_F(MotionPackageTest, TwoPagesDrawTheirOwnChildren) {
  auto screen = Screen();
  ASSERT_NE(screen, nullptr);
  auto* root = gui::Stage::Inst();
  // The frame and the content scale both have the size of the screen component, so the pixel
  // positions below can be read as positions in the source.
  root->SetOffscreenSize(200, 100);
  root->SetContentScale(200, 100);
  root->AddChild(screen);
  // Fetches the last frame on each call, so it can be used again after further steps. The result
  // is packed as 0xRRGGBB, without alpha, to compare with the colours of the source.
  auto pixel = [](int x, int y) {
    auto f = gui::Renderer::LastFrame();
    const uint8_t* p = f->at(x, y);
    return (p[0] << 16) | (p[1] << 8) | p[2];
  };
  Step(1);
  // The point (100, 30) lies right of the marker, which ends at x 30, and above the tabs, which
  // begin at y 60, so only the page's own graph can colour it.
  EXPECT_EQ(pixel(100, 30), 0xFF0000);  // missions page: red
  EXPECT_EQ(pixel(15, 15), 0x0000FF);   // the marker at its place
  // No click this time: the page is set on the controller itself. The actions must run here too,
  // since the shop shows only when "mode" has gone to night.
  screen->GetController("tabs")->set_selectedPage("shop");
  // One second is more than the marker's 0.5 s and the transition's 0.2 s, so the marker has
  // arrived and the shop is back at full scale when the pixels are read.
  Step(60, 1.0f / 60);
  EXPECT_EQ(pixel(100, 30), 0x00FF00);  // shop page: green
  EXPECT_NE(pixel(15, 15), 0x0000FF);   // the marker went
}

// Every byte of the description spoilt in turn: the package is refused, or its screen is built
// (from whatever its controllers, gears and transitions still say) and plays, never crashing.
TEST_F(MotionPackageTest, SpoiltDescriptionsNeverCrashTheBuild) {
  pack::CompiledPackage pkg;
  std::string error;
  ASSERT_TRUE(pack::CompileUiPackage(kSource, assets(), pkg, error)) << error;
  // The first compiled file is the description, the part that is spoilt below.
  const std::vector<uint8_t> good = pkg.files[0].bytes;
  // A source that finds no file, so the packages below have to be built without their atlas data.
  gui::PackageSource none = [](const std::string&) -> std::optional<std::vector<uint8_t>> { return {}; };
  // A loader whose URL names a folder (a spoilt URL may) shows its error state.
  auto folder = gui::New<gui::Loader>();
  EXPECT_NO_THROW(folder->set_url(assets().string()));
  EXPECT_EQ(folder->texture(), nullptr);
  int built = 0;
  for (size_t i = 0; i < good.size(); ++i) {
    // Two values for each position, each written into a fresh copy, so that only one byte is ever
    // spoilt at a time.
    for (uint8_t value : {uint8_t{0xFF}, uint8_t{0x00}}) {
      std::vector<uint8_t> bytes = good;
      bytes[i] = value;
      gui::Package* p = gui::Package::AddPackage(gui::ByteBuffer(bytes), none);
      // A null package is a valid outcome here: the description was refused.
      if (p) {
        // The name is asked of the package because the spoilt byte may lie in the name itself.
        auto obj = gui::Package::CreateObject(p->name(), "Screen");
        // The object may be null or of another kind after the damage. The cast gives null in both
        // cases and the round is skipped.
        if (auto* screen = dynamic_cast<gui::Component*>(obj.get())) {
          ++built;
          // Every controller is moved to another page, 0 to 1 and anything else to 0, so that the
          // damaged gears and actions are really run.
          for (auto& c : screen->controllers()) c->set_selectedIndex(c->selectedIndex() == 0 ? 1 : 0);
          for (auto& t : screen->transitions()) t->Play();
          // Three steps of 0.1 s go past the end of the 0.2 s transition and into the middle of
          // the marker's 0.5 s tween.
          for (int f = 0; f < 3; ++f) {
            gui::Tween::UpdateAll(0.1f);
            gui::Transition::UpdateAll(0.1f);
          }
          obj->Dispose();
        }
      }
      // Done after refused packages too, so that each round starts with no packages and no tweens
      // from the one before.
      gui::Package::RemoveAllPackages();
      gui::Tween::Clear();
    }
  }
  // Guards against a hollow pass: if nearly all the packages were refused, the building and
  // playing above would hardly be tested.
  EXPECT_GT(built, 100) << built;
}

// One bad source: the text put into a template and two pieces the error message must contain.
struct Refusal {
  const char* name;
  const char* patch;  // replaces "$" in the template
  const char* path;   // must appear in the message
  const char* what;   // and so must this
};

TEST(MotionSourceTest, BadSourcesAreRefusedWithTheirPath) {
  // The patch becomes the second child of the second component, which is why the paths begin with
  // components[1].children[1]. The component and the child before it keep these indices from being
  // 0, so a path that always says 0 would be noticed.
  const std::string templ = R"({"id": "p", "name": "p", "components": [
    {"id": "a", "name": "A"}, {"id": "b", "name": "B",
     "controllers": [{"name": "c", "pages": ["one", "two"]}],
     "children": [{"type": "graph", "name": "g"}, $]}]})";
  // Each patch is expected to fail at the place its path names. In "display page" that is the
  // first gear, which names no controller, and not the unknown page "three" in the second. For a
  // bad page value the path ends with the page's key, as in pages.three.
  const Refusal cases[] = {
      {"unknown gear", R"({"type": "image", "gears": [{"type": "wobble", "controller": "c"}]})",
       "components[1].children[1].gears[0].type", "unknown gear \"wobble\""},
      {"missing controller", R"({"type": "image", "gears": [{"type": "xy", "controller": "x"}]})",
       "components[1].children[1].gears[0].controller", "no controller \"x\""},
      {"display page", R"({"type": "image", "gears": [{"type": "color"}, {"type": "display", "controller": "c", "pages": ["three"]}]})",
       "components[1].children[1].gears[0].controller", "which controller"},
      {"display page name", R"({"type": "image", "gears": [{"type": "display", "controller": "c", "pages": ["one", 3]}]})",
       "components[1].children[1].gears[0].pages[1]", "a page name or id"},
      {"unknown page", R"({"type": "image", "gears": [{"type": "xy", "controller": "c", "pages": {"three": [1, 2]}}]})",
       "components[1].children[1].gears[0].pages.three", "no page \"three\""},
      {"value shape", R"({"type": "image", "gears": [{"type": "xy", "controller": "c", "pages": {"one": [1]}}]})",
       "components[1].children[1].gears[0].pages.one", "needs 2 numbers"},
      {"tween on text", R"({"type": "text", "gears": [{"type": "text", "controller": "c", "tween": {}}]})",
       "components[1].children[1].gears[0].tween", "does not tween"},
      {"bad ease", R"({"type": "image", "gears": [{"type": "xy", "controller": "c", "tween": {"ease": "wobbly"}}]})",
       "components[1].children[1].gears[0].tween.ease", "unknown ease"},
      {"two gears", R"({"type": "image", "gears": [{"type": "xy", "controller": "c"}, {"type": "xy", "controller": "c"}]})",
       "components[1].children[1].gears[1].type", "a second"},
      {"binding", R"({"type": "image", "controller": "c", "page": "one"})", "components[1].children[1]",
       "only a button"},
  };
  for (const auto& c : cases) {
    // A fresh copy of the template for each case, since the replacement uses up its "$".
    std::string src = templ;
    src.replace(src.find('$'), 1, c.patch);
    pack::CompiledPackage pkg;
    std::string error;
    EXPECT_FALSE(pack::CompileUiPackage(src, ".", pkg, error)) << c.name;
    // Path and reason are looked for as parts of the message, so the wording around them may
    // change. A short path such as that of "binding" would also match a deeper one.
    EXPECT_NE(error.find(c.path), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(error.find(c.what), std::string::npos) << c.name << ": " << error;
  }

  // Here the "$" stands for a whole member of the only component, so the paths begin with
  // components[0] and the patches bring their own key, "controllers" or "transitions".
  const std::string comp = R"({"id": "p", "name": "p", "components": [{"id": "b", "name": "B",
     "children": [{"type": "graph", "name": "g"}], $}]})";
  // Controllers, their actions, and transitions. In "curve" the first number of the ease, 2, is
  // outside the range the message names. In "half tween" a "from" stands without its "to", and the
  // error points at the item as a whole.
  const Refusal component[] = {
      {"no pages", R"("controllers": [{"name": "c", "pages": []}])", "components[0].controllers[0].pages",
       "at least one page"},
      {"same name", R"("controllers": [{"name": "c", "pages": ["a"]}, {"name": "c", "pages": ["a"]}])",
       "components[0].controllers[1].name", "two controllers"},
      {"action kind", R"("controllers": [{"name": "c", "pages": ["a"], "actions": [{"type": "jump"}]}])",
       "components[0].controllers[0].actions[0].type", "\"playTransition\" or \"changePage\""},
      {"action transition", R"("controllers": [{"name": "c", "pages": ["a"], "actions": [{"type": "playTransition", "transition": "t9"}]}])",
       "components[0].controllers[0].actions[0].transition", "no transition \"t9\""},
      {"item kind", R"("transitions": [{"name": "t", "items": [{"type": "spin"}]}])",
       "components[0].transitions[0].items[0].type", "unknown item \"spin\""},
      {"item target", R"("transitions": [{"name": "t", "items": [{"type": "alpha", "target": "h", "value": 1}]}])",
       "components[0].transitions[0].items[0].target", "no child \"h\""},
      {"half tween", R"("transitions": [{"name": "t", "items": [{"type": "alpha", "from": 1}]}])",
       "components[0].transitions[0].items[0]", "both \"from\" and \"to\""},
      {"colour", R"("transitions": [{"name": "t", "items": [{"type": "color", "value": "red"}]}])",
       "components[0].transitions[0].items[0].value", "bad colour"},
      {"curve", R"("transitions": [{"name": "t", "items": [{"type": "alpha", "from": 0, "to": 1, "ease": [2, 0, 0, 1]}]}])",
       "components[0].transitions[0].items[0].ease", "0..1"},
      {"two transitions", R"("transitions": [{"name": "t"}, {"name": "t"}])", "components[0].transitions[1].name",
       "two transitions"},
  };
  for (const auto& c : component) {
    std::string src = comp;
    src.replace(src.find('$'), 1, c.patch);
    pack::CompiledPackage pkg;
    std::string error;
    EXPECT_FALSE(pack::CompileUiPackage(src, ".", pkg, error)) << c.name;
    EXPECT_NE(error.find(c.path), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(error.find(c.what), std::string::npos) << c.name << ": " << error;
  }
}

}  // namespace
