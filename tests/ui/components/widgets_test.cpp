/*
 * Checks how the host's list, tree, button and component classes behave when a package creates
 * them. One JSON package is compiled and added before each test; the tests build its components by
 * name and look at their object state or at pixels of the rendered stage. The mask tests set
 * scrolling lists against a plain one, and the icon tests follow one icon address into a button's
 * extra loaders.
 */
#include <gtest/gtest.h>

#include "ui/components/package_support.h"
#include "ui/components/render_support.h"
#include "ui/components/ui_fixture.h"
#include "ui/components/z_button.h"
#include "ui/components/z_component.h"
#include "ui/components/z_list.h"

namespace Zarvo {
namespace {

using zarvo::test::PixelAt;
using zarvo::test::RenderNow;

// Lists and trees with and without scrolling, buttons with two, one or no extra icon loaders.
const char* kWidgets = R"({
  "id": "wdgt0001", "name": "widgets",
  "images": [{"id": "dot0", "name": "dot", "color": "#00FF00", "width": 4, "height": 4}],
  "components": [
    {"id": "row0", "name": "Row", "width": 400, "height": 60, "children": [
      {"type": "graph", "name": "fill", "width": 400, "height": 60, "fill": "#FF0000"}]},
    {"id": "lst0", "name": "Lists", "width": 800, "height": 600, "children": [
      {"type": "list", "name": "scrolling", "width": 200, "height": 100, "scroll": true,
       "defaultItem": "Row", "items": [{}, {}, {}, {}]},
      {"type": "list", "name": "plain", "x": 400, "width": 200, "height": 100,
       "defaultItem": "Row", "items": [{}, {}]},
      {"type": "tree", "name": "tree", "y": 300, "width": 150, "height": 80, "scroll": true,
       "defaultItem": "Row", "items": [{}, {}, {}]}
    ]},
    {"id": "btn2", "name": "TwoIcons", "extension": "button", "width": 120, "height": 40,
     "icon": "ui://wdgt0001dot0", "children": [
       {"type": "loader", "name": "icon", "width": 20, "height": 20},
       {"type": "loader", "name": "icon0", "width": 20, "height": 20},
       {"type": "loader", "name": "icon1", "width": 20, "height": 20}]},
    {"id": "btn1", "name": "OneIcon", "extension": "button", "width": 120, "height": 40,
     "icon": "ui://wdgt0001dot0", "children": [
       {"type": "loader", "name": "icon", "width": 20, "height": 20},
       {"type": "loader", "name": "icon0", "width": 20, "height": 20}]},
    {"id": "btn0", "name": "NoIcons", "extension": "button", "width": 120, "height": 40,
     "icon": "ui://wdgt0001dot0", "children": [
       {"type": "loader", "name": "icon", "width": 20, "height": 20}]},
    {"id": "btnG", "name": "GraphIcon", "extension": "button", "width": 120, "height": 40,
     "children": [
       {"type": "loader", "name": "icon", "width": 20, "height": 20},
       {"type": "graph", "name": "icon0", "width": 20, "height": 20},
       {"type": "loader", "name": "icon1", "width": 20, "height": 20}]},
    {"id": "btnE", "name": "Empty", "extension": "button", "width": 120, "height": 40}
  ]
})";

class WidgetsTest : public zarvo::test::UiClassesTest {
 protected:
  // The base set-up comes first because it registers the host's UI classes, which the objects made
  // from the package are to use.
  void SetUp() override {
    UiClassesTest::SetUp();
    // A failed ASSERT here makes googletest skip the test body, so no test runs without the
    // package.
    ASSERT_NE(zarvo::test::AddCompiledPackage(kWidgets).package, nullptr);
  }
  template <class T>
  std::shared_ptr<T> Make(const char* name) {
    // A missing component or one of another class both give null. That is reported with the name
    // but does not end the test; the null goes back to the caller.
    auto made = std::dynamic_pointer_cast<T>(gui::Package::CreateObject("widgets", name));
    EXPECT_NE(made, nullptr) << name;
    return made;
  }
  // The marker text keeps a child that is missing or no loader apart from a loader whose url is
  // empty, which gives "".
  static std::string UrlOf(gui::Component& c, const char* child) {
    auto* loader = c.GetChildAs<gui::Loader>(child);
    return loader ? loader->url() : "(no loader)";
  }
};

TEST_F(WidgetsTest, FactoryMakesTheHostsClassesFromPackages) {
  auto lists = Make<ZComponent>("Lists");
  ASSERT_NE(lists, nullptr);
  EXPECT_NE(lists->GetChildAs<ZList>("scrolling"), nullptr);
  EXPECT_NE(lists->GetChildAs<ZTree>("tree"), nullptr);
  EXPECT_NE(Make<ZButton>("TwoIcons"), nullptr);
  // The rows come from the list's defaultItem and not from a call of Make, so this covers the
  // list's own way of creating objects.
  auto row = lists->GetChildAs<ZList>("plain")->GetChildAt(0);
  EXPECT_NE(dynamic_cast<ZComponent*>(row), nullptr);
}

TEST_F(WidgetsTest, OnlyScrollingListsAndTreesAreMaskedAtTheirSize) {
  auto lists = Make<ZComponent>("Lists");
  auto* scrolling = lists->GetChildAs<ZList>("scrolling");
  auto* plain = lists->GetChildAs<ZList>("plain");
  auto* tree = lists->GetChildAs<ZTree>("tree");
  ASSERT_TRUE(scrolling && plain && tree);

  EXPECT_EQ(plain->_shape, nullptr);
  EXPECT_EQ(plain->rootContainer()->mask(), nullptr);

  for (gui::Component* list : {static_cast<gui::Component*>(scrolling), static_cast<gui::Component*>(tree)}) {
    // ZList and ZTree each have their own _shape, so the loop over the common base picks it by
    // comparing pointers.
    auto shape = list == scrolling ? scrolling->_shape : tree->_shape;
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(list->rootContainer()->mask(), shape);
    // -1 means not found: the mask has to be a child of the container it masks as well.
    EXPECT_NE(list->rootContainer()->GetChildIndex(shape.get()), -1);
    EXPECT_FLOAT_EQ(shape->width(), list->width());
    EXPECT_FLOAT_EQ(shape->height(), list->height());
    EXPECT_FLOAT_EQ(shape->x(), 0);
    EXPECT_FLOAT_EQ(shape->y(), 0);
    EXPECT_FALSE(shape->isEmpty());
    EXPECT_EQ(shape->fillColor(), gui::Color::Black());
  }

  // Growing from 200 × 100 must take the mask along and leave it at the origin.
  scrolling->SetSize(300, 200);
  EXPECT_FLOAT_EQ(scrolling->_shape->width(), 300);
  EXPECT_FLOAT_EQ(scrolling->_shape->height(), 200);
  EXPECT_FLOAT_EQ(scrolling->_shape->x(), 0);
  EXPECT_FLOAT_EQ(scrolling->_shape->y(), 0);
}

TEST_F(WidgetsTest, ScrollingListClipsItsRowsOnScreen) {
  auto lists = Make<ZComponent>("Lists");
  stage().AddChild(lists);
  RenderNow();
  auto red = [](zarvo::test::Rgba p) { return p.r > 240 && p.g < 15; };
  // Rows are 400 wide: the scrolling list (200 × 100) cuts them, the plain one does not.
  EXPECT_TRUE(red(PixelAt(150, 50)));
  // Both points lie outside the 200 × 100 list but within its content, 400 wide and 4 × 60 = 240
  // high, so only the mask can keep them from being red.
  EXPECT_FALSE(red(PixelAt(250, 50)));
  EXPECT_FALSE(red(PixelAt(150, 150)));
  // The plain list starts at x 400 and is 200 wide; 700 is past its right edge but still inside
  // its 400 wide row.
  EXPECT_TRUE(red(PixelAt(700, 50)));
  // Resized, the mask follows.
  lists->GetChild("scrolling")->SetSize(300, 200);
  RenderNow();
  // This point was outside the old size on both axes and is inside 300 × 200; x 350 is still cut
  // off.
  EXPECT_TRUE(red(PixelAt(250, 150)));
  EXPECT_FALSE(red(PixelAt(350, 50)));
}

TEST_F(WidgetsTest, ButtonWithBothIconLoadersShowsItsIconInAllThree) {
  auto button = Make<ZButton>("TwoIcons");
  ASSERT_TRUE(button->_iconList.has_value());
  // Only "icon0" and "icon1" are counted; the button's own "icon" is not in the list.
  EXPECT_EQ(button->_iconList->size(), 2u);
  const std::string dot = "ui://wdgt0001dot0";
  EXPECT_EQ(UrlOf(*button, "icon"), dot);
  EXPECT_EQ(UrlOf(*button, "icon0"), dot);
  EXPECT_EQ(UrlOf(*button, "icon1"), dot);
  button->set_icon("img/other.png");
  EXPECT_EQ(button->icon(), "img/other.png");
  EXPECT_EQ(UrlOf(*button, "icon0"), "img/other.png");
  EXPECT_EQ(UrlOf(*button, "icon1"), "img/other.png");
}

TEST_F(WidgetsTest, ButtonWithOnlyIcon0ReachesItFromTheNextIconWrite) {
  auto button = Make<ZButton>("OneIcon");
  ASSERT_TRUE(button->_iconList.has_value());
  EXPECT_EQ(button->_iconList->size(), 1u);
  EXPECT_EQ(UrlOf(*button, "icon"), "ui://wdgt0001dot0");
  EXPECT_EQ(UrlOf(*button, "icon0"), "");
  // The address is the one the button already has, so the setter may not return early on an equal
  // value: this write is what fills "icon0".
  button->set_icon("ui://wdgt0001dot0");
  EXPECT_EQ(UrlOf(*button, "icon0"), "ui://wdgt0001dot0");
}

TEST_F(WidgetsTest, ButtonsWithoutIconLoadersKeepNoList) {
  // Three ways to end up without a list: no "icon0" at all, an "icon0" that is a graph, and no
  // children whatever. The icon property must still return what was written.
  for (const char* name : {"NoIcons", "GraphIcon", "Empty"}) {
    SCOPED_TRACE(name);
    auto button = Make<ZButton>(name);
    EXPECT_FALSE(button->_iconList.has_value());
    button->set_icon("ui://wdgt0001dot0");
    EXPECT_EQ(button->icon(), "ui://wdgt0001dot0");
  }
  // "icon0" not a loader stops the search: "icon1" is not driven either.
  auto graphIcon = Make<ZButton>("GraphIcon");
  graphIcon->set_icon("ui://wdgt0001dot0");
  EXPECT_EQ(UrlOf(*graphIcon, "icon1"), "");
}

}  // namespace
}  // namespace Zarvo
