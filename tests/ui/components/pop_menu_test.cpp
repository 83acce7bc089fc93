/*
 * Compares ZPopMenu with the toolkit's own menu to show which size relations differ: the pane no
 * longer grows with its list, while the list still takes the pane's width.
 */
#include <gtest/gtest.h>

#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"
#include "ui/components/z_pop_menu.h"

namespace Zarvo {
namespace {

using PopMenuTest = zarvo::test::EngineTest;

TEST_F(PopMenuTest, PaneNoLongerFollowsTheListsHeightButTheListFollowsItsWidth) {
  gui::PopupMenu plain;
  ZPopMenu ours;
  ASSERT_NE(ours.contentPane(), nullptr);
  ASSERT_NE(ours.list(), nullptr);
  EXPECT_TRUE(plain.contentPane()->hasRelation(plain.list(), gui::RelationKind::Height));
  EXPECT_FALSE(ours.contentPane()->hasRelation(ours.list(), gui::RelationKind::Height));
  EXPECT_TRUE(ours.list()->hasRelation(ours.contentPane(), gui::RelationKind::Width));

  // Taken before items are added, as the height both panes are measured against.
  const float paneHeight = ours.contentPane()->height();
  // Both menus get the same items, so the plain one proves that they are enough to make a
  // following pane grow.
  for (auto* menu : {static_cast<gui::PopupMenu*>(&plain), static_cast<gui::PopupMenu*>(&ours)}) {
    menu->AddItem("one", nullptr);
    menu->AddItem("two", nullptr);
  }
  ASSERT_GT(ours.list()->height(), 0);
  EXPECT_FLOAT_EQ(ours.contentPane()->height(), paneHeight);
  EXPECT_GT(plain.contentPane()->height(), paneHeight);

  ours.contentPane()->set_width(300);
  EXPECT_FLOAT_EQ(ours.list()->width(), 300);
}

}  // namespace
}  // namespace Zarvo
