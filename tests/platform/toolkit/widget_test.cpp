// Sliders, scroll bars and combo boxes built from a compiled package and driven through the
// stage's pointer input: values from drag positions, panes scrolled by their bars, a combo
// box's dropdown opened, chosen from and closed, and drawn.
#include <gtest/gtest.h>

#include "pack_ui_compiler.h"
#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"
#include "support/ui_package.h"

namespace {

using zarvo::test::EngineTest;

const char* kSource = R"({
  "id": "wdg00001", "name": "widgets",
  "components": [
    {"id": "sl01", "name": "Volume", "extension": "slider", "width": 220, "height": 20,
     "value": 50, "max": 100,
     "children": [
       {"type": "graph", "name": "track", "x": 10, "width": 200, "height": 20, "fill": "#202020"},
       {"type": "graph", "name": "bar", "x": 10, "width": 200, "height": 20, "fill": "#00FF00"},
       {"type": "graph", "name": "grip", "width": 20, "height": 20, "fill": "#FFFFFF"}
     ]},
    {"id": "sl02", "name": "Steps", "extension": "slider", "width": 220, "height": 20,
     "value": 2, "min": 0, "max": 4, "wholeNumbers": true, "reverse": true, "changeOnClick": false,
     "children": [
       {"type": "graph", "name": "bar", "x": 10, "width": 200, "height": 20, "fill": "#00FF00"},
       {"type": "graph", "name": "grip", "width": 20, "height": 20, "fill": "#FFFFFF"}
     ]},
    {"id": "sb01", "name": "VBar", "extension": "scrollBar", "width": 16, "height": 200,
     "children": [
       {"type": "graph", "name": "arrow1", "width": 16, "height": 16, "fill": "#808080"},
       {"type": "graph", "name": "bar", "y": 16, "width": 16, "height": 168, "fill": "#404040"},
       {"type": "graph", "name": "grip", "y": 16, "width": 16, "height": 20, "fill": "#C0C0C0"},
       {"type": "graph", "name": "arrow2", "y": 184, "width": 16, "height": 16, "fill": "#808080"}
     ]},
    {"id": "cb01", "name": "Language", "extension": "comboBox", "width": 160, "height": 30,
     "visibleItemCount": 3,
     "items": [{"title": "English", "value": "en"}, {"title": "Deutsch", "value": "de"},
               {"title": "Français", "value": "fr"}, {"title": "中文", "value": "zh"},
               {"title": "日本語", "value": "ja"}],
     "children": [
       {"type": "graph", "name": "face", "width": 160, "height": 30, "fill": "#3366CC"},
       {"type": "text", "name": "title", "x": 4, "y": 4, "fontSize": 16, "color": "#FFFFFF"}
     ]}
  ]
})";

class WidgetTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(zarvo::test::InstallUiPackage(kSource, assets(), "ui/widgets.bytes"));
    ASSERT_NE(gui::Package::AddPackage("ui/widgets"), nullptr);
  }
  template <class T>
  std::shared_ptr<T> Make(const std::string& name, float x, float y) {
    auto obj = std::dynamic_pointer_cast<T>(gui::Package::CreateObject("widgets", name));
    EXPECT_NE(obj, nullptr) << name;
    if (!obj) return nullptr;
    obj->SetPosition(x, y);
    gui::Stage::Inst()->AddChild(obj);
    return obj;
  }
  static void Drag(float x0, float y0, float x1, float y1) {
    auto* root = gui::Stage::Inst();
    root->OnPointerDown(x0, y0);
    root->OnPointerMove((x0 + x1) / 2, (y0 + y1) / 2);
    root->OnPointerMove(x1, y1);
    root->OnPointerUp(x1, y1);
  }
  static void Press(float x, float y) {
    gui::Stage::Inst()->OnPointerDown(x, y);
    gui::Stage::Inst()->OnPointerUp(x, y);
  }
};

TEST_F(WidgetTest, SliderValuesFollowDragsAndPresses) {
  // The slider at (100, 100); its bar runs from x 110 to 310 on the stage.
  struct Case {
    const char* name;
    const char* item;
    float fromX, toX;
    double value;
  };
  const Case cases[] = {
      {"grip dragged a quarter right", "Volume", 210, 260, 75},
      {"grip dragged past the end", "Volume", 210, 600, 100},
      {"grip dragged past the start", "Volume", 210, -50, 0},
      {"a press on the bar jumps there", "Volume", 160, 160, 25},
      {"a press then a drag", "Volume", 160, 185, 37.5},
      {"reversed whole numbers: a drag left raises", "Steps", 210, 160, 3},
      {"reversed whole numbers round to the nearest", "Steps", 210, 195, 2},
      {"no change on click: a press on the bar does nothing", "Steps", 130, 130, 2},
  };
  for (const auto& c : cases) {
    auto slider = Make<gui::Slider>(c.item, 100, 100);
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(slider->grip(), nullptr);
    int changes = 0;
    slider->AddEventListener(gui::Events::Changed, [&](gui::EventContext*) { ++changes; });
    Drag(c.fromX, 110, c.toX, 110);
    EXPECT_DOUBLE_EQ(slider->value(), c.value) << c.name;
    EXPECT_EQ(changes > 0, slider->value() != (std::string(c.item) == "Volume" ? 50 : 2)) << c.name;
    // The grip's centre sits on the bar's end.
    double f = (slider->value() - slider->min()) / (slider->max() - slider->min());
    if (slider->reverse()) f = 1 - f;
    EXPECT_NEAR(slider->grip()->x() + 10, 10 + f * 200, 0.01) << c.name;
    slider->RemoveFromParent();
  }
}

TEST_F(WidgetTest, SliderSetByAProgramMovesTheGripWithoutAChangeEvent) {
  auto slider = Make<gui::Slider>("Volume", 0, 0);
  int changes = 0;
  slider->AddEventListener(gui::Events::Changed, [&](gui::EventContext*) { ++changes; });
  slider->set_value(20);
  EXPECT_FLOAT_EQ(slider->bar()->width(), 40);
  EXPECT_FLOAT_EQ(slider->grip()->x(), 10 + 40 - 10);
  EXPECT_EQ(changes, 0);
  slider->set_wholeNumbers(true);
  slider->set_value(33.4);
  EXPECT_DOUBLE_EQ(slider->value(), 33);
  EXPECT_DOUBLE_EQ(slider->ValueAt(0.5), 50);
  // A slider inside a scroll pane drags its grip, not the pane.
  auto pane = gui::New<gui::Component>();
  pane->SetSize(400, 100);
  pane->SetupScroll();
  pane->scrollPane()->SetContentSize(400, 1000);
  gui::Stage::Inst()->AddChild(pane);
  pane->AddChild(slider);
  Drag(110, 10, 160, 60);  // a press on the bar's middle (50), then a quarter right and down
  EXPECT_DOUBLE_EQ(slider->value(), 75);
  EXPECT_FLOAT_EQ(pane->scrollPane()->posY(), 0);
}

TEST_F(WidgetTest, AProgressValueAnimatesOverTheStageClock) {
  auto slider = Make<gui::Slider>("Volume", 0, 0);  // a slider is a progress bar too
  slider->set_value(0);
  slider->AnimateTo(100, 0.5f);
  Step(15);  // a quarter second
  EXPECT_GT(slider->value(), 0);
  EXPECT_LT(slider->value(), 100);
  Step(30);
  EXPECT_DOUBLE_EQ(slider->value(), 100);
  EXPECT_FLOAT_EQ(slider->bar()->width(), 200);
  slider->AnimateTo(20, 1);
  slider->AnimateTo(40, 0);  // replaces the running one at once
  Step(90);
  EXPECT_DOUBLE_EQ(slider->value(), 40);
}

TEST_F(WidgetTest, ScrollBarFollowsAndMovesItsPane) {
  auto pane = gui::New<gui::Component>();
  pane->SetSize(300, 200);
  pane->SetupScroll();
  pane->scrollPane()->SetContentSize(300, 800);  // a quarter of the content shows
  gui::Stage::Inst()->AddChild(pane);
  int scrolls = 0;
  pane->AddEventListener(gui::Events::Scroll, [&](gui::EventContext*) { ++scrolls; });
  auto bar = Make<gui::ScrollBar>("VBar", 300, 0);
  ASSERT_NE(bar, nullptr);
  pane->scrollPane()->SetScrollBar(bar.get(), true);
  EXPECT_EQ(bar->scrollPane(), pane->scrollPane());
  EXPECT_FLOAT_EQ(bar->grip()->height(), 168 / 4.0f);
  EXPECT_FLOAT_EQ(bar->grip()->y(), 16);
  // The pane scrolled by a program: the grip moves along the free track (168 - 42).
  pane->scrollPane()->SetPos(0, 300);  // half of the 600 that scroll
  EXPECT_FLOAT_EQ(bar->grip()->y(), 16 + 126 * 0.5f);
  EXPECT_EQ(scrolls, 1);
  // The grip dragged down by a quarter of the free track.
  float gy = bar->grip()->y() + 10;
  Drag(308, gy, 308, gy + 126 * 0.25f);
  EXPECT_NEAR(pane->scrollPane()->posY(), 450, 0.5);
  // The arrows step by the wheel step; the track pages by one view.
  Press(308, 190);
  EXPECT_NEAR(pane->scrollPane()->posY(), 475, 0.5);
  Press(308, 5);
  EXPECT_NEAR(pane->scrollPane()->posY(), 450, 0.5);
  Press(308, 20);  // above the grip
  EXPECT_NEAR(pane->scrollPane()->posY(), 250, 0.5);
  // Content that fits: a full grip.
  pane->scrollPane()->SetContentSize(300, 100);
  EXPECT_FLOAT_EQ(bar->grip()->height(), 168);
  // The pane goes first: the bar is left unbound, not dangling.
  pane->Dispose();
  pane.reset();
  EXPECT_EQ(bar->scrollPane(), nullptr);
}

TEST_F(WidgetTest, ComboBoxOpensChoosesAndCloses) {
  auto combo = Make<gui::ComboBox>("Language", 100, 100);
  ASSERT_NE(combo, nullptr);
  auto* root = gui::Stage::Inst();
  ASSERT_EQ(combo->items().size(), 5u);
  EXPECT_EQ(combo->selectedIndex(), 0);
  EXPECT_EQ(combo->title(), "English");
  EXPECT_EQ(combo->value(), "en");
  int changes = 0;
  combo->AddEventListener(gui::Events::Changed, [&](gui::EventContext*) { ++changes; });

  struct Case {
    const char* name;
    int choose;          // the row pressed (-1: press outside; -2: press the box again)
    int selected;        // afterwards
    std::string value;
    int changes;
  };
  const Case cases[] = {
      {"choose the second row", 1, 1, "de", 1},
      {"choose the same row again: no change", 1, 1, "de", 1},
      {"a press outside closes without a choice", -1, 1, "de", 1},
      {"a press on the box closes it", -2, 1, "de", 1},
      {"choose the third row", 2, 2, "fr", 2},
  };
  for (const auto& c : cases) {
    Press(150, 115);  // opens
    ASSERT_TRUE(combo->dropdownShown()) << c.name;
    gui::Component* dd = combo->dropdown();
    // Below the box, as wide as it, three rows high; the rows scroll.
    EXPECT_FLOAT_EQ(dd->x(), 100) << c.name;
    EXPECT_FLOAT_EQ(dd->y(), 130) << c.name;
    EXPECT_FLOAT_EQ(dd->width(), 160) << c.name;
    EXPECT_EQ(combo->list()->numChildren(), 5u) << c.name;
    EXPECT_FLOAT_EQ(combo->list()->height(), 3 * 28) << c.name;
    if (c.choose >= 0) Press(150, 131 + 28 * c.choose + 14);
    else if (c.choose == -1) Press(600, 500);
    else Press(150, 115);
    EXPECT_FALSE(combo->dropdownShown()) << c.name;
    EXPECT_EQ(combo->selectedIndex(), c.selected) << c.name;
    EXPECT_EQ(combo->value(), c.value) << c.name;
    EXPECT_EQ(changes, c.changes) << c.name;
  }
  EXPECT_EQ(combo->title(), "Français");
  // Set by a program: by value, no event.
  combo->set_value("zh");
  EXPECT_EQ(combo->selectedIndex(), 3);
  EXPECT_EQ(combo->title(), "中文");
  EXPECT_EQ(changes, 2);
  // Opening shows the selected row (the list scrolled to it), and opens upwards when asked.
  combo->popupDirection = gui::ComboBox::PopupDirection::Up;
  combo->ShowDropdown();
  EXPECT_FLOAT_EQ(combo->dropdown()->y(), 100 - combo->dropdown()->height());
  EXPECT_GT(combo->list()->scrollPane()->posY(), 0);
  root->HidePopup();
}

TEST_F(WidgetTest, AnOpenComboBoxIsDrawnWithItsSelectedRow) {
  gui::Renderer::set_keepLastFrame(true);
  auto combo = Make<gui::ComboBox>("Language", 100, 100);
  combo->set_selectedIndex(1);
  combo->ShowDropdown();
  Step(1);
  auto frame = gui::Renderer::LastFrame();
  ASSERT_NE(frame, nullptr);
  auto at = [&](int x, int y) {
    const uint8_t* p = frame->at(x, y);
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(at(105, 105), (std::array<int, 3>{0x33, 0x66, 0xCC}));   // the box
  EXPECT_EQ(at(100, 140), (std::array<int, 3>{0x80, 0x80, 0x80}));   // the dropdown's outline
  EXPECT_EQ(at(250, 135), (std::array<int, 3>{255, 255, 255}));      // row 0: white
  EXPECT_EQ(at(250, 170), (std::array<int, 3>{0xCC, 0xE0, 0xFF}));   // row 1: selected
  EXPECT_EQ(at(250, 220), (std::array<int, 3>{255, 255, 255}));      // row 2
  EXPECT_EQ(at(250, 230), (std::array<int, 3>{0, 0, 0}));            // below the dropdown (clear)
  // Some dark text pixels on row 0 ("English").
  int dark = 0;
  for (int x = 105; x < 180; ++x)
    for (int y = 133; y < 155; ++y)
      if (at(x, y)[0] < 100) ++dark;
  EXPECT_GT(dark, 20);
}

}  // namespace
