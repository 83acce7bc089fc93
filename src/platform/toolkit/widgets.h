// Components with behaviour: Label, Button, ProgressBar, List (Slider, ScrollBar, ComboBox,
// PopupMenu and Tree: slider.h, scroll_bar.h, combo_box.h, popup_menu.h, tree.h).
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/component.h"

namespace gui {

class Controller;
class Loader;
class Text;

// A component with a title (child "title") and an icon (child "icon", a loader).
class Label : public Component {
 public:
  virtual std::string title() const;
  virtual void set_title(const std::string& text);
  virtual std::string icon() const;
  virtual void set_icon(const std::string& url);
  void Setup_BeforeAdd(ByteBuffer& buffer, size_t beginPos) override;

 protected:
  void ConstructWidget(ByteBuffer& buffer) override;
  Object* _titleObject = nullptr;
  Object* _iconObject = nullptr;
  std::string _title, _icon;
};

class Button : public Component {
 public:
  enum class Mode : uint8_t { Common = 0, Check = 1, Radio = 2 };
  Button();
  virtual std::string title() const { return _title; }
  virtual void set_title(const std::string& text);
  // The icon URL, shown by the child loader named "icon".
  virtual std::string icon() const { return _icon; }
  virtual void set_icon(const std::string& url);
  bool selected() const { return _selected; }
  void set_selected(bool v);
  Mode mode() const { return _mode; }
  void set_mode(Mode m) { _mode = m; }
  bool down() const { return _down; }
  bool over() const { return _over; }
  Button* asButton() override { return this; }
  // Bound to a page of a controller (of its parent, usually): a click selects the page, and
  // the button is selected while the page is.
  Controller* relatedController() const;
  const std::string& relatedPageId() const { return _relatedPageId; }
  void set_relatedController(Controller* c, const std::string& pageId = "");
  // The button's own controller of this name, when it has one, shows its state by page name:
  // "up", "down", "over", "selectedOver" ("down" and "up" stand in for the last two when the
  // controller lacks them), so its children's gears give each state its look.
  static constexpr const char* StateController = "button";
  void Setup_BeforeAdd(ByteBuffer& buffer, size_t beginPos) override;
  void Setup_AfterAdd(ByteBuffer& buffer, size_t beginPos) override;

 protected:
  void ConstructWidget(ByteBuffer& buffer) override;
  void OnCreated() override;
  void UpdateState();
  std::weak_ptr<Controller> _related;
  Controller* _relatedRaw = nullptr;
  std::string _relatedPageId;
  bool _over = false;
  Object* _titleObject = nullptr;
  Object* _iconObject = nullptr;
  std::string _title, _icon;
  bool _selected = false, _down = false;
  Mode _mode = Mode::Common;
};

// The bar is the child "bar"; its width is the full bar width times the fraction shown.
class ProgressBar : public Component {
 public:
  double value() const { return _value; }
  void set_value(double v);
  double min() const { return _min; }
  void set_min(double v);
  double max() const { return _max; }
  void set_max(double v);
  // Moves the value to `value` over `duration` seconds (a tween on the stage's clock, keyed by
  // the bar: a new one replaces it). Changed is not dispatched.
  void AnimateTo(double value, float duration);
  Object* bar() const { return _bar; }
  // The bar's full width (the width at the maximum).
  float barMaxWidth() const { return _barMaxWidth; }
  void Setup_BeforeAdd(ByteBuffer& buffer, size_t beginPos) override;

 protected:
  void ConstructWidget(ByteBuffer& buffer) override;
  void HandleSizeChanged() override;
  virtual void Update();
  Object* _bar = nullptr;
  float _barMaxWidth = 0, _barMaxWidthDelta = 0;
  double _value = 0, _min = 0, _max = 100;
};

// Items are children laid out in one column (or row) with a gap; the default item is a
// package URL. A click inside an item selects it (by the selection mode) and dispatches
// ClickItem (bubbling) with the item as data.
//
// A virtual list (MakeVirtual; it scrolls) holds only the items its view shows: itemCount is
// the number of rows, the item renderer fills each row's object as it comes into view (objects
// are reused from the pool), and rows may differ in size (each row keeps the size its item had
// when it was last rendered). A looping virtual list (SetVirtualAndLoop) scrolls on past its
// last row into its first. Indexes given to and taken from a virtual list are row indexes.
class List : public Component {
 public:
  enum class Layout : uint8_t { SingleColumn = 0, SingleRow = 1 };
  enum class SelectionMode : uint8_t { Single = 0, Multiple = 1, MultipleSingleClick = 2, None = 3 };
  List();
  ~List() override;
  std::string defaultItem;
  Layout layout() const { return _layout; }
  void set_layout(Layout l);
  float lineGap() const { return _lineGap; }
  void set_lineGap(float g);
  // A new item made from `url` (or the default item); added as the last child.
  Object* AddPooledItem(const std::string& url = "");
  void ReturnToPool(Object* item);
  void ReturnAllToPool();

  // Selection. Single: a click selects one row. Multiple: Ctrl+click toggles a row, Shift+click
  // selects a run, a plain click selects one. MultipleSingleClick: a click toggles. None: clicks
  // select nothing.
  SelectionMode selectionMode = SelectionMode::Single;
  // The first selected row, or -1; setting selects that row only (-1 clears).
  int selectedIndex() const;
  void set_selectedIndex(int i);
  std::vector<int> GetSelection() const;
  void AddSelection(int index, bool scrollItToView = false);
  void RemoveSelection(int index);
  void ClearSelection();
  void SelectAll();

  // Filling a list by count: setting itemCount adds items from the pool (the default item) or
  // returns the last ones to it until there are that many, then calls renderItem (when set)
  // with each index and item, in order. Reading gives the number of items (rows, when
  // virtual). A virtual list calls the renderer only for the rows it shows.
  std::function<void(int, Object*)> renderItem;
  // The URL of a row's item in a virtual list (empty answer: the default item).
  std::function<std::string(int)> itemUrl;
  int itemCount() const;
  void set_itemCount(int count);
  // Scrolls the pane (when the list scrolls) the least distance that shows the whole item.
  void ScrollToView(int index, bool setFirst = false);
  // Lays the items out again.
  void RefreshLayout();
  // Makes the list's main size fit `itemCount` items (all when negative), at least `minSize`.
  void ResizeToFit(int count = -1, float minSize = 0);

  void MakeVirtual();
  void SetVirtualAndLoop();
  bool isVirtual() const { return _virtual; }
  bool isLooping() const { return _loop; }
  // The row a child shows and the child that shows a row (-1 when it is out of view).
  int ChildIndexToItemIndex(int childIndex) const;
  int ItemIndexToChildIndex(int itemIndex) const;
  // Renders the shown rows again (after their data changed).
  void RefreshVirtualList();
  // Objects made for rows so far (for checking that a virtual list stays small).
  int createdItemCount() const { return _created; }

  void Setup_BeforeAdd(ByteBuffer& buffer, size_t beginPos) override;

 protected:
  void HandleSizeChanged() override;
  void OnCreated() override;
  void OnItemClick(EventContext* context);
  std::shared_ptr<Object> TakeFromPool(const std::string& url);
  void ApplySelection();
  void UpdateVirtual(bool rerender);
  void ComputeStarts();
  float DefaultItemSize();
  int VirtualRows() const;
  Layout _layout = Layout::SingleColumn;
  float _lineGap = 0;
  std::vector<int> _selection;  // sorted row indexes
  int _lastClicked = -1;
  std::vector<std::shared_ptr<Object>> _pool;
  bool _virtual = false, _loop = false, _updating = false;
  int _itemCount = 0;
  int _created = 0;
  std::vector<float> _sizes;   // per row (one copy of the rows)
  std::vector<double> _starts; // per virtual row, and the end
  bool _startsDirty = true;
  float _defaultSize = -1;
  struct Shown {
    int row;
    std::shared_ptr<Object> item;
  };
  std::vector<Shown> _shown;
};


}  // namespace gui

// The slider, scroll bar and combo box live in their own headers.
#include "platform/toolkit/combo_box.h"
#include "platform/toolkit/popup_menu.h"
#include "platform/toolkit/scroll_bar.h"
#include "platform/toolkit/slider.h"
#include "platform/toolkit/tree.h"
