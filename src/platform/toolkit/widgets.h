// Components with behaviour: GLabel, GButton, GProgressBar, GList, GTree, GComboBox,
// GSlider, GScrollBar, and the PopupMenu built from the default menu resource.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/gcomponent.h"

namespace gui {

class GLoader;
class GTextField;

// A component with a title (child "title") and an icon (child "icon", a loader).
class GLabel : public GComponent {
 public:
  virtual std::string title() const;
  virtual void set_title(const std::string& text);
  virtual std::string icon() const;
  virtual void set_icon(const std::string& url);
  void Setup_BeforeAdd(ByteBuffer& buffer, size_t beginPos) override;

 protected:
  void ConstructExtension(ByteBuffer& buffer) override;
  GObject* _titleObject = nullptr;
  GObject* _iconObject = nullptr;
  std::string _title, _icon;
};

class GButton : public GComponent {
 public:
  enum class Mode : uint8_t { Common = 0, Check = 1, Radio = 2 };
  GButton();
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
  void Setup_BeforeAdd(ByteBuffer& buffer, size_t beginPos) override;

 protected:
  void ConstructExtension(ByteBuffer& buffer) override;
  void OnCreated() override;
  GObject* _titleObject = nullptr;
  GObject* _iconObject = nullptr;
  std::string _title, _icon;
  bool _selected = false, _down = false;
  Mode _mode = Mode::Common;
};

// The bar is the child "bar"; its width is the full bar width times the fraction shown.
class GProgressBar : public GComponent {
 public:
  double value() const { return _value; }
  void set_value(double v);
  double min() const { return _min; }
  void set_min(double v);
  double max() const { return _max; }
  void set_max(double v);
  GObject* bar() const { return _bar; }
  // The bar's full width (the width at the maximum).
  float barMaxWidth() const { return _barMaxWidth; }
  void Setup_BeforeAdd(ByteBuffer& buffer, size_t beginPos) override;

 protected:
  void ConstructExtension(ByteBuffer& buffer) override;
  void HandleSizeChanged() override;
  void Update();
  GObject* _bar = nullptr;
  float _barMaxWidth = 0, _barMaxWidthDelta = 0;
  double _value = 0, _min = 0, _max = 100;
};

// Items are children laid out in one column (or row) with a gap; the default item is a
// package URL. A click inside an item selects it and dispatches ClickItem (bubbling) with the
// item as data.
class GList : public GComponent {
 public:
  enum class Layout : uint8_t { SingleColumn = 0, SingleRow = 1 };
  std::string defaultItem;
  Layout layout() const { return _layout; }
  void set_layout(Layout l);
  float lineGap() const { return _lineGap; }
  void set_lineGap(float g);
  // A new item made from `url` (or the default item); added as the last child.
  GObject* AddItemFromPool(const std::string& url = "");
  void RemoveChildToPool(GObject* item);
  void RemoveChildrenToPool();
  int selectedIndex() const { return _selectedIndex; }
  void set_selectedIndex(int i);
  // Filling a list by count: setting numItems adds items from the pool (the default item) or
  // returns the last ones to it until there are that many, then calls itemRenderer (when set)
  // with each index and item, in order. Reading gives the number of items.
  std::function<void(int, GObject*)> itemRenderer;
  int numItems() const { return static_cast<int>(numChildren()); }
  void set_numItems(int count);
  // Scrolls the pane (when the list scrolls) the least distance that shows the whole item.
  void ScrollToView(int index);
  // Lays the items out again.
  void RefreshLayout();

  void Setup_BeforeAdd(ByteBuffer& buffer, size_t beginPos) override;

 protected:
  void HandleSizeChanged() override;
  void OnCreated() override;
  void OnItemClick(EventContext* context);
  Layout _layout = Layout::SingleColumn;
  float _lineGap = 0;
  int _selectedIndex = -1;
  std::vector<std::shared_ptr<GObject>> _pool;
};

class GTree : public GList {};
class GComboBox : public GLabel {
 public:
  std::vector<std::string> items, values;
  int selectedIndex = -1;
};
class GSlider : public GProgressBar {};
class GScrollBar : public GComponent {};

// A popup menu: a content pane (from UIConfig::popupMenu, or a plain component when that is
// not set) holding a list named "list". The list follows the pane's width and the pane
// follows the list's height.
class PopupMenu {
 public:
  explicit PopupMenu(const std::string& resourceURL = "");
  virtual ~PopupMenu();
  GComponent* contentPane() const { return _contentPane.get(); }
  GList* list() const { return _list; }
  // Adds an item (a button from the list's default item, or a plain button) with a caption.
  GButton* AddItem(const std::string& caption, std::function<void()> callback);
  size_t itemCount() const;
  void ClearItems();
  // Shows the pane on the root at (x, y) / removes it.
  void Show(float x, float y);
  void Hide();

 protected:
  std::shared_ptr<GComponent> _contentPane;
  GList* _list = nullptr;
};

}  // namespace gui
