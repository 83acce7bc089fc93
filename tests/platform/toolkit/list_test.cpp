// Lists filled by count: itemCount with the item renderer, the pool, and scrolling an item into
// view.
#include <gtest/gtest.h>

#include <set>

#include "pack_ui_compiler.h"
#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"
#include "support/ui_package.h"

namespace {

using zarvo::test::EngineTest;

// Rows are 30 high; the list shows 100 pixels and scrolls.
const char* kSource = R"({
  "id": "lst0001", "name": "rows",
  "components": [
    {"id": "row01", "name": "Row", "extension": "button", "width": 200, "height": 30,
     "children": [{"type": "text", "name": "title", "width": 200, "height": 30, "autoSize": "none"}]},
    {"id": "scr01", "name": "Screen", "width": 400, "height": 300,
     "children": [
       {"type": "list", "name": "list", "width": 200, "height": 100, "scroll": true, "defaultItem": "Row"}
     ]}
  ]
})";

class ListTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(zarvo::test::InstallUiPackage(kSource, assets(), "ui/rows.bytes"));
    ASSERT_NE(gui::Package::AddPackage("ui/rows"), nullptr);
    screen = std::dynamic_pointer_cast<gui::Component>(gui::Package::CreateObject("rows", "Screen"));
    ASSERT_NE(screen, nullptr);
    list = screen->GetChildAs<gui::List>("list");
    ASSERT_NE(list, nullptr);
  }
  void TearDown() override {
    screen.reset();
    gui::Package::Reset();
    EngineTest::TearDown();
  }
  std::shared_ptr<gui::Component> screen;
  gui::List* list = nullptr;
};

TEST_F(ListTest, NumItemsFillsFromThePoolAndRendersEachItemInOrder) {
  std::vector<std::pair<int, gui::Object*>> rendered;
  list->renderItem = [&](int index, gui::Object* item) {
    rendered.emplace_back(index, item);
    static_cast<gui::Button*>(item)->set_title("row " + std::to_string(index));
  };
  list->set_itemCount(4);
  ASSERT_EQ(list->itemCount(), 4);
  ASSERT_EQ(rendered.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(rendered[i].first, i);
    EXPECT_EQ(rendered[i].second, list->GetChildAt(i));
    EXPECT_FLOAT_EQ(list->GetChildAt(i)->y(), 30.0f * i);  // laid out after the renderer
  }
  EXPECT_EQ(list->GetChildAtAs<gui::Button>(3)->title(), "row 3");

  // Fewer: the last items go back to the pool and come out of it again, rendered anew.
  const std::set<gui::Object*> pooled = {list->GetChildAt(2), list->GetChildAt(3)};
  rendered.clear();
  list->set_itemCount(2);
  EXPECT_EQ(list->itemCount(), 2);
  EXPECT_EQ(rendered.size(), 2u);
  list->set_itemCount(3);
  EXPECT_EQ(pooled.count(list->GetChildAt(2)), 1u);
  EXPECT_EQ(list->GetChildAtAs<gui::Button>(2)->title(), "row 2");
  list->set_itemCount(-5);
  EXPECT_EQ(list->itemCount(), 0);
}

TEST_F(ListTest, NumItemsWithoutADefaultItemAddsNothingAndWithoutARendererOnlyCounts) {
  list->set_itemCount(3);  // no renderer: items, titles untouched
  EXPECT_EQ(list->itemCount(), 3);
  list->defaultItem.clear();
  list->set_itemCount(5);  // nothing to make the two more from
  EXPECT_EQ(list->itemCount(), 3);
}

TEST_F(ListTest, ScrollToViewMovesTheLeastDistance) {
  list->set_itemCount(10);  // 300 high in a view of 100
  ASSERT_NE(list->scrollPane(), nullptr);
  struct Case {
    int index;
    float posY;
  };
  const Case cases[] = {
      {5, 80},   // rows 5 spans 150..180: its bottom at the view's bottom
      {4, 80},   // already visible (120..150 inside 80..180)
      {1, 30},   // above: its top at the view's top
      {9, 200},  // the last row: the end of the content
      {-1, 200}, // outside the list: no change
      {10, 200},
  };
  for (const auto& c : cases) {
    list->ScrollToView(c.index);
    EXPECT_FLOAT_EQ(list->scrollPane()->posY(), c.posY) << c.index;
  }
}

}  // namespace
