/*
 * Turns a tree of nodes into the rows of a list and keeps the two in step. A change to a node
 * climbs the parent links to the root, which holds the link to its Tree, and calls Refresh there.
 * Refresh flattens the open part of the tree into _shown and adds rows in the same order, so a
 * row's index finds its node for clicks and selection.
 */
#include "platform/toolkit/tree.h"

#include <algorithm>

#include "platform/toolkit/text.h"

namespace gui {

Tree* TreeNode::tree() const {
  const TreeNode* n = this;
  while (n->_parent) n = n->_parent;
  return n->_tree;
}

int TreeNode::level() const {
  int l = -1;
  for (const TreeNode* n = _parent; n; n = n->_parent) ++l;
  return l;
}

void TreeNode::Changed() {
  // A node outside a Tree finds none here, so a branch can be built up first without rebuilding
  // rows.
  if (Tree* t = tree()) t->Refresh();
}

void TreeNode::set_expanded(bool v) {
  if (!_folder || v == _expanded) return;
  // Runs before the flag changes, so the callback still reads the old expanded() and can add
  // children that the rebuild below then shows.
  if (Tree* t = tree(); t && t->treeNodeWillExpand) t->treeNodeWillExpand(this, v);
  _expanded = v;
  Changed();
}

TreeNode* TreeNode::AddChild(std::shared_ptr<TreeNode> child) { return AddChildAt(std::move(child), _children.size()); }

TreeNode* TreeNode::AddChildAt(std::shared_ptr<TreeNode> child, size_t index) {
  if (!child || child.get() == this) return nullptr;
  for (TreeNode* a = this; a; a = a->_parent)
    if (a == child.get()) return nullptr;  // no node inside itself
  // Leaving the old parent comes first, so within one parent the index counts without the child:
  // moving A to 2 in A, B, C gives B, C, A.
  if (child->_parent) child->_parent->RemoveChild(child.get());
  child->_parent = this;
  _children.insert(_children.begin() + static_cast<std::ptrdiff_t>(std::min(index, _children.size())), child);
  Changed();
  return child.get();
}

void TreeNode::RemoveChild(TreeNode* child) {
  auto it = std::find_if(_children.begin(), _children.end(), [&](auto& c) { return c.get() == child; });
  if (it == _children.end()) return;
  // Holds the node through Changed, because Refresh still reads the old _shown and clears _cell on
  // its nodes.
  auto keep = *it;
  _children.erase(it);
  keep->_parent = nullptr;
  Changed();
}

void TreeNode::RemoveChildren() {
  for (auto& c : _children) c->_parent = nullptr;
  _children.clear();
  Changed();
}

Tree::Tree() : _root(std::make_shared<TreeNode>(true)) {
  _root->_expanded = true;
  _root->_tree = this;
}

Tree::~Tree() { _root->_tree = nullptr; }

void Tree::OnCreated() {
  List::OnCreated();
  AddEventListener(Events::ClickItem, [this](EventContext* c) {
    auto item = c->dataObject();
    int row = item ? GetChildIndex(item.get()) : -1;
    if (row < 0 || static_cast<size_t>(row) >= _shown.size()) return;
    TreeNode* node = _shown[static_cast<size_t>(row)];
    if (node->isFolder()) node->set_expanded(!node->expanded());
  });
}

void Tree::Collect(TreeNode* node) {
  for (auto& c : node->_children) {
    _shown.push_back(c.get());
    if (c->_folder && c->_expanded) Collect(c.get());
  }
}

void Tree::Refresh() {
  // Stops a change made inside treeNodeRender from rebuilding _shown while the loop below walks
  // it.
  if (_refreshing) return;
  _refreshing = true;
  TreeNode* selected = GetSelectedNode();
  for (TreeNode* n : _shown) n->_cell = nullptr;
  _shown.clear();
  Collect(_root.get());
  ReturnAllToPool();
  int selectedRow = -1;
  for (size_t k = 0; k < _shown.size(); ++k) {
    TreeNode* node = _shown[k];
    std::string url = node->_folder && !folderItem.empty() ? folderItem : defaultItem;
    Object* row = AddPooledItem(url);
    if (!row) break;
    node->_cell = row;
    if (auto* b = dynamic_cast<Button*>(row)) {
      b->set_title(node->text);
      if (!node->icon.empty()) b->set_icon(node->icon);
    } else if (auto* l = dynamic_cast<Label*>(row)) {
      l->set_title(node->text);
      if (!node->icon.empty()) l->set_icon(node->icon);
    }
    // The indent: a child named "indent" takes the width, else the row moves right.
    auto* com = dynamic_cast<Component*>(row);
    float by = indent * static_cast<float>(node->level());
    if (Object* ind = com ? com->GetChild("indent") : nullptr) ind->set_width(by);
    else row->set_x(by);
    if (treeNodeRender && com) treeNodeRender(node, com);
    if (node == selected) selectedRow = static_cast<int>(k);
  }
  RefreshLayout();
  // Selection follows the node, not the row: when a folder above opens with two children, selected
  // row 3 becomes 5. A node now hidden leaves -1.
  set_selectedIndex(selectedRow);
  _refreshing = false;
}

TreeNode* Tree::GetSelectedNode() const {
  int i = selectedIndex();
  return i >= 0 && static_cast<size_t>(i) < _shown.size() ? _shown[static_cast<size_t>(i)] : nullptr;
}

void Tree::SelectNode(TreeNode* node) {
  // Its folders open so that it shows.
  _refreshing = true;
  // Sets the field directly, so treeNodeWillExpand is not called and one Refresh serves all the
  // ancestors.
  for (TreeNode* p = node ? node->_parent : nullptr; p && p != _root.get(); p = p->_parent) p->_expanded = true;
  _refreshing = false;
  Refresh();
  auto it = std::find(_shown.begin(), _shown.end(), node);
  set_selectedIndex(it == _shown.end() ? -1 : static_cast<int>(it - _shown.begin()));
}

void Tree::ExpandAll(TreeNode* from) {
  std::function<void(TreeNode*)> walk = [&](TreeNode* n) {
    if (n->_folder) n->_expanded = true;
    for (auto& c : n->_children) walk(c.get());
  };
  walk(from ? from : _root.get());
  Refresh();
}

void Tree::CollapseAll(TreeNode* from) {
  std::function<void(TreeNode*)> walk = [&](TreeNode* n) {
    // Nested folders close too, so opening one again shows its subfolders closed.
    if (n->_folder && n != _root.get()) n->_expanded = false;
    for (auto& c : n->_children) walk(c.get());
  };
  walk(from ? from : _root.get());
  Refresh();
}

}  // namespace gui
