// Tree: a list that shows a tree of nodes, one row per node whose ancestors are all
// expanded, indented by its depth. Folder rows come from folderItem (or the default item), leaf
// rows from the default item; a click on a folder's row expands or collapses it. The node
// renderer fills each row (its title and icon are set first). Rows are rebuilt when the tree
// changes. Main thread only.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/widgets.h"

namespace gui {

class Tree;

class TreeNode : public std::enable_shared_from_this<TreeNode> {
 public:
  explicit TreeNode(bool isFolder = false) : _folder(isFolder) {}
  bool isFolder() const { return _folder; }
  TreeNode* parent() const { return _parent; }
  Tree* tree() const;
  std::string text, icon;
  std::any data;
  bool expanded() const { return _expanded; }
  void set_expanded(bool v);
  // The root's children are at level 0.
  int level() const;
  size_t numChildren() const { return _children.size(); }
  TreeNode* GetChildAt(size_t i) const { return i < _children.size() ? _children[i].get() : nullptr; }
  TreeNode* AddChild(std::shared_ptr<TreeNode> child);
  TreeNode* AddChildAt(std::shared_ptr<TreeNode> child, size_t index);
  void RemoveChild(TreeNode* child);
  void RemoveChildren();
  // The row showing the node, or null while it is not shown.
  Object* cell() const { return _cell; }

 private:
  friend class Tree;
  void Changed();
  bool _folder, _expanded = false;
  TreeNode* _parent = nullptr;
  Tree* _tree = nullptr;  // set on the root node only
  std::vector<std::shared_ptr<TreeNode>> _children;
  Object* _cell = nullptr;
};

class Tree : public List {
 public:
  Tree();
  ~Tree() override;
  TreeNode* rootNode() const { return _root.get(); }
  float indent = 15;
  std::string folderItem;
  std::function<void(TreeNode*, Component*)> treeNodeRender;
  // Before a folder opens (true) or closes (false).
  std::function<void(TreeNode*, bool)> treeNodeWillExpand;
  // The shown nodes, in row order.
  const std::vector<TreeNode*>& shownNodes() const { return _shown; }
  TreeNode* GetSelectedNode() const;
  void SelectNode(TreeNode* node);
  void ExpandAll(TreeNode* from = nullptr);
  void CollapseAll(TreeNode* from = nullptr);
  // Builds the rows again (done after every change of the tree).
  void Refresh();

 protected:
  void OnCreated() override;

 private:
  friend class TreeNode;
  void Collect(TreeNode* node);
  std::shared_ptr<TreeNode> _root;
  std::vector<TreeNode*> _shown;
  bool _refreshing = false;
};

}  // namespace gui
