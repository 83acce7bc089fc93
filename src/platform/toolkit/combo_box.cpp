/*
 * Keeps a label's title and icon in step with one selected index and offers the items in a popup
 * list. A click leads to ShowDropdown, which builds the popup once, refills its rows from the
 * current items and hands it to the stage. A click on a row comes back through OnChoice, which
 * closes the popup, moves the selection and reports the change. Setting the selection from code
 * goes through set_selectedIndex and reports nothing. Two recorded press counts tell a click that
 * opens the list from one whose press has just closed it.
 */
#include "platform/toolkit/combo_box.h"

#include <algorithm>

#include "platform/toolkit/loader.h"
#include "platform/toolkit/stage.h"
#include "platform/toolkit/text.h"
#include "platform/toolkit/package.h"

namespace gui {
namespace {
constexpr float kPlainRowHeight = 28;
const Color kRowSelected = Color::FromRgb(0xCCE0FF);
}  // namespace

ComboBox::ComboBox() = default;

// The dropdown is shown by the stage and is not a child of this box, so disposing the box's
// children would not reach it.
ComboBox::~ComboBox() {
  if (_dropdown) _dropdown->Dispose();
}

void ComboBox::OnCreated() {
  Label::OnCreated();
  set_opaque(true);
  AddEventListener(Events::TouchBegin, [this](EventContext*) {
    // The press that closed the open dropdown does not open it again.
    if (Stage::exists()) _pressOpened = Stage::Inst()->pressCount();
  });
  AddEventListener(Events::Click, [this](EventContext*) {
    // If the dropdown leaves the stage during press 7 and the box also records 7 on touch, this
    // click is dropped; the next press records 8 and opens the list. -1 means that no closing
    // press is remembered.
    if (_closedOnPress >= 0 && _closedOnPress == _pressOpened) return;
    if (dropdownShown()) HideDropdown();
    else ShowDropdown();
  });
}

void ComboBox::set_items(std::vector<std::string> items) {
  _items = std::move(items);
  // With index 4 and three new items, the index falls to -1 here and then to 0 below, so a
  // non-empty list ends up with a selection. Values and icons are left as they were.
  if (_selectedIndex >= static_cast<int>(_items.size())) _selectedIndex = -1;
  set_selectedIndex(_selectedIndex < 0 && !_items.empty() ? 0 : _selectedIndex);
}

void ComboBox::set_icons(std::vector<std::string> icons) {
  _icons = std::move(icons);
  set_selectedIndex(_selectedIndex);
}

void ComboBox::set_selectedIndex(int index) {
  if (index < 0 || index >= static_cast<int>(_items.size())) index = -1;
  _selectedIndex = index;
  set_title(index >= 0 ? _items[index] : "");
  // Without an icon list the label's own icon is left alone. With one, an item past its end clears
  // the icon.
  if (!_icons.empty()) set_icon(index >= 0 && index < static_cast<int>(_icons.size()) ? _icons[index] : "");
}

std::string ComboBox::value() const {
  if (_selectedIndex < 0 || _selectedIndex >= static_cast<int>(_values.size())) return "";
  return _values[_selectedIndex];
}

void ComboBox::set_value(const std::string& v) {
  auto it = std::find(_values.begin(), _values.end(), v);
  // An unknown value clears the selection, and so does a value whose position lies beyond the
  // items.
  set_selectedIndex(it == _values.end() ? -1 : static_cast<int>(it - _values.begin()));
}

bool ComboBox::dropdownShown() const { return _dropdown && _dropdown->parent() && _dropdown->onStage(); }

void ComboBox::BuildDropdown() {
  if (_dropdown) return;
  if (!dropdownURL.empty()) {
    _dropdown = std::dynamic_pointer_cast<Component>(Package::CreateObjectFromURL(dropdownURL));
    if (_dropdown) _list = _dropdown->GetChildAs<List>("list");
    // A resource that cannot be made, is not a component or has no "list" child falls back to the
    // plain panel. _list is a bare pointer into the dropdown's tree, so it is valid as long as
    // _dropdown holds that tree.
    if (!_list) _dropdown.reset();
  }
  if (!_dropdown) {
    _plain = true;
    _dropdown = New<Component>();
    auto bg = New<Graph>();
    bg->set_name("bg");
    bg->DrawRect(10, 10, 1, Color::FromRgb(0x808080), Color::White());
    _dropdown->AddChild(bg);
    auto list = New<List>();
    list->set_name("list");
    list->SetPosition(1, 1);
    _dropdown->AddChild(list);
    _list = list.get();
    // The background was added first, so it lies behind the list, and it follows the size that
    // FillList gives the panel later.
    bg->AddRelation(_dropdown.get(), RelationKind::Size);
  }
  if (!_list->scrollPane()) _list->SetupScroll();
  _list->AddEventListener(Events::ClickItem, [this](EventContext* c) { OnChoice(c); });
  _dropdown->AddEventListener(Events::RemovedFromStage, [this](EventContext*) {
    _closedOnPress = Stage::exists() ? Stage::Inst()->pressCount() : -1;
  });
}

// Runs at each opening, so items, icons and a selection changed while the list was closed show up
// without further notice.
void ComboBox::FillList() {
  _list->ReturnAllToPool();
  const float width = std::max(20.0f, rawWidth());
  for (size_t i = 0; i < _items.size(); ++i) {
    Object* row = nullptr;
    if (!_plain && !_list->defaultItem.empty()) row = _list->AddPooledItem();
    // Plain dropdowns, and templates without a default item or whose pool gives no row, get a
    // button made by hand.
    if (!row) {
      auto b = New<Button>();
      auto bg = New<Graph>();
      bg->set_name("bg");
      bg->DrawRect(width - 2, kPlainRowHeight, 0, Color::White(), Color::White());
      b->AddChild(bg);
      auto title = New<Text>();
      title->set_name("title");
      TextFormat f = title->textFormat();
      f.size = 16;
      title->set_textFormat(f);
      title->SetPosition(6, 4);
      b->AddChild(title);
      b->SetSize(width - 2, kPlainRowHeight);
      b->set_opaque(true);
      row = _list->AddChild(b);
    }
    if (auto* b = dynamic_cast<Button*>(row)) {
      // Plain rows have no title object bound from a package: find it by name.
      if (auto* t = b->GetChildAs<Text>("title")) t->set_text(_items[i]);
      b->set_title(_items[i]);
      if (i < _icons.size()) b->set_icon(_icons[i]);
    } else if (auto* l = dynamic_cast<Label*>(row)) {
      l->set_title(_items[i]);
      if (i < _icons.size()) l->set_icon(_icons[i]);
    }
    if (auto* rc = dynamic_cast<Component*>(row); rc && _plain)
      if (auto* bg = rc->GetChildAs<Graph>("bg"))
        bg->shape()->set_fillColor(static_cast<int>(i) == _selectedIndex ? kRowSelected : Color::White());
  }
  _list->set_selectedIndex(_selectedIndex);
  _list->RefreshLayout();
  float rowHeight = _list->numChildren() > 0 ? _list->GetChildAt(0)->height() : kPlainRowHeight;
  int rows = std::min<int>(_visibleItemCount, static_cast<int>(_items.size()));
  // Rows are taken to be as tall as the first one. Three plain rows of 28 with no gap give 84, and
  // the panel becomes 86 for its one-unit border; 25 items with the default limit of 10 give 280.
  float listHeight = rows * rowHeight + std::max(0, rows - 1) * _list->lineGap();
  _list->SetSize(_plain ? width - 2 : _list->width(), listHeight);
  if (_plain) _dropdown->SetSize(width, listHeight + 2);
  else _dropdown->SetSize(_dropdown->width(), _list->y() + listHeight + (_dropdown->height() - _list->y() - _list->height()));
  if (_selectedIndex >= 0) _list->ScrollToView(_selectedIndex);
}

void ComboBox::ShowDropdown() {
  if (_items.empty() || !onStage()) return;
  BuildDropdown();
  FillList();
  auto* root = Stage::Inst();
  root->ShowPopup(_dropdown, this);
  // A fixed direction overrides the y left by ShowPopup, so this has to come after it. With the
  // box's top at 300 and a dropdown 86 high, Up gives 214.
  if (popupDirection != PopupDirection::Auto && _displayObject) {
    Vec2 top = root->rootContainer()->GlobalToLocal(_displayObject->LocalToGlobal({0, 0}));
    float y = popupDirection == PopupDirection::Up ? top.y - _dropdown->height() : top.y + height();
    _dropdown->set_y(y);
  }
}

void ComboBox::HideDropdown() {
  if (_dropdown && Stage::exists()) Stage::Inst()->HidePopup(_dropdown.get());
}

void ComboBox::OnChoice(EventContext* context) {
  auto item = context->dataObject();
  int index = item ? _list->GetChildIndex(item.get()) : -1;
  HideDropdown();
  // Hiding the list sets the press mark through the removal listener, so the mark is cleared after
  // HideDropdown, not before.
  _closedOnPress = -1;
  if (index < 0 || index == _selectedIndex) return;
  // The selection moves before Changed goes out, so listeners read the new value. Choosing the
  // current row again returns above without an event.
  set_selectedIndex(index);
  DispatchEvent(Events::Changed);
}

// Extension: title and icon (a label's), then the items (title, value, icon), the visible
// item count, the popup direction and the dropdown resource.
void ComboBox::ConstructWidget(ByteBuffer& buffer) {
  Label::ConstructWidget(buffer);
  int count = buffer.ReadUshort();
  std::vector<std::string> items, values, icons;
  for (int i = 0; i < count && buffer.ok(); ++i) {
    items.push_back(buffer.ReadString());
    values.push_back(buffer.ReadString());
    icons.push_back(buffer.ReadString());
  }
  int visible = buffer.ReadUshort();
  int direction = buffer.ReadByte();
  std::string dropdown = buffer.ReadString();
  // Everything is read into locals first, so truncated data leaves the items, values and dropdown
  // settings untouched.
  if (!buffer.ok()) return;
  bool anyIcon = std::any_of(icons.begin(), icons.end(), [](const std::string& s) { return !s.empty(); });
  _values = values;
  // A list of blank icons is dropped so that it cannot clear the label's icon. Values and icons
  // are stored before set_items, which already picks the icon of the selected item.
  _icons = anyIcon ? icons : std::vector<std::string>{};
  set_items(items);
  set_visibleItemCount(visible);
  popupDirection = static_cast<PopupDirection>(direction % 3);
  dropdownURL = dropdown;
}

}  // namespace gui
