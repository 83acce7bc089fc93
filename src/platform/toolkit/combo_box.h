// ComboBox: a label (title and icon show the selected item) that opens a dropdown list of
// its items on a click. Items have a title, and may have a value and an icon; at most
// visibleItemCount rows show at once (the list scrolls past that). The dropdown opens below
// the box (above it when there is no room, or always in one direction when asked) and closes on
// a choice or a press outside it. A choice sets the selection and dispatches Changed.
//
// The dropdown is built on first open: from dropdownURL (a component with a list named
// "list", whose default item makes the rows) when set, else a plain white panel with text rows.
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/widgets.h"

namespace gui {

class ComboBox : public Label {
 public:
  enum class PopupDirection : uint8_t { Auto = 0, Up = 1, Down = 2 };
  ComboBox();
  ~ComboBox() override;

  const std::vector<std::string>& items() const { return _items; }
  void set_items(std::vector<std::string> items);
  const std::vector<std::string>& values() const { return _values; }
  void set_values(std::vector<std::string> values) { _values = std::move(values); }
  const std::vector<std::string>& icons() const { return _icons; }
  void set_icons(std::vector<std::string> icons);
  // -1: nothing selected. Setting it shows the item's title and icon; no Changed.
  int selectedIndex() const { return _selectedIndex; }
  void set_selectedIndex(int index);
  // The selected item's value ("" when none); setting selects the first item with that value.
  std::string value() const;
  void set_value(const std::string& v);
  int visibleItemCount() const { return _visibleItemCount; }
  void set_visibleItemCount(int n) { _visibleItemCount = n < 1 ? 1 : n; }
  PopupDirection popupDirection = PopupDirection::Auto;
  std::string dropdownURL;

  void ShowDropdown();
  void HideDropdown();
  bool dropdownShown() const;
  Component* dropdown() const { return _dropdown.get(); }
  List* list() const { return _list; }

 protected:
  void ConstructWidget(ByteBuffer& buffer) override;
  void OnCreated() override;

 private:
  void BuildDropdown();
  void FillList();
  void OnChoice(EventContext* context);
  std::vector<std::string> _items, _values, _icons;
  int _selectedIndex = -1;
  int _visibleItemCount = 10;
  std::shared_ptr<Component> _dropdown;
  List* _list = nullptr;
  bool _plain = false;
  int _closedOnPress = -1, _pressOpened = -1;
};

}  // namespace gui
