// A popup menu: a content pane (from Settings::popupMenu, or a plain white panel when that is
// not set) holding a list named "list". The list follows the pane's width and the pane
// follows the list's height. Items are buttons named by their caption; separators are thin
// lines (Settings::popupMenuSeparator when set). Greyed items take no clicks; checkable items
// show a check mark while checked; an item with a sub menu opens it beside itself when it is
// clicked or the pointer rolls over it. The menu is a stage popup: a press outside it (and
// outside its open sub menus) closes it, and so does a choice.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/widgets.h"

namespace gui {

class PopupMenu {
 public:
  explicit PopupMenu(const std::string& resourceURL = "");
  virtual ~PopupMenu();
  PopupMenu(const PopupMenu&) = delete;
  PopupMenu& operator=(const PopupMenu&) = delete;
  Component* contentPane() const { return _contentPane.get(); }
  List* list() const { return _list; }
  // Adds an item (a button from the list's default item, or a plain button) with a caption;
  // the callback runs when it is chosen.
  Button* AddItem(const std::string& caption, std::function<void()> callback);
  Button* AddItemAt(const std::string& caption, int index, std::function<void()> callback);
  void AddSeparator();
  // Items by caption (the first of that name), or null.
  Button* GetItem(const std::string& caption) const;
  bool RemoveItem(const std::string& caption);
  void SetItemText(const std::string& caption, const std::string& text);
  void SetItemGrayed(const std::string& caption, bool grayed);
  void SetItemCheckable(const std::string& caption, bool checkable);
  void SetItemChecked(const std::string& caption, bool checked);
  bool IsItemChecked(const std::string& caption) const;
  void SetItemSubMenu(const std::string& caption, std::shared_ptr<PopupMenu> subMenu);
  PopupMenu* GetItemSubMenu(const std::string& caption) const;
  size_t itemCount() const;
  void ClearItems();
  // Shows the menu on the stage with its top-left corner at (x, y) in stage units (kept on the
  // stage), under `target` (above it when there is no room), or at the last pointer position.
  void Show(float x, float y);
  void ShowUnder(Object* target);
  void ShowAtPointer();
  // Hides the menu and its sub menus.
  void Hide();
  bool shown() const;

 protected:
  struct Entry {
    std::weak_ptr<Object> item;
    bool checkable = false, checked = false, separator = false;
    std::shared_ptr<PopupMenu> subMenu;
    std::function<void()> callback;
  };
  Entry* Find(const std::string& caption);
  const Entry* Find(const std::string& caption) const;
  void Choose(Button* item);
  void OpenSubMenu(Entry& e, Object* item);
  void UpdateLook(Entry& e);
  void FitHeight();
  std::shared_ptr<Component> _contentPane;
  List* _list = nullptr;
  bool _plain = false;
  std::vector<Entry> _entries;
  PopupMenu* _parentMenu = nullptr;
};

}  // namespace gui
