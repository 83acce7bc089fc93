// Virtual and looping lists (only the rows in view exist, rows of different sizes), selection
// modes, scrolling a row into view and fitting a list to its rows.
#include <gtest/gtest.h>

#include "pack_ui_compiler.h"
#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"
#include "support/ui_package.h"

namespace {

using zarvo::test::EngineTest;

// Rows are 30 high; the list shows 100 pixels.
const char* kSource = R"({
  "id": "vls0001", "name": "vrows",
  "components": [
    {"id": "row01", "name": "Row", "extension": "button", "width": 200, "height": 30,
     "children": [{"type": "text", "name": "title", "width": 200, "height": 30, "autoSize": "none"}]}
  ]
})";

// Every test gets one 200 by 100 list at the stage's origin, so a row's offset in the view is also
// its pointer coordinate on the stage. The list starts out plain and empty; a test picks virtual
// or looping, then the renderer, then the item count.
class VirtualListTest : public EngineTest {
 protected:
  // A failed ASSERT here keeps the test body from running, which is why the tests use the list
  // without a null check.
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(zarvo::test::InstallUiPackage(kSource, assets(), "ui/vrows.bytes"));
    ASSERT_NE(gui::Package::AddPackage("ui/vrows"), nullptr);
    list = gui::New<gui::List>();
    // The address is the package id followed directly by the component id (vls0001, row01), so a
    // change to either id in kSource must be repeated here.
    list->defaultItem = "ui://vls0001row01";
    list->SetSize(200, 100);
    list->SetPosition(0, 0);
    gui::Stage::Inst()->AddChild(list);
  }
  // Reads only the rows that exist as children, in child order. The cast is unchecked and relies
  // on every row being made from the button component Row.
  std::vector<std::string> Titles() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < list->numChildren(); ++i)
      out.push_back(static_cast<gui::Button*>(list->GetChildAt(i))->title());
    return out;
  }
  // Installs the callback that fills a row's object. With varying set, both heights are written
  // out, because an object that last showed a 60-high odd row may be reused for an even one and
  // must go back to 30.
  void Render(bool varying = false) {
    list->renderItem = [this, varying](int index, gui::Object* item) {
      ++renders;
      static_cast<gui::Button*>(item)->set_title("row " + std::to_string(index));
      if (varying) item->set_height(index % 2 == 0 ? 30 : 60);
    };
  }
  std::shared_ptr<gui::List> list;
  int renders = 0;
};

TEST_F(VirtualListTest, OnlyTheRowsInViewExist) {
  list->MakeVirtual();
  Render();
  list->set_itemCount(10000);
  EXPECT_EQ(list->itemCount(), 10000);
  // The height comes from the item count, not from the few children that exist.
  EXPECT_FLOAT_EQ(list->scrollPane()->contentHeight(), 10000 * 30);
  struct Case {
    float pos;
    std::vector<std::string> titles;
    float firstY;
  };
  // The first row is the position divided by 30, rounded down. At 45 that is row 1, whose top is
  // at 30; the view ends at 145, inside row 4 (120 to 150). The greatest position is 300000 - 100
  // = 299900, which falls in row 9996 (from 299880).
  const Case cases[] = {
      {0, {"row 0", "row 1", "row 2", "row 3"}, 0},
      {15, {"row 0", "row 1", "row 2", "row 3"}, 0},
      {30, {"row 1", "row 2", "row 3", "row 4"}, 30},
      {45, {"row 1", "row 2", "row 3", "row 4"}, 30},
      {61, {"row 2", "row 3", "row 4", "row 5"}, 60},
      {150000, {"row 5000", "row 5001", "row 5002", "row 5003"}, 150000},
      {10000 * 30 - 100, {"row 9996", "row 9997", "row 9998", "row 9999"}, 299880},
      {1e9, {"row 9996", "row 9997", "row 9998", "row 9999"}, 299880},  // clamped
  };
  for (const auto& c : cases) {
    list->scrollPane()->SetPos(0, c.pos);
    EXPECT_EQ(Titles(), c.titles) << c.pos;
    // A view cut at both ends can touch five rows: 25 to 125 would touch rows 0 to 4.
    EXPECT_LE(list->numChildren(), 5u) << c.pos;  // never more than the view holds
    EXPECT_FLOAT_EQ(list->GetChildAt(0)->y(), c.firstY) << c.pos;
    // Skipping the four characters of "row " leaves the row number.
    EXPECT_EQ(list->ChildIndexToItemIndex(0), std::stoi(c.titles[0].substr(4))) << c.pos;
  }
  // Objects are reused: a handful were ever made for ten thousand rows.
  EXPECT_LE(list->createdItemCount(), 7);
  // Row 5000 brought into view; its child index and back.
  list->ScrollToView(5000, true);
  // The row's top, 5000 * 30, meets the top of the view, so the row becomes child 0. A row without
  // an object, such as row 10, has child index -1.
  EXPECT_FLOAT_EQ(list->scrollPane()->posY(), 150000);
  EXPECT_EQ(list->ItemIndexToChildIndex(5000), 0);
  EXPECT_EQ(list->ItemIndexToChildIndex(10), -1);
  // Fewer rows than the view holds.
  list->set_itemCount(2);
  // Two rows take 60 of the 100 pixels, so nothing is left to scroll and the far position must
  // fall back to 0.
  EXPECT_EQ(Titles(), (std::vector<std::string>{"row 0", "row 1"}));
  EXPECT_FLOAT_EQ(list->scrollPane()->posY(), 0);
}

TEST_F(VirtualListTest, RowsKeepTheSizesTheirItemsWereRenderedAt) {
  list->MakeVirtual();
  Render(true);  // even rows 30 high, odd rows 60
  list->set_itemCount(100);
  list->scrollPane()->SetPos(0, 0);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"row 0", "row 1", "row 2"}));  // 0..30, 30..90, 90..120
  EXPECT_FLOAT_EQ(list->GetChildAt(1)->y(), 30);
  EXPECT_FLOAT_EQ(list->GetChildAt(2)->y(), 90);
  // Scrolling far learns the sizes of the rows it passes.
  for (float p = 0; p < 50 * 45; p += 50) list->scrollPane()->SetPos(0, p);
  // Stops here if no row exists, since the lines below read child 0.
  ASSERT_GT(list->numChildren(), 0u);
  int row = list->ChildIndexToItemIndex(0);
  // Each pair of rows takes 90 pixels, and an odd row starts 30 into its pair. Row 49, for
  // example, starts at 24 * 90 + 30 = 2190.
  float expectedY = (row / 2) * 90.0f + (row % 2) * 30.0f;
  EXPECT_FLOAT_EQ(list->GetChildAt(0)->y(), expectedY) << row;
  // Fitting the list to its first three rows: 30 + 60 + 30.
  list->ResizeToFit(3);
  // These rows are far above the view by now, so their remembered sizes must be used; at the
  // default 30 each the sum would be 90.
  EXPECT_FLOAT_EQ(list->height(), 120);
}

TEST_F(VirtualListTest, ALoopingListGoesOnFromTheLastRowToTheFirst) {
  list->SetVirtualAndLoop();
  Render();
  list->set_itemCount(10);  // one copy is 300 high
  list->scrollPane()->SetPos(0, 0);  // wrapped into the middle copy: rows 0.. still show
  EXPECT_EQ(Titles().front(), "row 0");
  // A looping list's position does not read back as it was set: one copy's height has been added
  // to the 0.
  EXPECT_FLOAT_EQ(list->scrollPane()->posY(), 300);
  list->scrollPane()->SetPos(0, 300 + 9 * 30);  // the last row, then the first again
  // The view runs from 570 to 670: row 9 ends at 600, then the next copy's rows 0, 1 and 2 follow.
  EXPECT_EQ(Titles(), (std::vector<std::string>{"row 9", "row 0", "row 1", "row 2"}));
  list->scrollPane()->SetPos(0, 300 + 300 + 45);  // past the copy's end: wrapped back
  // 645 less one copy of 300 is 345, which is 45 into the rows and so inside row 1 (30 to 60).
  EXPECT_FLOAT_EQ(list->scrollPane()->posY(), 345);
  EXPECT_EQ(Titles().front(), "row 1");
}

TEST_F(VirtualListTest, SelectionModesFromClicks) {
  auto* root = gui::Stage::Inst();
  list->set_itemCount(6);  // a plain list: rows at 0, 30, 60 (the view shows the first three)
  // Presses and releases in the middle of a row, which works only for the rows in the unscrolled
  // view. The modifiers are cleared afterwards so that they don't leak into the next click.
  auto click = [&](int row, bool ctrl = false, bool shift = false) {
    root->set_modifiers(ctrl, false, shift);
    float y = row * 30 + 15;
    root->OnPointerDown(100, y);
    root->OnPointerUp(100, y);
    root->set_modifiers(false, false, false);
  };
  struct Click {
    int row;
    bool ctrl, shift;
  };
  struct Case {
    gui::List::SelectionMode mode;
    std::vector<Click> clicks;
    std::vector<int> selection;
  };
  using M = gui::List::SelectionMode;
  // In Multiple, a plain click selects just its row, ctrl toggles one row and shift takes the
  // range from the earlier click, so 0 then shift 2 also brings in row 1. MultipleSingleClick
  // toggles without ctrl, and Single ignores ctrl.
  const Case cases[] = {
      {M::Single, {{0, false, false}, {2, false, false}}, {2}},
      {M::Single, {{0, true, false}, {2, true, false}}, {2}},
      {M::Multiple, {{0, false, false}, {2, true, false}}, {0, 2}},
      {M::Multiple, {{0, false, false}, {2, true, false}, {0, true, false}}, {2}},
      {M::Multiple, {{0, false, false}, {2, false, true}}, {0, 1, 2}},
      {M::Multiple, {{1, false, false}, {2, true, false}, {0, false, false}}, {0}},
      {M::MultipleSingleClick, {{0, false, false}, {2, false, false}}, {0, 2}},
      {M::MultipleSingleClick, {{0, false, false}, {2, false, false}, {0, false, false}}, {2}},
      {M::None, {{0, false, false}, {1, false, false}}, {}},
  };
  for (const auto& c : cases) {
    // Starts each case with nothing selected, whatever the case before it left.
    list->ClearSelection();
    list->selectionMode = c.mode;
    int items = 0;
    list->AddEventListener(gui::Events::ClickItem, [&](gui::EventContext*) { ++items; });
    for (const auto& k : c.clicks) click(k.row, k.ctrl, k.shift);
    EXPECT_EQ(list->GetSelection(), c.selection) << static_cast<int>(c.mode);
    // Each click reports its item, in mode None too, where nothing gets selected.
    EXPECT_EQ(items, static_cast<int>(c.clicks.size()));
    // The listener holds a reference to this pass's counter, so it must go before the pass ends.
    list->RemoveEventListeners(gui::Events::ClickItem);
    // The buttons show the selection.
    for (int i = 0; i < 3; ++i) {
      bool want = std::find(c.selection.begin(), c.selection.end(), i) != c.selection.end();
      EXPECT_EQ(static_cast<gui::Button*>(list->GetChildAt(i))->selected(), want) << i;
    }
  }
  list->selectionMode = M::Multiple;
  list->SelectAll();
  EXPECT_EQ(list->GetSelection().size(), 6u);
  list->ResizeToFit(4, 200);
  // Four rows need only 120, so the second argument acts as a minimum height.
  EXPECT_FLOAT_EQ(list->height(), 200);
  list->ResizeToFit(4);
  EXPECT_FLOAT_EQ(list->height(), 120);
}

TEST_F(VirtualListTest, AVirtualListSelectsRowsNotChildren) {
  list->MakeVirtual();
  Render();
  list->set_itemCount(1000);
  list->scrollPane()->SetPos(0, 300);  // rows 10..13
  auto* root = gui::Stage::Inst();
  // 45 in the view plus the scroll of 300 is 345, inside row 11 (330 to 360). That row is only
  // child 1, so an index taken from the children would give the wrong row.
  root->OnPointerDown(100, 45);  // row 11
  root->OnPointerUp(100, 45);
  EXPECT_EQ(list->selectedIndex(), 11);
  list->scrollPane()->SetPos(0, 0);
  // Rows 0 to 3 may sit on objects that showed rows 10 to 13, so a selected look must not stay on
  // a reused button.
  for (size_t i = 0; i < list->numChildren(); ++i)
    EXPECT_FALSE(static_cast<gui::Button*>(list->GetChildAt(i))->selected());
  list->scrollPane()->SetPos(0, 300);
  // The selection belongs to the row: it shows again when row 11 returns, on whichever object
  // carries it.
  EXPECT_TRUE(static_cast<gui::Button*>(list->GetChildAt(list->ItemIndexToChildIndex(11)))->selected());
}

}  // namespace
