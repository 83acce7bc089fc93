// Windows on the stage (content, frame parts, the window stack, the modal layer, hooks) and
// popup menus (separators, greyed, checked and sub menu items, placement, closing).
#include <gtest/gtest.h>

#include <array>

#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;

// Builds windows and menus out of plain graphs and buttons and works them by pointer presses on
// the stage. Pane makes the content with its named frame parts, MakeWindow wraps it at a position,
// and Press sends a down and an up at one point. The tests then compare the window stack, the
// root's child order and the modal layer with what was shown, raised or hidden. One test checks
// drawn pixels instead and has to step a frame first. Menu tests ask for an item's place while its
// menu is shown.
class StageWindowTest : public EngineTest {
 protected:
  // A 300 x 200 pane with a frame: a title bar (the drag area), a title and a close button.
  static std::shared_ptr<gui::Component> Pane(uint32_t rgb) {
    auto pane = gui::New<gui::Component>();
    pane->SetSize(300, 200);
    auto bg = gui::New<gui::Graph>();
    bg->DrawRect(300, 200, 0, gui::Color::Black(), gui::Color::FromRgb(rgb));
    // Added before the frame, so the body is drawn beneath it.
    pane->AddChild(bg);
    auto frame = gui::New<gui::Component>();
    // The window finds its parts by name: this one in the pane, and dragArea, title and
    // closeButton inside it. Renaming one leaves the window without that part.
    frame->set_name("frame");
    frame->SetSize(300, 30);
    auto bar = gui::New<gui::Graph>();
    bar->set_name("dragArea");
    // 270 of the 300 units, which leaves the last 30 to the close button, so a press there does
    // not start a drag.
    bar->DrawRect(270, 30, 0, gui::Color::Black(), gui::Color::FromRgb(0x204080));
    frame->AddChild(bar);
    auto title = gui::New<gui::Text>();
    title->set_name("title");
    title->SetPosition(6, 4);
    frame->AddChild(title);
    auto close = gui::New<gui::Button>();
    close->set_name("closeButton");
    auto x = gui::New<gui::Graph>();
    x->DrawRect(30, 30, 0, gui::Color::Black(), gui::Color::FromRgb(0xC03030));
    close->AddChild(x);
    close->SetSize(30, 30);
    close->SetPosition(270, 0);
    frame->AddChild(close);
    pane->AddChild(frame);
    return pane;
  }
  static std::shared_ptr<gui::Window> MakeWindow(uint32_t rgb, float x, float y) {
    auto w = gui::New<gui::Window>();
    // The window is given no size of its own; it takes the pane's 300 x 200.
    w->set_contentPane(Pane(rgb));
    w->SetPosition(x, y);
    return w;
  }
  static void Press(float x, float y) {
    gui::Stage::Inst()->OnPointerDown(x, y);
    gui::Stage::Inst()->OnPointerUp(x, y);
  }
};

TEST_F(StageWindowTest, FramePartsHooksAndTheStack) {
  auto* root = gui::Stage::Inst();
  // Window a covers 100..400 x 100..300 and b covers 200..500 x 150..350. They overlap, but x 150
  // belongs to a alone.
  auto a = MakeWindow(0xFFFFFF, 100, 100), b = MakeWindow(0xEEEEEE, 200, 150);
  // The parts are there once the pane is set, before the window is first shown.
  ASSERT_NE(a->frame(), nullptr);
  ASSERT_NE(a->closeButton(), nullptr);
  ASSERT_NE(a->dragArea(), nullptr);
  EXPECT_FLOAT_EQ(a->width(), 300);
  a->set_title("Settings");
  EXPECT_EQ(a->title(), "Settings");
  std::vector<std::string> hooks;
  // The hooks have to be set before Show, which runs init and shown.
  a->onInit = [&] { hooks.push_back("init"); };
  a->onShown = [&] { hooks.push_back("shown"); };
  a->onHide = [&] { hooks.push_back("hide"); };
  a->Show();
  a->Show();  // already shown: no second hook
  b->Show();
  EXPECT_EQ(root->topWindow(), b.get());
  // The list runs from the bottom window to the top one.
  EXPECT_EQ(root->windows(), (std::vector<gui::Window*>{a.get(), b.get()}));
  EXPECT_LT(root->GetChildIndex(a.get()), root->GetChildIndex(b.get()));
  // A press on the lower window brings it to the front.
  Press(150, 200);
  EXPECT_EQ(root->topWindow(), a.get());
  EXPECT_GT(root->GetChildIndex(a.get()), root->GetChildIndex(b.get()));
  // Dragged by the title bar.
  root->OnPointerDown(150, 110);
  // The press at 150, 110 was on the title bar. The pointer ends 100 right and 50 down from it, so
  // the window goes from 100, 100 to 200, 150.
  root->OnPointerMove(200, 140);
  root->OnPointerMove(250, 160);
  root->OnPointerUp(250, 160);
  EXPECT_FLOAT_EQ(a->x(), 200);
  EXPECT_FLOAT_EQ(a->y(), 150);
  // The close button hides it.
  Press(200 + 285, 150 + 15);
  // The close button covers 270..300 x 0..30 of the window, so 285, 15 is its middle. With a
  // hidden, b is the top window again.
  EXPECT_FALSE(a->isShowing());
  EXPECT_EQ(root->topWindow(), b.get());
  a->Show();
  a->Hide();
  // Init runs once in the window's life, shown and hide once for each real change. The repeated
  // Show added nothing.
  EXPECT_EQ(hooks, (std::vector<std::string>{"init", "shown", "hide", "shown", "hide"}));
  root->CloseAllWindows();
  EXPECT_TRUE(root->windows().empty());
}

TEST_F(StageWindowTest, ContentComesFromItsUrlOnTheFirstShow) {
  auto w = gui::New<gui::Window>();
  w->contentURL = "ui://nosuchpkg/item";  // no such package: no pane, the window still shows
  int inits = 0;
  w->onInit = [&] { ++inits; };
  EXPECT_FALSE(w->initialized());
  w->Show();
  w->Hide();
  w->Show();
  // Content that could not be made still counts as initialised, so the second Show does not try
  // init again.
  EXPECT_EQ(inits, 1);
  EXPECT_EQ(w->contentPane(), nullptr);
  EXPECT_TRUE(w->isShowing());
}

TEST_F(StageWindowTest, TheModalLayerLiesUnderTheTopModalWindowAndTakesPresses) {
  auto* root = gui::Stage::Inst();
  auto screen = gui::New<gui::Component>();
  screen->SetSize(1136, 640);
  // Opaque over the whole root, so any press that gets past the windows and the layer is counted.
  screen->set_opaque(true);
  int screenClicks = 0;
  screen->onClick([&](gui::EventContext*) { ++screenClicks; });
  root->AddChild(screen);
  auto plain = MakeWindow(0xFFFFFF, 10, 10), modal = MakeWindow(0xFFFFFF, 400, 200);
  // Set before Show, which is when the stage puts the layer in.
  modal->modal = true;
  plain->Show();
  // A plain window does not bring up a layer.
  EXPECT_EQ(root->modalLayer(), nullptr);
  modal->Show();
  ASSERT_TRUE(root->hasModalWindow());
  gui::Graph* layer = root->modalLayer();
  ASSERT_NE(layer, nullptr);
  // Directly below the modal window means above the screen and the plain window.
  EXPECT_EQ(root->GetChildIndex(layer) + 1, root->GetChildIndex(modal.get()));
  EXPECT_FLOAT_EQ(layer->width(), root->width());
  Press(700, 600);  // on the layer: nothing below gets it
  EXPECT_EQ(screenClicks, 0);
  // A plain window brought to the front goes on top; the layer stays under the modal one.
  plain->BringToFront();
  // The order is now screen, layer, modal, plain: the layer follows its modal window, not the top
  // of the stack.
  EXPECT_EQ(root->GetChildIndex(layer) + 1, root->GetChildIndex(modal.get()));
  modal->Hide();
  EXPECT_FALSE(root->hasModalWindow());
  // The layer is taken off the stage but not destroyed, which is why the pointer can still be
  // asked for its parent.
  EXPECT_EQ(layer->parent(), nullptr);
  Press(700, 600);
  EXPECT_EQ(screenClicks, 1);
}

TEST_F(StageWindowTest, AModalWindowIsDrawnOverTheDimmedStage) {
  // Must be on before the frame is drawn, or there is no frame to read back.
  gui::Renderer::set_keepLastFrame(true);
  // Set before the window is shown, so the layer is made with it. Black at half strength turns
  // white 255 into about 128.
  gui::Settings::modalLayerColor = {0, 0, 0, 0.5f};
  auto* root = gui::Stage::Inst();
  auto bg = gui::New<gui::Graph>();
  bg->DrawRect(1136, 640, 0, gui::Color::Black(), gui::Color::White());
  root->AddChild(bg);
  auto w = MakeWindow(0x30C030, 0, 0);
  w->modal = true;
  w->Show();
  // (1136 - 300) / 2 = 418 and (640 - 200) / 2 = 220. The sample points below are chosen from
  // these.
  w->CenterOnStage();  // 418..718 x 220..420
  EXPECT_FLOAT_EQ(w->x(), 418);
  Step(1);
  auto frame = gui::Renderer::LastFrame();
  ASSERT_NE(frame, nullptr);
  auto at = [&](int x, int y) {
    const uint8_t* p = frame->at(x, y);
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  auto near = [](std::array<int, 3> got, std::array<int, 3> want) {
    // Two steps per channel are allowed, since blending gives values such as 127.5 that can round
    // either way.
    for (int i = 0; i < 3; ++i)
      if (std::abs(got[i] - want[i]) > 2) return false;
    return true;
  };
  EXPECT_TRUE(near(at(100, 100), {128, 128, 128}));      // the white stage, dimmed by half
  EXPECT_TRUE(near(at(500, 350), {0x30, 0xC0, 0x30}));   // the window's body, not dimmed
  EXPECT_TRUE(near(at(450, 235), {0x20, 0x40, 0x80}));   // its title bar
  // 700 - 418 = 282 lies in the button's 270..300, and 235 - 220 = 15 in its height of 30.
  EXPECT_TRUE(near(at(700, 235), {0xC0, 0x30, 0x30}));   // its close button
}

class PopupMenuTest : public EngineTest {};

TEST_F(PopupMenuTest, ItemsSeparatorsGreyedCheckedAndSubMenus) {
  auto* root = gui::Stage::Inst();
  gui::PopupMenu menu;
  std::vector<std::string> chosen;
  // The caption is also the item's name, by which the calls below find it.
  menu.AddItem("Copy", [&] { chosen.push_back("copy"); });
  menu.AddSeparator();
  menu.AddItem("Paste", [&] { chosen.push_back("paste"); });
  menu.AddItem("Music", [&] { chosen.push_back("music"); });
  // No callback of its own: this item is there to open a sub menu.
  menu.AddItem("More", nullptr);
  menu.AddItemAt("First", 0, [&] { chosen.push_back("first"); });
  // Five items and the separator, which counts as a child of the list.
  ASSERT_EQ(menu.itemCount(), 6u);
  EXPECT_EQ(menu.list()->GetChildAt(0)->name(), "First");
  menu.SetItemGrayed("Paste", true);
  menu.SetItemCheckable("Music", true);
  // Shared with the menu, so the test can look at the sub menu while the item uses it.
  auto sub = std::make_shared<gui::PopupMenu>();
  sub->AddItem("Deeper", [&] { chosen.push_back("deeper"); });
  menu.SetItemSubMenu("More", sub);
  EXPECT_EQ(menu.GetItemSubMenu("More"), sub.get());

  // The place is worked out at each call, in stage coordinates, so the menu has to be shown first.
  // The name must exist, as the item is used without a check.
  auto centre = [&](const std::string& name, gui::PopupMenu& m) {
    gui::Object* item = m.GetItem(name);
    gui::Vec2 p = item->displayObject()->LocalToGlobal({item->width() / 2, item->height() / 2});
    return p;
  };
  auto press = [&](gui::Vec2 p) {
    root->OnPointerDown(p.x, p.y);
    root->OnPointerUp(p.x, p.y);
  };
  struct Case {
    const char* item;
    std::string chosen;   // "" when nothing runs
    bool stillShown;
  };
  const Case cases[] = {
      {"Copy", "copy", false},
      {"Paste", "", true},    // greyed: no choice, the menu stays
      {"Music", "music", false},
  };
  for (const auto& c : cases) {
    // Cleared for each row, so back() is this row's choice and an empty list means that nothing
    // ran.
    chosen.clear();
    menu.Show(100, 100);
    ASSERT_TRUE(menu.shown());
    press(centre(c.item, menu));
    EXPECT_EQ(chosen.empty() ? "" : chosen.back(), c.chosen) << c.item;
    EXPECT_EQ(menu.shown(), c.stillShown) << c.item;
    // Needed after the greyed row, which leaves the menu open; the next row then starts from a
    // closed one.
    menu.Hide();
  }
  EXPECT_TRUE(menu.IsItemChecked("Music"));  // a checkable item toggles on a choice
  // The sub menu opens beside its item; its choice closes both.
  chosen.clear();
  menu.Show(100, 100);
  press(centre("More", menu));
  // Without an open sub menu the place of its item, asked for below, would mean nothing.
  ASSERT_TRUE(sub->shown());
  gui::Object* more = menu.GetItem("More");
  // The left edge of the sub menu meets the right edge of its item, both in stage coordinates.
  EXPECT_FLOAT_EQ(sub->contentPane()->x(), more->displayObject()->LocalToGlobal({more->width(), 0}).x);
  press(centre("Deeper", *sub));
  EXPECT_EQ(chosen, (std::vector<std::string>{"deeper"}));
  EXPECT_FALSE(sub->shown());
  EXPECT_FALSE(menu.shown());
  // A press outside closes the menu and its open sub menu.
  menu.Show(100, 100);
  press(centre("More", menu));
  press({900, 600});
  EXPECT_FALSE(menu.shown());
  EXPECT_FALSE(sub->shown());
  EXPECT_TRUE(menu.RemoveItem("Copy"));
  EXPECT_EQ(menu.GetItem("Copy"), nullptr);
}

TEST_F(PopupMenuTest, ShownUnderATargetAtThePointerOrKeptOnTheStage) {
  auto* root = gui::Stage::Inst();
  gui::PopupMenu menu;
  menu.AddItem("One", nullptr);
  menu.AddItem("Two", nullptr);
  auto target = gui::New<gui::Button>();
  target->SetSize(80, 30);
  target->SetPosition(300, 200);
  root->AddChild(target);
  // The menu takes the target's left edge and starts at its bottom: 200 + 30 = 230.
  menu.ShowUnder(target.get());
  EXPECT_FLOAT_EQ(menu.contentPane()->x(), 300);
  EXPECT_FLOAT_EQ(menu.contentPane()->y(), 230);
  menu.Hide();
  // The stage remembers the last pointer position, which ShowAtPointer uses without a press.
  root->OnPointerMove(640, 320);
  menu.ShowAtPointer();
  EXPECT_FLOAT_EQ(menu.contentPane()->x(), 640);
  EXPECT_FLOAT_EQ(menu.contentPane()->y(), 320);
  menu.Show(5000, 5000);  // kept on the stage
  // The menu is pushed back until its right and bottom edges meet the root's, so its full size
  // still fits.
  EXPECT_FLOAT_EQ(menu.contentPane()->x(), root->width() - menu.contentPane()->width());
  EXPECT_FLOAT_EQ(menu.contentPane()->y(), root->height() - menu.contentPane()->height());
  EXPECT_TRUE(root->hasAnyPopup());
}

}  // namespace
