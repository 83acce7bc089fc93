// Widget and window settings from a package source (sliders, scroll bars, combo boxes, text
// inputs, virtual lists, progress bars, window frames, movie clip items, fill methods): compiled,
// loaded and built into components (the round trip), and bad sources refused with the place
// inside the source and what is wrong.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "pack_ui_compiler.h"
#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"
#include "support/ui_package.h"

namespace {

using zarvo::test::EngineTest;
using json = nlohmann::json;

// The refusal test at the end addresses this source by position, for example components/5 for
// Panel and components/6 for Missions, so a component, child or frame put in before others shifts
// its pointers and messages. Items refer to each other by name here ("Frame", "Row", "f1"), and
// those names must match too.
const char* kSource = R"({
  "id": "wdg0pkg1", "name": "widgets",
  "images": [
    {"id": "f0", "name": "f0", "color": "#FF0000", "width": 8, "height": 6},
    {"id": "f1", "name": "f1", "color": "#00FF00", "width": 8, "height": 6},
    {"id": "f2", "name": "f2", "color": "#0000FF", "width": 8, "height": 6},
    {"id": "disc", "name": "disc", "color": "#FFFFFF", "width": 40, "height": 40}
  ],
  "movieclips": [
    {"id": "spin", "name": "Spinner", "interval": 0.2, "swing": true, "repeatDelay": 0.5,
     "frames": [{"image": "f0", "delay": 0.1}, "f1", {"image": "f2"}]}
  ],
  "components": [
    {"id": "frm", "name": "Frame", "extension": "label", "width": 300, "height": 240,
     "children": [
       {"type": "graph", "name": "back", "width": 300, "height": 240, "fill": "#202040"},
       {"type": "graph", "name": "bar", "width": 300, "height": 30, "fill": "#404080"},
       {"type": "text", "name": "caption", "x": 8, "y": 4, "width": 200, "height": 22, "autoSize": "none"},
       {"type": "graph", "name": "shut", "x": 270, "y": 4, "width": 22, "height": 22, "fill": "#FF4040",
        "touchable": true}
     ]},
    {"id": "sld", "name": "Volume", "extension": "slider", "width": 200, "height": 20, "max": 100,
     "wholeNumbers": true,
     "children": [
       {"type": "graph", "name": "bar", "width": 200, "height": 20, "fill": "#40C040"},
       {"type": "graph", "name": "grip", "width": 16, "height": 20, "fill": "#FFFFFF"}
     ]},
    {"id": "cmb", "name": "Choice", "extension": "comboBox", "width": 160, "height": 28,
     "items": [{"title": "One", "value": "1"}],
     "children": [{"type": "text", "name": "title", "width": 160, "height": 28, "autoSize": "none"}]},
    {"id": "row", "name": "Row", "extension": "label", "width": 200, "height": 30,
     "children": [{"type": "text", "name": "title", "width": 200, "height": 30, "autoSize": "none"}]},
    {"id": "vsb", "name": "VBar", "extension": "scrollBar", "width": 12, "height": 120, "minGripSize": 24,
     "children": [
       {"type": "graph", "name": "bar", "width": 12, "height": 120, "fill": "#303030"},
       {"type": "graph", "name": "grip", "width": 12, "height": 30, "fill": "#C0C0C0"}
     ]},
    {"id": "pnl", "name": "Panel", "width": 300, "height": 240,
     "window": {"frame": "frame", "titleField": "caption", "closeButton": "shut", "dragArea": "bar",
                "title": "Settings", "modal": true},
     "children": [
       {"name": "frame", "src": "Frame"},
       {"name": "volume", "src": "Volume", "x": 20, "y": 40, "min": 10, "value": 40},
       {"name": "language", "src": "Choice", "x": 20, "y": 70, "selected": 1, "visibleItemCount": 3,
        "items": [{"title": "English", "value": "en"}, {"title": "中文", "value": "zh"}, "Deutsch"]},
       {"type": "input", "name": "player", "x": 20, "y": 110, "width": 200, "height": 24, "autoSize": "none",
        "prompt": "Your name", "maxLength": 8, "restrict": "[A-Za-z ]", "passwordChar": "#"},
       {"type": "input", "name": "secret", "x": 20, "y": 140, "width": 200, "height": 24, "password": true,
        "editable": false, "multiline": true},
       {"type": "image", "name": "cooldown", "src": "disc", "x": 240, "y": 40,
        "fill": {"method": "radial360", "origin": "top", "clockwise": false, "amount": 0.25}},
       {"name": "spinner", "src": "Spinner", "x": 240, "y": 100, "playing": false, "frame": 1,
        "timeScale": 2, "play": {"start": 0, "end": 2, "times": 3, "endAt": 1}}
     ]},
    {"id": "lst", "name": "Missions", "width": 240, "height": 120,
     "children": [
       {"type": "list", "name": "rows", "width": 220, "height": 120, "defaultItem": "Row", "virtual": true,
        "itemCount": 10000, "selectionMode": "none", "scrollBar": "bar", "bounce": false},
       {"name": "bar", "src": "VBar", "x": 224}
     ]},
    {"id": "bar", "name": "Fuel", "extension": "progressBar", "width": 100, "height": 10, "min": 20, "max": 120,
     "value": 70, "children": [{"type": "graph", "name": "bar", "width": 100, "height": 10, "fill": "#00FF00"}]},
    {"id": "pgs", "name": "Pages", "width": 100, "height": 100, "scroll": true, "pageMode": true, "inertia": false,
     "children": [{"type": "graph", "name": "tall", "width": 100, "height": 400}]}
  ]
})";

// Unlike a fixture that loads in SetUp, this one leaves loading to the test: Add comes first, then
// Make builds an item from the loaded package.
class WidgetPackageTest : public EngineTest {
 protected:
  // Packages are dropped while the engine is still up, before the base class takes it down.
  void TearDown() override {
    gui::Package::RemoveAllPackages();
    EngineTest::TearDown();
  }
  // Compiles kSource into the test's assets and loads it back; the file is installed with its
  // .bytes ending but added without it. A failed ASSERT returns only from this helper, so the
  // calling test runs on until a check of its own stops it.
  void Add() {
    ASSERT_TRUE(zarvo::test::InstallUiPackage(kSource, assets(), "ui/widgets.bytes"));
    ASSERT_NE(gui::Package::AddPackage("ui/widgets"), nullptr);
  }
  // Looks an item up by its name, not its id. The result is null if nothing was made or if the
  // object is of another class, so a test's null check also proves that the item's "extension"
  // built the right widget.
  template <class T>
  std::shared_ptr<T> Make(const std::string& item) {
    return std::dynamic_pointer_cast<T>(gui::Package::CreateObject("widgets", item));
  }
};

TEST_F(WidgetPackageTest, AWindowTakesItsFrameTitleCloseButtonAndDragAreaFromThePane) {
  Add();
  auto pane = Make<gui::Component>("Panel");
  ASSERT_NE(pane, nullptr);
  // Present because Panel has a "window" block in the source.
  ASSERT_TRUE(pane->windowFrame().has_value());
  auto window = gui::New<gui::Window>();
  // Handing over the pane is the one step that sets up the window; the checks below read what it
  // took from the pane's settings.
  window->set_contentPane(pane);
  ASSERT_NE(window->frame(), nullptr);
  EXPECT_EQ(window->frame()->name(), "frame");
  // "shut" and "bar" are children of the Frame component, not of Panel itself, so the lookup has
  // to reach inside the frame.
  ASSERT_NE(window->closeButton(), nullptr);
  EXPECT_EQ(window->closeButton()->name(), "shut");
  ASSERT_NE(window->dragArea(), nullptr);
  EXPECT_EQ(window->dragArea()->name(), "bar");
  EXPECT_EQ(window->title(), "Settings");
  EXPECT_TRUE(window->modal);

  // The named close part really closes it: a press and release on it, through the stage.
  window->Show();
  EXPECT_TRUE(window->isShowing());
  EXPECT_TRUE(gui::Stage::Inst()->hasModalWindow());
  // Pointer input is given in scaled stage coordinates while window positions are not, so each
  // point is multiplied by this factor.
  const float s = gui::Stage::Inst()->contentScale();
  // The centre of "shut": 270 + 22 / 2 = 281 across and 4 + 22 / 2 = 15 down.
  const float cx = (window->x() + 281) * s, cy = (window->y() + 15) * s;
  gui::Stage::Inst()->OnPointerDown(cx, cy);
  gui::Stage::Inst()->OnPointerUp(cx, cy);
  EXPECT_FALSE(window->isShowing());

  // The named drag area moves it: a press on the bar, a move, a release.
  window->Show();
  // Read after the second Show, so that the drag is measured from where the window stands now.
  const float x0 = window->x(), y0 = window->y();
  // Half way down the 30-high bar and well left of the close part, which starts at 270; a press
  // there would close the window instead.
  const float bx = (x0 + 100) * s, by = (y0 + 15) * s;
  gui::Stage::Inst()->OnPointerDown(bx, by);
  gui::Stage::Inst()->OnPointerMove(bx + 40 * s, by + 25 * s);
  gui::Stage::Inst()->OnPointerUp(bx + 40 * s, by + 25 * s);
  // The pointer moved by 40 and 25 times the scale, so the window moves by exactly 40 and 25 in
  // its own units.
  EXPECT_FLOAT_EQ(window->x(), x0 + 40);
  EXPECT_FLOAT_EQ(window->y(), y0 + 25);
}

// Builds Panel once and reads its children back. Where a child is an instance of another
// component, its own settings must win over that component's, and those it doesn't name must still
// come through.
TEST_F(WidgetPackageTest, WidgetInstancesKeepTheirSettings) {
  Add();
  auto pane = Make<gui::Component>("Panel");
  ASSERT_NE(pane, nullptr);

  auto* volume = pane->GetChildAs<gui::Slider>("volume");
  ASSERT_NE(volume, nullptr);
  // The minimum and the value are set on the instance in Panel, while wholeNumbers is set only on
  // the Volume component.
  EXPECT_DOUBLE_EQ(volume->min(), 10);
  EXPECT_DOUBLE_EQ(volume->value(), 40);
  EXPECT_TRUE(volume->wholeNumbers());

  auto* language = pane->GetChildAs<gui::ComboBox>("language");
  ASSERT_NE(language, nullptr);
  // The instance's items replace the component's own list, so "One" is gone.
  EXPECT_EQ(language->items(), (std::vector<std::string>{"English", "中文", "Deutsch"}));
  // "Deutsch" is written as a bare string without a value. It gets an empty one, which keeps
  // titles and values in step by index.
  EXPECT_EQ(language->values(), (std::vector<std::string>{"en", "zh", ""}));
  // The index counts from 0, so 1 is the second entry, and both value and title follow from it.
  EXPECT_EQ(language->selectedIndex(), 1);
  EXPECT_EQ(language->value(), "zh");
  EXPECT_EQ(language->title(), "中文");
  EXPECT_EQ(language->visibleItemCount(), 3);

  auto* player = pane->GetChildAs<gui::TextInput>("player");
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->promptText(), "Your name");
  EXPECT_EQ(player->maxLength(), 8);
  EXPECT_EQ(player->passwordChar(), "#");
  // The source says nothing of multiline or editable for this input, so these two are the
  // defaults; "secret" below sets both the other way.
  EXPECT_FALSE(player->multiline());
  EXPECT_TRUE(player->editable);
  // Typing keeps to the pattern and the length.
  player->ReplaceSelection("Ann-1 Marie Louise");
  // Characters outside the pattern go first, then the length is cut. Dropping "-" and "1" leaves
  // "Ann Marie Louise", whose first 8 characters are "Ann Mari". Cutting first would leave only
  // "Ann Ma".
  EXPECT_EQ(player->text(), "Ann Mari");

  auto* secret = pane->GetChildAs<gui::TextInput>("secret");
  ASSERT_NE(secret, nullptr);
  EXPECT_TRUE(secret->displayAsPassword());
  EXPECT_FALSE(secret->editable);
  EXPECT_TRUE(secret->multiline());

  auto* cooldown = pane->GetChildAs<gui::Image>("cooldown");
  ASSERT_NE(cooldown, nullptr);
  EXPECT_EQ(cooldown->fillMode(), gui::FillMode::Radial360);
  // The origin named "top" is stored as 0 for this fill method.
  EXPECT_EQ(cooldown->fillOrigin(), 0);
  EXPECT_FALSE(cooldown->fillClockwise());
  EXPECT_FLOAT_EQ(cooldown->fillAmount(), 0.25f);
}

TEST_F(WidgetPackageTest, AMovieClipItemPlaysItsFramesWithTheirDelays) {
  Add();
  auto pane = Make<gui::Component>("Panel");
  ASSERT_NE(pane, nullptr);
  auto* clip = pane->GetChildAs<gui::MovieClip>("spinner");
  ASSERT_NE(clip, nullptr);
  // A frame may be written as an object or as a bare image name; the source mixes both, and all
  // three count.
  EXPECT_EQ(clip->frameCount(), 3u);
  // The instance gives no size, so the clip takes that of its 8 by 6 frame images.
  EXPECT_FLOAT_EQ(clip->width(), 8);
  EXPECT_FLOAT_EQ(clip->height(), 6);
  // Interval, swing and repeatDelay come from the movie clip item; timeScale, the stopped state
  // and the starting frame come from the instance in Panel.
  EXPECT_FLOAT_EQ(clip->interval, 0.2f);
  EXPECT_TRUE(clip->swing);
  EXPECT_FLOAT_EQ(clip->repeatDelay, 0.5f);
  EXPECT_FLOAT_EQ(clip->timeScale, 2);
  EXPECT_FALSE(clip->playing());
  EXPECT_EQ(clip->frame(), 1);
  ASSERT_NE(clip->texture(), nullptr);

  // Frame 0 shows for the interval plus its own delay: 0.3 s, here at double speed.
  auto spinner = Make<gui::MovieClip>("Spinner");
  ASSERT_NE(spinner, nullptr);
  ASSERT_EQ(spinner->frameCount(), 3u);
  EXPECT_EQ(spinner->frame(), 0);
  // This clip is made straight from the item, so the timeScale of 2 on Panel's instance plays no
  // part. Frame 0 lasts 0.2 + 0.1 = 0.3 s, and 0.25 s is still inside it.
  spinner->Advance(0.25f);
  EXPECT_EQ(spinner->frame(), 0);
  spinner->Advance(0.1f);
  // 0.35 s in all is past frame 0 but short of 0.5 s, where frame 1 ends after its plain 0.2 s
  // interval.
  EXPECT_EQ(spinner->frame(), 1);
}

// The item count, the virtual switch and the scroll bar all come from the package; the test adds
// only the callback that gives the rows their titles.
TEST_F(WidgetPackageTest, AVirtualListOfTenThousandRowsMakesOnlyTheRowsInView) {
  Add();
  auto view = Make<gui::Component>("Missions");
  ASSERT_NE(view, nullptr);
  gui::Stage::Inst()->AddChild(view);
  auto* rows = view->GetChildAs<gui::List>("rows");
  ASSERT_NE(rows, nullptr);
  EXPECT_TRUE(rows->isVirtual());
  EXPECT_EQ(rows->itemCount(), 10000);
  EXPECT_EQ(rows->selectionMode, gui::List::SelectionMode::None);
  ASSERT_NE(rows->scrollPane(), nullptr);
  EXPECT_FALSE(rows->scrollPane()->bounce);
  // Not named in the source, so it keeps its default, while bounce was switched off there.
  EXPECT_TRUE(rows->scrollPane()->inertia);
  auto* bar = view->GetChildAs<gui::ScrollBar>("bar");
  ASSERT_NE(bar, nullptr);
  // The list names its bar as a sibling, and the bar comes after it among the children, so the
  // link can be made only once both exist. It must be this same object, not a second bar.
  EXPECT_EQ(rows->scrollPane()->scrollBar(true), bar);
  // The minimum matters with this many rows: a grip in proportion would be 120 * 120 / 300000,
  // about 0.05 pixels high.
  EXPECT_FLOAT_EQ(bar->minGripSize, 24);

  // The count was already set when the package was built, so rows may exist before this callback
  // does. The scroll below brings in rows that are filled through it. The cast relies on Row being
  // a label.
  rows->renderItem = [](int index, gui::Object* item) {
    static_cast<gui::Label*>(item)->set_title("mission " + std::to_string(index));
  };
  rows->ScrollToView(5000, true);
  EXPECT_EQ(rows->ChildIndexToItemIndex(0), 5000);
  EXPECT_EQ(static_cast<gui::Label*>(rows->GetChildAt(0))->title(), "mission 5000");
  // 120 pixels of 30-pixel rows: four rows show, a fifth when one is cut.
  EXPECT_LE(rows->numChildren(), 5u);
  // Leaves room for some spare objects beyond the five in view, but far from one for each row.
  EXPECT_LE(rows->createdItemCount(), 10);
  // The share is taken of the distance that can scroll, content less view: 150000 / 299880, about
  // 0.5.
  EXPECT_NEAR(bar->scrollPerc(), 5000.0 * 30 / (10000 * 30 - 120), 0.01);
}

TEST_F(WidgetPackageTest, AProgressBarKeepsItsMinimum) {
  Add();
  auto fuel = Make<gui::ProgressBar>("Fuel");
  ASSERT_NE(fuel, nullptr);
  EXPECT_DOUBLE_EQ(fuel->min(), 20);
  EXPECT_DOUBLE_EQ(fuel->max(), 120);
  EXPECT_DOUBLE_EQ(fuel->value(), 70);
  // Half way from the minimum to the maximum: half the bar.
  EXPECT_FLOAT_EQ(fuel->GetChild("bar")->width(), 50);
}

TEST_F(WidgetPackageTest, AScrollingComponentKeepsItsPaneSwitches) {
  Add();
  auto pages = Make<gui::Component>("Pages");
  ASSERT_NE(pages, nullptr);
  // The pane exists because the component has "scroll" set; the switches below are kept on it.
  ASSERT_NE(pages->scrollPane(), nullptr);
  EXPECT_TRUE(pages->scrollPane()->pageMode);
  EXPECT_FALSE(pages->scrollPane()->inertia);
  // The source leaves bounce out, so this checks that setting the other switches doesn't disturb
  // its default.
  EXPECT_TRUE(pages->scrollPane()->bounce);
}

// Each case changes the good source at one place; the compiler refuses it with that place.
TEST(WidgetPackageRefusalTest, NamesThePlaceAndTheFault) {
  // One change to the source and the text the compiler must answer with.
  struct Case {
    const char* pointer;  // JSON pointer of the value to set
    json value;
    const char* message;
  };
  // The place named is not always the place changed. Setting "max" to 5 is reported at "min",
  // since the minimum of 10 is no longer below it, and an empty defaultItem is reported at
  // "virtual", which needs it. Some limits depend on other settings: with virtual off, the
  // unchanged itemCount of 10000 exceeds the 1000 allowed to a plain list. Frame numbers stop at 2
  // because the clip has three frames.
  const Case cases[] = {
      {"/components/5/children/5/fill/method", "spiral",
       "components[5].children[5].fill.method: unknown value \"spiral\""},
      {"/components/5/children/5/fill/amount", 1.5, "components[5].children[5].fill.amount: must be 0 to 1"},
      {"/components/5/children/5/fill/origin", "topLeft", "components[5].children[5].fill.origin: unknown value \"topLeft\""},
      {"/components/5/children/3/restrict", "[a-", "components[5].children[3].restrict: the pattern does not compile"},
      {"/components/5/children/3/maxLength", -1, "components[5].children[3].maxLength: must be 0 to 1048576"},
      {"/components/5/children/1/min", 200, "components[5].children[1].min: must be below \"max\""},
      {"/components/5/children/1/max", 5, "components[5].children[1].min: must be below \"max\""},
      {"/components/5/children/2/selected", "zh", "components[5].children[2].selected: must be a whole number"},
      {"/components/5/children/2/items/1", 7, "components[5].children[2].items[1]: must be an object"},
      {"/components/5/children/6/play/end", 3, "components[5].children[6].play.end: must be -1 to 2"},
      {"/components/5/children/6/timeScale", 0, "components[5].children[6].timeScale: must be above 0"},
      {"/components/5/window/closeButton", "nope",
       "components[5].window.closeButton: neither the component nor its frame has a child \"nope\""},
      {"/components/5/window/frame", "volume2", "components[5].window.frame: the component has no child \"volume2\""},
      {"/components/5/window/modal", "yes", "components[5].window.modal: must be true or false"},
      {"/components/0/children/2/prompt", "x", "components[0].children[2].prompt: not a setting of this kind of object"},
      {"/components/6/children/0/scrollBar", "rows", "components[6].children[0].scrollBar: a list is not its own scroll bar"},
      {"/components/6/children/0/defaultItem", "", "components[6].children[0].virtual: a virtual list needs a \"defaultItem\""},
      {"/components/6/children/0/itemCount", 2000000, "components[6].children[0].itemCount: must be 0 to 1000000"},
      {"/components/6/children/0/virtual", false, "components[6].children[0].itemCount: must be 0 to 1000"},
      {"/components/6/children/0/selectionMode", "all", "components[6].children[0].selectionMode: unknown value \"all\""},
      {"/components/8/pageMode", 1, "components[8].pageMode: must be true or false"},
      {"/components/7/min", 150, "components[7].min: must be below \"max\""},
      {"/components/6/children/0/loop", "yes", "components[6].children[0].loop: must be true or false"},
      {"/components/3/minGripSize", 4, "components[3].minGripSize: only a scroll bar has a grip"},
      {"/movieclips/0/frames/1", "nope", "movieclips[0].frames[1]: \"nope\" names no image of this package"},
      {"/movieclips/0/frames/0/image", "Row", "movieclips[0].frames[0].image: \"Row\" names no image of this package"},
      {"/movieclips/0/frames/0/delay", -1, "movieclips[0].frames[0].delay: must not be negative"},
      {"/movieclips/0/interval", 0, "movieclips[0].interval: must be above 0"},
      {"/movieclips/0/frames", json::array(), "movieclips[0].frames: a movie clip needs at least one frame"},
  };
  // Parsed once and kept const; each case works on a copy, so one case's fault can't show up in
  // the next.
  const json good = json::parse(kSource);
  for (const auto& c : cases) {
    json src = good;
    // Replaces the value at the pointer, or adds the key if the object lacks it, as with "prompt"
    // on the caption or "loop" on the list.
    src[json::json_pointer(c.pointer)] = c.value;
    // New for each case, so that the empty file list checked below can't be the result of an
    // earlier one.
    pack::CompiledPackage pkg;
    std::string error;
    EXPECT_FALSE(pack::CompileUiPackage(src.dump(), ".", pkg, error)) << c.pointer;
    // The message need only appear somewhere in the error, so text around it doesn't matter, but
    // the place and the reason must match exactly.
    EXPECT_NE(error.find(c.message), std::string::npos) << c.pointer << ": " << error;
    // A refused source must leave no partly built files behind.
    EXPECT_TRUE(pkg.files.empty()) << c.pointer;
  }
}

}  // namespace
