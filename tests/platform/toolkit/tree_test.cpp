// Trees: rows for the shown nodes, indented by depth, folders opened and closed by clicks and
// by program, the node renderer, and the selection kept across changes.
#include <gtest/gtest.h>

#include "pack_ui_compiler.h"
#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"
#include "support/ui_package.h"

namespace {

using zarvo::test::EngineTest;

// The row is a button, so the tests can read its title, and it is 20 high, which the click
// positions further down count on. Its address as a default item is the package id followed by the
// item id.
const char* kSource = R"({
  "id": "tre0001", "name": "trees",
  "components": [
    {"id": "row01", "name": "Row", "extension": "button", "width": 200, "height": 20,
     "children": [{"type": "text", "name": "title", "width": 200, "height": 20, "autoSize": "none"}]}
  ]
})";

class TreeTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(zarvo::test::InstallUiPackage(kSource, assets(), "ui/trees.bytes"));
    ASSERT_NE(gui::Package::AddPackage("ui/trees"), nullptr);
    tree = gui::New<gui::Tree>();
    tree->defaultItem = "ui://tre0001row01";
    tree->SetSize(200, 400);
    // The tree has to be on the stage for the pointer events sent to the stage to reach its rows.
    gui::Stage::Inst()->AddChild(tree);
  }
  static std::shared_ptr<gui::TreeNode> Node(const std::string& text, bool folder = false) {
    auto n = std::make_shared<gui::TreeNode>(folder);
    n->text = text;
    return n;
  }
  // Writes the shown rows as depth and title, joined by commas. The depth comes from the indent of
  // 15 pixels per level: a row at x = 30 titled "crater" becomes "2crater". The cast holds because
  // the default item is a button.
  std::string Rows() const {
    std::string out;
    for (size_t i = 0; i < tree->numChildren(); ++i) {
      auto* row = static_cast<gui::Button*>(tree->GetChildAt(i));
      out += (out.empty() ? "" : ",") + std::to_string(static_cast<int>(row->x() / 15)) + row->title();
    }
    return out;
  }
  std::shared_ptr<gui::Tree> tree;
};

TEST_F(TreeTest, FoldersOpenAndCloseAndRowsFollow) {
  auto* root = tree->rootNode();
  // AddChild takes a shared pointer and returns a plain one. The plain pointers in this test stay
  // usable because the parent nodes own their children.
  auto* maps = root->AddChild(Node("maps", true));
  maps->AddChild(Node("moon"));
  auto* deep = maps->AddChild(Node("deep", true));
  deep->AddChild(Node("crater"));
  root->AddChild(Node("help"));
  int rendered = 0;
  tree->treeNodeRender = [&](gui::TreeNode*, gui::Component*) { ++rendered; };
  std::vector<std::string> willExpand;
  tree->treeNodeWillExpand = [&](gui::TreeNode* n, bool open) { willExpand.push_back(n->text + (open ? "+" : "-")); };
  tree->Refresh();
  EXPECT_EQ(Rows(), "0maps,0help");
  struct Case {
    const char* name;
    std::function<void()> act;
    std::string rows;
  };
  // Presses and releases in the middle of a row, 20 pixels per row: row 1 is hit at y = 30. It
  // takes the row's place in the current list, so the node it reaches depends on what is open.
  auto click = [](int row) {
    gui::Stage::Inst()->OnPointerDown(50, row * 20 + 10);
    gui::Stage::Inst()->OnPointerUp(50, row * 20 + 10);
  };
  // The cases are steps of one story and each starts from the tree the one before left, so their
  // order cannot be changed. For example, closing maps leaves deep expanded inside it, and opening
  // maps again brings crater back with it.
  const Case cases[] = {
      {"a click opens a folder", [&] { click(0); }, "0maps,1moon,1deep,0help"},
      {"an inner folder, by program", [&] { deep->set_expanded(true); }, "0maps,1moon,1deep,2crater,0help"},
      {"a click on a leaf changes nothing", [&] { click(1); }, "0maps,1moon,1deep,2crater,0help"},
      {"closing the outer hides all inside", [&] { click(0); }, "0maps,0help"},
      {"it opens again as it was", [&] { maps->set_expanded(true); }, "0maps,1moon,1deep,2crater,0help"},
      {"a node removed", [&] { maps->RemoveChild(maps->GetChildAt(0)); }, "0maps,1deep,2crater,0help"},
      {"collapse all", [&] { tree->CollapseAll(); }, "0maps,0help"},
      {"expand all", [&] { tree->ExpandAll(); }, "0maps,1deep,2crater,0help"},
  };
  for (const auto& c : cases) {
    c.act();
    EXPECT_EQ(Rows(), c.rows) << c.name;
  }
  // The callback reports a click and a call to set_expanded alike, before or between other steps.
  // Reopening maps reports maps alone, not the inner folder that was still open, and collapsing or
  // expanding the whole tree adds no entry.
  EXPECT_EQ(willExpand, (std::vector<std::string>{"maps+", "deep+", "maps-", "maps+"}));
  EXPECT_GT(rendered, 10);
  // Levels start at 0 for the children of the root node, so a folder inside maps is at 1.
  EXPECT_EQ(deep->level(), 1);
  EXPECT_EQ(deep->tree(), tree.get());
  ASSERT_NE(deep->cell(), nullptr);
  EXPECT_EQ(static_cast<gui::Button*>(deep->cell())->title(), "deep");
}

TEST_F(TreeTest, SelectingANodeOpensItsFoldersAndTheSelectionStays) {
  auto* root = tree->rootNode();
  auto* a = root->AddChild(Node("a", true));
  auto* b = a->AddChild(Node("b", true));
  auto* leaf = b->AddChild(Node("leaf"));
  root->AddChild(Node("z"));
  // Both folders above the leaf are still closed here. Selecting it must open a and b, or the leaf
  // would have no row to select.
  tree->SelectNode(leaf);
  EXPECT_EQ(Rows(), "0a,1b,2leaf,0z");
  EXPECT_EQ(tree->GetSelectedNode(), leaf);
  // The new node takes row 0 and pushes the leaf from row 2 to row 3. A selection kept as a bare
  // index would now point at b.
  root->AddChildAt(Node("first"), 0);  // rows move; the selection follows its node
  EXPECT_EQ(tree->GetSelectedNode(), leaf);
  EXPECT_EQ(tree->selectedIndex(), 3);
  // A node cannot go inside itself.
  EXPECT_EQ(b->AddChild(std::static_pointer_cast<gui::TreeNode>(a->shared_from_this())), nullptr);
}

}  // namespace
