/*
 * Keeps a component's pages and its one selected page, and moves the selection on request. The
 * setters resolve an index, name or id and hand the index to Change, which queues nested requests,
 * lets listeners cancel, has the component apply the new page and then runs the actions, which may
 * call SelectPage in turn. Adding, removing and clearing pages adjust the selection directly, with
 * neither events nor actions. Read fills a new controller from a byte buffer without applying the
 * selected page.
 */
#include "platform/toolkit/controller.h"

#include <algorithm>

#include "platform/toolkit/byte_buffer.h"
#include "platform/toolkit/component.h"
#include "platform/toolkit/gear.h"
#include "platform/toolkit/transition.h"
#include "platform/toolkit/widgets.h"

namespace gui {

namespace {
// One counter for all controllers, raised before it is read: the first value handed out is 1, and
// a removal gives a new value just as an addition does.
uint64_t g_pagesVersions = 0;
}  // namespace

Controller::Controller(Component* parent, std::string name) : _parent(parent), _name(std::move(name)) {
  PagesChanged();
}

void Controller::PagesChanged() { _pagesVersion = ++g_pagesVersions; }
Controller::~Controller() = default;

void Controller::AddPage(const std::string& name, const std::string& id) { AddPageAt(name, _pages.size(), id); }

void Controller::AddPageAt(const std::string& name, size_t index, const std::string& id) {
  std::string pid = id;
  if (pid.empty()) {
    // Skips numbers already in use: with pages "0" and "1" read from a buffer and _nextId still 0,
    // the loop tries 0 and 1 and settles on 2. An id given by the caller is stored unchecked, and
    // lookups find the first page that has it.
    do pid = std::to_string(_nextId++);
    while (GetPageIndexById(pid) >= 0);
  }
  index = std::min(index, _pages.size());
  PagesChanged();
  _pages.insert(_pages.begin() + static_cast<std::ptrdiff_t>(index), {pid, name});
  if (_selectedIndex < 0) {
    _selectedIndex = 0;
    if (_parent) _parent->ApplyController(this);
  } else if (static_cast<int>(index) <= _selectedIndex) {
    // The same page stays selected, so nothing has to be applied: with B selected in A, B, C
    // (index 1), an insert at 0 or 1 pushes B to 2.
    ++_selectedIndex;
  }
}

void Controller::RemovePage(const std::string& name) {
  for (size_t i = 0; i < _pages.size(); ++i)
    if (_pages[i].name == name) return RemovePageAt(i);
}

void Controller::RemovePageAt(size_t index) {
  if (index >= _pages.size()) return;
  PagesChanged();
  _pages.erase(_pages.begin() + static_cast<std::ptrdiff_t>(index));
  int i = static_cast<int>(index);
  // With 2 selected out of four pages, removing page 0 gives 1, still the same page. If the
  // selected page was the last one, the page before it takes over; removing the only page gives
  // −1.
  if (_selectedIndex > i || _selectedIndex >= static_cast<int>(_pages.size())) {
    _selectedIndex = _pages.empty() ? -1 : std::max(0, _selectedIndex - 1);
    if (_parent) _parent->ApplyController(this);
  } else if (_selectedIndex == i && _parent) {
    // The index stays, but the next page has slid into it, so the children must follow a different
    // page.
    _parent->ApplyController(this);
  }
  if (_previousIndex >= static_cast<int>(_pages.size())) _previousIndex = -1;
}

void Controller::ClearPages() {
  PagesChanged();
  _pages.clear();
  _selectedIndex = _previousIndex = -1;
  if (_parent) _parent->ApplyController(this);
}

bool Controller::HasPage(const std::string& name) const {
  return std::any_of(_pages.begin(), _pages.end(), [&](auto& p) { return p.name == name; });
}

int Controller::GetPageIndexById(const std::string& id) const {
  for (size_t i = 0; i < _pages.size(); ++i)
    if (_pages[i].id == id) return static_cast<int>(i);
  return -1;
}

const std::string& Controller::GetPageId(size_t index) const {
  // The result is a reference, so the empty answer needs storage that outlives the call.
  static const std::string none;
  return index < _pages.size() ? _pages[index].id : none;
}

std::string Controller::GetPageIdByName(const std::string& name) const {
  for (auto& p : _pages)
    if (p.name == name) return p.id;
  return {};
}

std::string Controller::GetPageNameById(const std::string& id) const {
  int i = GetPageIndexById(id);
  return i >= 0 ? _pages[static_cast<size_t>(i)].name : "";
}

std::string Controller::selectedPage() const {
  return _selectedIndex >= 0 ? _pages[static_cast<size_t>(_selectedIndex)].name : "";
}
// With no selection, −1 turns into the largest size_t, which GetPageId takes as out of range and
// answers with an empty string.
const std::string& Controller::selectedPageId() const { return GetPageId(static_cast<size_t>(_selectedIndex)); }
std::string Controller::previousPage() const {
  return _previousIndex >= 0 && _previousIndex < static_cast<int>(_pages.size())
             ? _pages[static_cast<size_t>(_previousIndex)].name
             : "";
}
std::string Controller::previousPageId() const {
  return _previousIndex >= 0 ? GetPageId(static_cast<size_t>(_previousIndex)) : "";
}

void Controller::set_selectedIndex(int index) { Change(index, true); }

void Controller::set_selectedPage(const std::string& name) {
  for (size_t i = 0; i < _pages.size(); ++i)
    if (_pages[i].name == name) return Change(static_cast<int>(i), true);
}

void Controller::set_selectedPageId(const std::string& id) {
  int i = GetPageIndexById(id);
  if (i >= 0) Change(i, true);
}

void Controller::SetSelectedIndexSilently(int index) { Change(index, false); }

void Controller::SelectPage(const std::string& idOrName) {
  if (GetPageIndexById(idOrName) >= 0) set_selectedPageId(idOrName);
  else set_selectedPage(idOrName);
}

void Controller::Change(int index, bool events) {
  // A queued request passes this test again when its turn comes, since the pages or the selection
  // may have changed by then.
  if (index < 0 || index >= static_cast<int>(_pages.size()) || index == _selectedIndex) return;
  if (_changing) {
    _queued.emplace_back(index, events);
    return;
  }
  // A listener or an action may let go of the component and this controller with it.
  auto keep = weak_from_this().lock();
  _changing = true;
  // Resets the flag on the early return as well. Declared after `keep`, it is destroyed first,
  // while the controller is still held.
  struct Done {
    Controller* c;
    ~Done() { c->_changing = false; }
  } done{this};
  if (events && DispatchEvent(Changing)) {
    _queued.clear();
    return;
  }
  // Must be set before the component and the actions run: RunActions takes the page being left
  // from it.
  _previousIndex = _selectedIndex;
  _selectedIndex = index;
  if (_parent) _parent->ApplyController(this);
  if (events) {
    RunActions();
    DispatchEvent(Events::Changed);
  }
  // Cleared by hand before the queue is replayed; otherwise the nested Change would put each
  // request straight back and the loop would not end.
  _changing = false;
  while (!_queued.empty()) {
    auto [next, ev] = _queued.front();
    // Taken out before the call, because the nested Change drains the rest of the queue itself.
    // Going from 0 to 1 while a listener asks for 2 ends with 2 selected and 1 as the previous
    // page.
    _queued.erase(_queued.begin());
    Change(next, ev);
  }
}

void Controller::FindFollowers() {
  _followers.clear();
  _followersStale = false;
  if (!_parent) return;
  const auto& children = _parent->children();
  for (size_t i = 0; i < children.size(); ++i) {
    Object* child = children[i].get();
    auto index = static_cast<uint32_t>(i);
    bool display = false;
    if (child->hasGears())
      for (int t = 0; t < kGearTypeCount; ++t) {
        auto type = static_cast<GearKind>(t);
        Gear* g = child->gear(type);
        if (!g || g->controller() != this) continue;
        // Raw pointers: the list is usable only until a gear, button or child changes, hence the
        // stale flag.
        if (type == GearKind::Display || type == GearKind::Display2) display = true;
        else _followers.push_back({child, g, index, Follower::Kind::Gear});
      }
    // Both display gears share one entry without a gear pointer, added after the child's other
    // gears.
    if (display) _followers.push_back({child, nullptr, index, Follower::Kind::Display});
    if (Button* b = child->asButton(); b && b->relatedController() == this)
      _followers.push_back({child, nullptr, index, Follower::Kind::Button});
  }
}

void Controller::RunActions() {
  if (!_parent || actions.empty()) return;
  // Copied as ids up front, so an action that edits the pages does not alter what later actions
  // are matched against.
  std::string from = previousPageId(), to = selectedPageId();
  auto in = [](const std::vector<std::string>& pages, const std::string& id) {
    return pages.empty() || std::find(pages.begin(), pages.end(), id) != pages.end();
  };
  auto list = actions;  // an action may change this controller's actions
  for (auto& a : list) {
    if (!_parent) return;
    if (a.kind == ControllerAction::Kind::PlayTransition) {
      Transition* t = _parent->GetTransition(a.transitionName);
      if (!t) continue;
      // A transition stops only on a real exit: with toPages {"1"}, going from "1" to "0" stops
      // it. An empty toPages matches every page, so it can never be left.
      bool wasIn = !a.toPages.empty() && in(a.toPages, from);
      if (in(a.fromPages, from) && in(a.toPages, to)) {
        t->Play({}, a.playTimes, a.delay);
      } else if (a.stopOnExit && wasIn && !in(a.toPages, to)) {
        t->Stop(true, false);
      }
    } else if (in(a.fromPages, from) && in(a.toPages, to)) {
      Component* holder = _parent;
      if (!a.objectName.empty()) holder = _parent->GetChildAs<Component>(a.objectName);
      Controller* target = holder ? holder->GetController(a.controllerName) : nullptr;
      if (target) target->SelectPage(a.targetPage);
    }
  }
}

std::shared_ptr<Controller> Controller::Read(ByteBuffer& b, Component* parent) {
  auto c = std::make_shared<Controller>(parent, b.ReadString());
  c->autoRadioGroup = b.ReadBool();
  int pages = b.ReadUshort();
  for (int i = 0; i < pages && b.ok(); ++i) {
    std::string id = b.ReadString(), name = b.ReadString();
    c->_pages.push_back({id, name});
  }
  c->PagesChanged();
  int selected = b.ReadShort();
  // A stored index outside the pages is pulled to the nearest one: with three pages, 7 becomes 2
  // and −1 becomes 0.
  c->_selectedIndex = c->_pages.empty() ? -1 : std::clamp(selected, 0, static_cast<int>(c->_pages.size()) - 1);
  auto strings = [&b] {
    std::vector<std::string> out;
    int n = b.ReadUshort();
    for (int i = 0; i < n && b.ok(); ++i) out.push_back(b.ReadString());
    return out;
  };
  int actions = b.ReadUshort();
  for (int i = 0; i < actions && b.ok(); ++i) {
    ControllerAction a;
    int kind = b.ReadByte();
    // Rejected before the cast, so no action holds a kind outside the enum.
    if (kind > 1) return nullptr;
    a.kind = static_cast<ControllerAction::Kind>(kind);
    a.fromPages = strings();
    a.toPages = strings();
    a.transitionName = b.ReadString();
    a.playTimes = b.ReadInt();
    a.delay = b.ReadFloat();
    a.stopOnExit = b.ReadBool();
    a.objectName = b.ReadString();
    a.controllerName = b.ReadString();
    a.targetPage = b.ReadString();
    c->actions.push_back(std::move(a));
  }
  return b.ok() ? c : nullptr;
}

}  // namespace gui
