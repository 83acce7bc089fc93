/*
 * Builds a popup menu as a list inside a content pane, and keeps beside the list a vector of
 * entries holding what the buttons do not: callback, check state and sub menu. Callers address
 * items by name, which Find turns into an entry; UpdateLook then brings the button in line with
 * it. A click goes to Choose, which opens a sub menu or closes the chain of menus and runs the
 * callback. Adding or removing an item ends in FitHeight, whose new list height reaches the pane
 * through a relation.
 */
#include "platform/toolkit/popup_menu.h"

#include <algorithm>

#include "platform/toolkit/stage.h"
#include "platform/toolkit/text.h"
#include "platform/toolkit/package.h"
#include "platform/toolkit/settings.h"

namespace gui {
namespace {
constexpr float kPlainWidth = 120;
// Left margin of a plain item, kept clear for the check mark so that titles line up whether or not
// an item is checkable.
constexpr float kCheckWidth = 18;
const Color kGrey = Color::FromRgb(0xA0A0A0);
}  // namespace

PopupMenu::PopupMenu(const std::string& resourceURL) {
  std::string url = resourceURL.empty() ? Settings::popupMenu : resourceURL;
  if (!url.empty()) _contentPane = std::dynamic_pointer_cast<Component>(Package::CreateObjectFromURL(url));
  if (_contentPane) _list = _contentPane->GetChildAs<List>("list");
  // A package object that is not a component, or has no list named "list", falls back to the plain
  // panel just as an empty URL does.
  if (!_contentPane || !_list) {
    _plain = true;
    _contentPane = New<Component>();
    _contentPane->SetSize(kPlainWidth, 0);
    auto bg = New<Graph>();
    bg->set_name("bg");
    bg->DrawRect(kPlainWidth, 0, 1, kGrey, Color::White());
    _contentPane->AddChild(bg);
    bg->AddRelation(_contentPane.get(), RelationKind::Size);
    auto list = New<List>();
    list->set_name("list");
    _contentPane->AddChild(list);
    _list = list.get();
    _list->SetSize(kPlainWidth, 0);
  }
  _contentPane->set_opaque(true);
  // Each relation keeps the size difference found now, so a package's margins survive: with a pane
  // 100 high and a list 90 high, the kept 10 makes the pane 160 when the list grows to 150.
  _list->AddRelation(_contentPane.get(), RelationKind::Width);
  _contentPane->AddRelation(_list, RelationKind::Height);
}

PopupMenu::~PopupMenu() {
  // Sub menus are shared and may outlive this menu, so their back pointer is cleared; one since
  // attached to another menu keeps its new parent.
  for (auto& e : _entries)
    if (e.subMenu && e.subMenu->_parentMenu == this) e.subMenu->_parentMenu = nullptr;
  if (_contentPane) _contentPane->Dispose();
}

Button* PopupMenu::AddItem(const std::string& caption, std::function<void()> callback) {
  return AddItemAt(caption, -1, std::move(callback));
}

Button* PopupMenu::AddItemAt(const std::string& caption, int index, std::function<void()> callback) {
  Button* button = nullptr;
  if (!_list->defaultItem.empty()) button = dynamic_cast<Button*>(_list->AddPooledItem());
  if (!button) {
    auto b = New<Button>();
    auto title = New<Text>();
    title->set_name("title");
    title->set_text(caption);
    title->SetPosition(_plain ? kCheckWidth : 0, 0);
    b->AddChild(title);
    // A plain item gets 3 units above and below its title: a title 16 high makes a button 22 high.
    b->SetSize(_list->rawWidth(), title->height() + (_plain ? 6 : 0));
    if (_plain) title->set_y(3);
    b->set_opaque(true);
    button = static_cast<Button*>(_list->AddChild(b));
  }
  button->set_name(caption);
  button->set_title(caption);
  size_t count = _list->numChildren();
  // The count already includes the new item, so the last place is count - 1. With three items
  // present, index 1 gives 1, while -1 or 9 gives 3.
  size_t at = index < 0 || static_cast<size_t>(index) >= count ? count - 1 : static_cast<size_t>(index);
  if (at != count - 1) _list->SetChildIndex(button, at);
  Entry e;
  e.item = button->weak_from_this();
  e.callback = std::move(callback);
  // Entries follow the list's order; the min keeps the insert position valid when the list has
  // children without entries.
  _entries.insert(_entries.begin() + static_cast<std::ptrdiff_t>(std::min(at, _entries.size())), std::move(e));
  button->onClick([this, button](EventContext*) { Choose(button); });
  button->AddEventListener(Events::RollOver, [this, button](EventContext*) {
    // The entry is looked up at each roll over, because inserting or erasing in the vector moves
    // entries and a captured pointer would dangle.
    Entry* own = nullptr;
    for (auto& en : _entries)
      if (en.item.lock().get() == button) own = &en;
    if (own && own->subMenu && !button->grayed()) {
      OpenSubMenu(*own, button);
      return;
    }
    // Rolling over an item that opens nothing, or a greyed one, closes whichever sub menu a
    // sibling had opened.
    for (auto& en : _entries)
      if (en.subMenu) en.subMenu->Hide();
  });
  FitHeight();
  return button;
}

void PopupMenu::AddSeparator() {
  std::shared_ptr<Object> sep;
  if (!Settings::popupMenuSeparator.empty()) sep = Package::CreateObjectFromURL(Settings::popupMenuSeparator);
  if (!sep) {
    auto line = New<Graph>();
    // Leaves 4 units free at each end: a list 120 wide gets a line of 112 starting at 4.
    line->DrawRect(std::max(1.0f, _list->rawWidth() - 8), 1, 0, kGrey, kGrey);
    line->SetPosition(4, 0);
    auto holder = New<Component>();
    holder->SetSize(_list->rawWidth(), 7);
    line->set_y(3);
    holder->AddChild(line);
    sep = holder;
  }
  sep->set_touchable(false);
  _list->AddChild(sep);
  Entry e;
  e.item = sep;
  // Find skips flagged entries, so a separator is never taken for an item, whatever its name.
  e.separator = true;
  _entries.push_back(std::move(e));
  FitHeight();
}

void PopupMenu::FitHeight() {
  // The layout has to be current before the children's positions are read; the height is then the
  // lowest bottom edge, or 0 for an empty list.
  _list->RefreshLayout();
  float h = 0;
  for (size_t i = 0; i < _list->numChildren(); ++i) {
    Object* c = _list->GetChildAt(i);
    h = std::max(h, c->y() + c->height());
  }
  _list->set_height(h);
}

PopupMenu::Entry* PopupMenu::Find(const std::string& caption) {
  // Entries whose button is gone are passed over. The pointer returned is good only until the
  // vector next changes.
  for (auto& e : _entries)
    if (auto o = e.item.lock(); o && !e.separator && o->name() == caption) return &e;
  return nullptr;
}

const PopupMenu::Entry* PopupMenu::Find(const std::string& caption) const {
  return const_cast<PopupMenu*>(this)->Find(caption);
}

Button* PopupMenu::GetItem(const std::string& caption) const {
  const Entry* e = Find(caption);
  return e ? dynamic_cast<Button*>(e->item.lock().get()) : nullptr;
}

bool PopupMenu::RemoveItem(const std::string& caption) {
  for (auto it = _entries.begin(); it != _entries.end(); ++it) {
    // This shared pointer keeps the button alive past the erase, for the RemoveChild call.
    auto o = it->item.lock();
    if (o && !it->separator && o->name() == caption) {
      _entries.erase(it);
      _list->RemoveChild(o.get(), true);
      FitHeight();
      return true;
    }
  }
  return false;
}

void PopupMenu::SetItemText(const std::string& caption, const std::string& text) {
  if (Button* b = GetItem(caption)) {
    // The name stays as it was, so later calls still find the item by its original caption, not by
    // the new text.
    b->set_title(text);
    if (auto* t = b->GetChildAs<Text>("title")) t->set_text(text);
  }
}

void PopupMenu::SetItemGrayed(const std::string& caption, bool grayed) {
  if (Button* b = GetItem(caption)) b->set_grayed(grayed);
}

void PopupMenu::SetItemCheckable(const std::string& caption, bool checkable) {
  if (Entry* e = Find(caption)) {
    e->checkable = checkable;
    // Together with SetItemChecked, which makes an item checkable when it checks it, this keeps a
    // checked entry always checkable.
    if (!checkable) e->checked = false;
    UpdateLook(*e);
  }
}

void PopupMenu::SetItemChecked(const std::string& caption, bool checked) {
  if (Entry* e = Find(caption)) {
    e->checkable = e->checkable || checked;
    e->checked = checked;
    UpdateLook(*e);
  }
}

bool PopupMenu::IsItemChecked(const std::string& caption) const {
  const Entry* e = Find(caption);
  return e && e->checked;
}

void PopupMenu::UpdateLook(Entry& e) {
  auto* b = dynamic_cast<Button*>(e.item.lock().get());
  if (!b) return;
  // A package item shows the check by its selected state; a plain one by a mark.
  if (b->GetController(Button::StateController)) {
    b->set_mode(Button::Mode::Check);
    b->set_selected(e.checked);
  }
  auto* mark = b->GetChildAs<Text>("checkMark");
  // The mark is made once, when a plain item first becomes checkable; after that only its text
  // changes, to empty when unchecked.
  if (!mark && e.checkable && _plain) {
    auto m = New<Text>();
    m->set_name("checkMark");
    m->SetPosition(3, 3);
    b->AddChild(m);
    mark = m.get();
  }
  if (mark) mark->set_text(e.checked ? "\xE2\x9C\x93" : "");  // U+2713
  if (auto* arrow = b->GetChildAs<Text>("subMark"); !arrow && e.subMenu && _plain) {
    auto m = New<Text>();
    m->set_name("subMark");
    m->set_text("\xE2\x96\xB8");  // U+25B8
    // Placed from the right edge by its own width, so the text must be set first.
    m->SetPosition(b->width() - m->width() - 3, 3);
    b->AddChild(m);
  }
}

void PopupMenu::SetItemSubMenu(const std::string& caption, std::shared_ptr<PopupMenu> subMenu) {
  if (Entry* e = Find(caption)) {
    if (e->subMenu && e->subMenu->_parentMenu == this) e->subMenu->_parentMenu = nullptr;
    e->subMenu = std::move(subMenu);
    // Choose climbs these pointers to find the top menu.
    if (e->subMenu) e->subMenu->_parentMenu = this;
    UpdateLook(*e);
  }
}

PopupMenu* PopupMenu::GetItemSubMenu(const std::string& caption) const {
  const Entry* e = Find(caption);
  return e ? e->subMenu.get() : nullptr;
}

size_t PopupMenu::itemCount() const { return _list->numChildren(); }

void PopupMenu::ClearItems() {
  for (auto& e : _entries)
    if (e.subMenu && e.subMenu->_parentMenu == this) {
      // Hidden before the entries go, since Hide reaches sub menus only through them.
      e.subMenu->Hide();
      e.subMenu->_parentMenu = nullptr;
    }
  _entries.clear();
  _list->RemoveChildren(true);
  _list->set_height(0);
}

void PopupMenu::Choose(Button* item) {
  Entry* entry = nullptr;
  for (auto& e : _entries)
    if (e.item.lock().get() == item) entry = &e;
  if (!entry || item->grayed()) return;
  // An item with a sub menu neither toggles its check nor runs its callback.
  if (entry->subMenu) {
    OpenSubMenu(*entry, item);
    return;
  }
  if (entry->checkable) {
    entry->checked = !entry->checked;
    UpdateLook(*entry);
  }
  // Copied, so the callback may clear or rebuild the items without destroying itself while it
  // runs. It is called after the hide, so a menu it opens stays open.
  auto callback = entry->callback;
  // The whole chain closes on a choice.
  PopupMenu* top = this;
  while (top->_parentMenu) top = top->_parentMenu;
  top->Hide();
  if (callback) callback();
}

void PopupMenu::OpenSubMenu(Entry& e, Object* item) {
  // One open sub menu per menu.
  for (auto& other : _entries)
    if (other.subMenu && other.subMenu.get() != e.subMenu.get()) other.subMenu->Hide();
  if (!item->displayObject() || !Stage::exists()) return;
  auto* root = Stage::Inst();
  Vec2 p = root->rootContainer()->GlobalToLocal(item->displayObject()->LocalToGlobal({item->width(), 0}));
  float x = p.x;
  // Opens to the left when the right side lacks room. On a stage 800 wide, an item from 600 to 720
  // and a sub menu of 120 would end at 840, so x becomes 600 - 120 = 480.
  if (x + e.subMenu->_contentPane->width() > root->width()) {
    Vec2 left = root->rootContainer()->GlobalToLocal(item->displayObject()->LocalToGlobal({0, 0}));
    x = left.x - e.subMenu->_contentPane->width();
  }
  e.subMenu->Show(x, p.y);
}

void PopupMenu::Show(float x, float y) {
  auto* root = Stage::Inst();
  root->ShowPopup(_contentPane);
  // The inner max keeps the upper bound from dropping below 0, which std::clamp does not allow; a
  // menu larger than the stage sits at 0.
  x = std::clamp(x, 0.0f, std::max(0.0f, root->width() - _contentPane->width()));
  y = std::clamp(y, 0.0f, std::max(0.0f, root->height() - _contentPane->height()));
  _contentPane->SetPosition(x, y);
}

void PopupMenu::ShowUnder(Object* target) { Stage::Inst()->ShowPopup(_contentPane, target); }

void PopupMenu::ShowAtPointer() {
  Vec2 p = Stage::Inst()->pointerPosition();
  Show(p.x, p.y);
}

void PopupMenu::Hide() {
  // Recurses first, so sub menus at any depth close with their parent.
  for (auto& e : _entries)
    if (e.subMenu) e.subMenu->Hide();
  if (Stage::exists()) Stage::Inst()->HidePopup(_contentPane.get());
  _contentPane->RemoveFromParent();
}

bool PopupMenu::shown() const { return _contentPane && _contentPane->onStage(); }

}  // namespace gui
