// Controller: a named set of pages (each with an id and a name) owned by a component, with one
// page selected. The component's children follow the selected page through their gears
// (gear.h); buttons may be bound to a page (clicking one selects its page, and it shows itself
// selected while its page is); actions run on entering pages (play a transition, change
// another controller's page).
//
// A change of the selected page, in this order: the listeners of Controller::Changing (the
// previous page still selected; PreventDefault() there cancels the change), the new page is
// selected, the children's gears and bound buttons follow, the actions run, then the listeners
// of Events::Changed. A change made from a listener or an action while a change runs is made
// after it, in turn.
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/events.h"

namespace gui {

class ByteBuffer;
class Button;
class Component;
class Gear;
class Object;

struct ControllerPage {
  std::string id, name;
};

// What runs when a controller enters one of `toPages` (ids; empty: any page), coming from one
// of `fromPages` (empty: any). Stored in package files: never renumber the kinds.
struct ControllerAction {
  enum class Kind : uint8_t { PlayTransition = 0, ChangePage = 1 };
  Kind kind = Kind::PlayTransition;
  std::vector<std::string> fromPages, toPages;
  // PlayTransition: a transition of the controller's component, played `playTimes` times
  // (0: forever) after `delay`; with stopOnExit it stops when the controller leaves toPages.
  std::string transitionName;
  int playTimes = 1;
  float delay = 0;
  bool stopOnExit = false;
  // ChangePage: the controller `controllerName` of the child component `objectName` (empty:
  // the controller's own component) selects the page `targetPage` (an id, else a name).
  std::string objectName, controllerName, targetPage;
};

class Controller : public EventDispatcher, public std::enable_shared_from_this<Controller> {
 public:
  // Listeners run before a change; PreventDefault() cancels it.
  static constexpr const char* Changing = "onChanging";

  Controller(Component* parent, std::string name);
  ~Controller() override;

  const std::string& name() const { return _name; }
  void set_name(std::string name) { _name = std::move(name); }
  // The owning component; null once it is gone.
  Component* parent() const { return _parent; }

  // Pages. A page added without an id gets the next free number as its id.
  void AddPage(const std::string& name = "", const std::string& id = "");
  void AddPageAt(const std::string& name, size_t index, const std::string& id = "");
  void RemovePage(const std::string& name);
  void RemovePageAt(size_t index);
  void ClearPages();
  size_t pageCount() const { return _pages.size(); }
  const std::vector<ControllerPage>& pages() const { return _pages; }
  // Changes whenever pages are added or removed (caches of per-page values check it). Never
  // the same for two controllers, nor 0, so it also tells controllers apart.
  uint64_t pagesVersion() const { return _pagesVersion; }
  bool HasPage(const std::string& name) const;
  int GetPageIndexById(const std::string& id) const;
  const std::string& GetPageId(size_t index) const;
  std::string GetPageIdByName(const std::string& name) const;
  std::string GetPageNameById(const std::string& id) const;

  // The selected page: −1 and empty while there are no pages. Setting an index out of range,
  // or a name or id no page has, changes nothing.
  int selectedIndex() const { return _selectedIndex; }
  void set_selectedIndex(int index);
  std::string selectedPage() const;
  void set_selectedPage(const std::string& name);
  const std::string& selectedPageId() const;
  void set_selectedPageId(const std::string& id);
  // By page id, or by name when no page has that id.
  void SelectPage(const std::string& idOrName);
  // Selects without the events or the actions (gears still follow).
  void SetSelectedIndexSilently(int index);
  int previousIndex() const { return _previousIndex; }
  std::string previousPage() const;
  std::string previousPageId() const;
  // True while a change runs (its gears, actions and listeners).
  bool changing() const { return _changing; }

  // Radio-mode buttons among the component's children that are bound to no controller join
  // this one, in child order, page by page (see Component::AddController).
  bool autoRadioGroup = false;

  std::vector<ControllerAction> actions;

  // The component is going away.
  void Detach() { _parent = nullptr; }

  // What follows this controller's page (the gears bound to it and the buttons bound to its
  // pages, among the component's children) is kept as a flat list in child order, so that a
  // page change walks only that list. Gears and buttons call this when they bind or let go,
  // and the component when its children are added, removed or reordered: the list is found
  // again on the next change.
  void InvalidateFollowers() {
    _followersStale = true;
    ++_followersVersion;
  }

  // Reads one controller of a component description's section 4 (docs/formats.md); null
  // when it is malformed.
  static std::shared_ptr<Controller> Read(ByteBuffer& buffer, Component* parent);

 private:
  friend class Component;
  // One step of a page change, in the order a walk of the component's children meets them:
  // the gears of a child bound here (by kind, the display gears as one step after them),
  // then the child as a bound button.
  struct Follower {
    enum class Kind : uint8_t { Gear, Display, Button };
    Object* object;
    Gear* gear;  // Kind::Gear only
    uint32_t child;  // the child's index when the list was made
    Kind kind;
  };
  void FindFollowers();
  void Change(int index, bool events);
  void RunActions();
  std::vector<Follower> _followers;
  uint64_t _followersVersion = 0;
  bool _followersStale = true;
  Component* _parent;
  std::string _name;
  std::vector<ControllerPage> _pages;
  int _selectedIndex = -1, _previousIndex = -1;
  int _nextId = 0;
  uint64_t _pagesVersion;
  void PagesChanged();
  bool _changing = false;
  std::vector<std::pair<int, bool>> _queued;
};

}  // namespace gui
