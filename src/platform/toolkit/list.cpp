#include <algorithm>
#include <cmath>

#include "platform/toolkit/text.h"
#include "platform/toolkit/package.h"
#include "platform/toolkit/widgets.h"

namespace gui {
namespace {

void SetItemTitle(Object* obj, const std::string& text) {
  if (auto* t = dynamic_cast<Text*>(obj)) t->set_text(text);
  else if (auto* l = dynamic_cast<Label*>(obj)) l->set_title(text);
  else if (auto* b = dynamic_cast<Button*>(obj)) b->set_title(text);
}

}  // namespace

List::List() = default;
List::~List() = default;

void List::set_layout(Layout l) {
  _layout = l;
  _startsDirty = true;
  RefreshLayout();
}

void List::set_lineGap(float g) {
  _lineGap = g;
  _startsDirty = true;
  RefreshLayout();
}

std::shared_ptr<Object> List::TakeFromPool(const std::string& url) {
  std::string u = Package::NormalizeURL(url.empty() ? defaultItem : url);
  for (auto it = _pool.begin(); it != _pool.end(); ++it) {
    if ((*it)->resourceURL() == u) {
      auto item = *it;
      _pool.erase(it);
      return item;
    }
  }
  auto item = Package::CreateObjectFromURL(u);
  if (item) ++_created;
  return item;
}

Object* List::AddPooledItem(const std::string& url) {
  auto item = TakeFromPool(url);
  if (!item) return nullptr;
  Object* raw = AddChild(item);
  RefreshLayout();
  return raw;
}

void List::ReturnToPool(Object* item) {
  auto kept = RemoveChild(item);
  if (kept) _pool.push_back(kept);
  RefreshLayout();
}

void List::ReturnAllToPool() {
  while (numChildren() > 0) {
    auto kept = RemoveChildAt(numChildren() - 1);
    if (kept) _pool.push_back(kept);
  }
  _shown.clear();
  RefreshLayout();
}

// ---- Selection

int List::selectedIndex() const { return _selection.empty() ? -1 : _selection.front(); }

void List::set_selectedIndex(int i) {
  _selection.clear();
  if (i >= 0 && i < itemCount()) _selection.push_back(i);
  ApplySelection();
}

std::vector<int> List::GetSelection() const { return _selection; }

void List::AddSelection(int index, bool scrollItToView) {
  if (index < 0 || index >= itemCount() || selectionMode == SelectionMode::None) return;
  if (selectionMode == SelectionMode::Single) _selection.clear();
  auto it = std::lower_bound(_selection.begin(), _selection.end(), index);
  if (it == _selection.end() || *it != index) _selection.insert(it, index);
  ApplySelection();
  if (scrollItToView) ScrollToView(index);
}

void List::RemoveSelection(int index) {
  std::erase(_selection, index);
  ApplySelection();
}

void List::ClearSelection() {
  _selection.clear();
  ApplySelection();
}

void List::SelectAll() {
  if (selectionMode == SelectionMode::Single || selectionMode == SelectionMode::None) return;
  _selection.clear();
  for (int i = 0; i < itemCount(); ++i) _selection.push_back(i);
  ApplySelection();
}

void List::ApplySelection() {
  for (size_t k = 0; k < numChildren(); ++k) {
    auto* b = dynamic_cast<Button*>(GetChildAt(k));
    if (!b) continue;
    int row = ChildIndexToItemIndex(static_cast<int>(k));
    b->set_selected(std::binary_search(_selection.begin(), _selection.end(), row));
  }
}

void List::OnCreated() {
  Component::OnCreated();
  // Clicks bubble through the list: the child they came through is the clicked item.
  AddEventListener(Events::Click, [this](EventContext* c) { OnItemClick(c); });
  AddEventListener(Events::Scroll, [this](EventContext*) {
    if (_virtual) UpdateVirtual(false);
  });
}

void List::OnItemClick(EventContext* context) {
  auto* from = dynamic_cast<Object*>(context->initiator());
  Object* item = from;
  while (item && item->parent() != this) item = item->parent();
  if (!item) return;
  int row = ChildIndexToItemIndex(GetChildIndex(item));
  const InputEvent* e = context->inputEvent();
  bool ctrl = e && e->ctrl, shift = e && e->shift;
  switch (selectionMode) {
    case SelectionMode::Single: set_selectedIndex(row); break;
    case SelectionMode::Multiple:
      if (shift && _lastClicked >= 0) {
        int a = std::min(_lastClicked, row), b = std::max(_lastClicked, row);
        _selection.clear();
        for (int i = a; i <= b; ++i) _selection.push_back(i);
        ApplySelection();
      } else if (ctrl) {
        if (std::binary_search(_selection.begin(), _selection.end(), row)) RemoveSelection(row);
        else AddSelection(row);
      } else {
        set_selectedIndex(row);
      }
      break;
    case SelectionMode::MultipleSingleClick:
      if (std::binary_search(_selection.begin(), _selection.end(), row)) RemoveSelection(row);
      else AddSelection(row);
      break;
    case SelectionMode::None: ApplySelection(); break;  // buttons that toggled themselves go back
  }
  if (!shift) _lastClicked = row;
  BubbleEvent(Events::ClickItem, item->weak_from_this().lock(), context->inputEvent());
}

// ---- Filling

int List::itemCount() const { return _virtual ? _itemCount : static_cast<int>(numChildren()); }

void List::set_itemCount(int count) {
  if (count < 0) count = 0;
  if (_virtual) {
    _itemCount = count;
    float def = DefaultItemSize();
    _sizes.resize(static_cast<size_t>(count), def);
    std::erase_if(_selection, [&](int i) { return i >= count; });
    _startsDirty = true;
    UpdateVirtual(true);
    return;
  }
  while (itemCount() > count) ReturnToPool(GetChildAt(numChildren() - 1));
  while (itemCount() < count)
    if (!AddPooledItem()) break;  // no default item to make: as many as there are
  if (renderItem) {
    // The renderer may change the list; only items that still exist are handed over.
    auto renderer = renderItem;
    for (int i = 0; i < count && static_cast<size_t>(i) < numChildren(); ++i) renderer(i, GetChildAt(i));
  }
  ApplySelection();
  RefreshLayout();
}

void List::ScrollToView(int index, bool setFirst) {
  if (!_scrollPane || index < 0 || index >= itemCount()) return;
  float start, size;
  if (_virtual) {
    ComputeStarts();
    int row = index;
    if (_loop) {
      // The copy of the row nearest to the view.
      int n = _itemCount;
      double pos = _layout == Layout::SingleColumn ? _scrollPane->posY() : _scrollPane->posX();
      int best = index;
      for (int k = 0; k < 3; ++k)
        if (std::abs(_starts[index + k * n] - pos) < std::abs(_starts[best] - pos)) best = index + k * n;
      row = best;
    }
    start = static_cast<float>(_starts[row]);
    size = _sizes[static_cast<size_t>(index)];
  } else {
    Object* item = GetChildAt(index);
    start = _layout == Layout::SingleColumn ? item->y() : item->x();
    size = _layout == Layout::SingleColumn ? item->height() : item->width();
  }
  float x = _scrollPane->posX(), y = _scrollPane->posY();
  if (_layout == Layout::SingleColumn) {
    if (setFirst || start < y) y = start;
    else if (start + size > y + _scrollPane->viewHeight()) y = start + size - _scrollPane->viewHeight();
  } else {
    if (setFirst || start < x) x = start;
    else if (start + size > x + _scrollPane->viewWidth()) x = start + size - _scrollPane->viewWidth();
  }
  _scrollPane->SetPos(x, y);
  if (_virtual) UpdateVirtual(false);
}

void List::RefreshLayout() {
  if (_virtual) {
    UpdateVirtual(false);
    return;
  }
  float pos = 0, cross = 0;
  for (size_t i = 0; i < numChildren(); ++i) {
    Object* c = GetChildAt(i);
    if (!c->visible()) continue;
    if (_layout == Layout::SingleColumn) {
      c->SetPosition(c->x(), pos);
      pos += c->height() + _lineGap;
      cross = std::max(cross, c->x() + c->width());
    } else {
      c->SetPosition(pos, c->y());
      pos += c->width() + _lineGap;
      cross = std::max(cross, c->y() + c->height());
    }
  }
  if (pos > 0) pos -= _lineGap;
  if (_scrollPane) {
    if (_layout == Layout::SingleColumn) _scrollPane->SetContentSize(cross, pos);
    else _scrollPane->SetContentSize(pos, cross);
  }
}

void List::ResizeToFit(int count, float minSize) {
  int n = count < 0 ? itemCount() : std::min(count, itemCount());
  float total = 0;
  if (_virtual) {
    for (int i = 0; i < n; ++i) total += _sizes[static_cast<size_t>(i)] + (i + 1 < n ? _lineGap : 0);
  } else {
    RefreshLayout();
    int counted = 0;
    for (size_t i = 0; i < numChildren() && counted < n; ++i) {
      Object* c = GetChildAt(i);
      if (!c->visible()) continue;
      total += (_layout == Layout::SingleColumn ? c->height() : c->width()) + (counted + 1 < n ? _lineGap : 0);
      ++counted;
    }
  }
  total = std::max(total, minSize);
  if (_layout == Layout::SingleColumn) set_height(total);
  else set_width(total);
}

void List::HandleSizeChanged() {
  Component::HandleSizeChanged();
  RefreshLayout();
}

// ---- Virtual rows

void List::MakeVirtual() {
  if (_virtual) return;
  if (!_scrollPane) SetupScroll();
  ReturnAllToPool();
  _virtual = true;
  _itemCount = 0;
  _selection.clear();
  _startsDirty = true;
}

void List::SetVirtualAndLoop() {
  MakeVirtual();
  _loop = true;
}

float List::DefaultItemSize() {
  if (_defaultSize >= 0) return _defaultSize;
  auto probe = TakeFromPool("");
  if (!probe) return _defaultSize = 30;
  _defaultSize = _layout == Layout::SingleColumn ? probe->height() : probe->width();
  _pool.push_back(probe);
  return _defaultSize;
}

int List::VirtualRows() const { return _loop ? _itemCount * 3 : _itemCount; }

void List::ComputeStarts() {
  if (!_startsDirty) return;
  _startsDirty = false;
  int rows = VirtualRows();
  _starts.resize(static_cast<size_t>(rows) + 1);
  double at = 0;
  for (int k = 0; k < rows; ++k) {
    _starts[static_cast<size_t>(k)] = at;
    at += _sizes[static_cast<size_t>(k % std::max(1, _itemCount))] + _lineGap;
  }
  _starts[static_cast<size_t>(rows)] = rows > 0 ? at - _lineGap : 0;
}

int List::ChildIndexToItemIndex(int childIndex) const {
  if (!_virtual) return childIndex;
  if (childIndex < 0 || static_cast<size_t>(childIndex) >= _shown.size()) return -1;
  return _itemCount > 0 ? _shown[static_cast<size_t>(childIndex)].row % _itemCount : -1;
}

int List::ItemIndexToChildIndex(int itemIndex) const {
  if (!_virtual) return itemIndex;
  for (size_t k = 0; k < _shown.size(); ++k)
    if (_itemCount > 0 && _shown[k].row % _itemCount == itemIndex) return static_cast<int>(k);
  return -1;
}

void List::RefreshVirtualList() {
  if (_virtual) UpdateVirtual(true);
}

void List::UpdateVirtual(bool rerender) {
  if (!_virtual || !_scrollPane || _updating) return;
  _updating = true;
  const bool column = _layout == Layout::SingleColumn;
  for (int pass = 0; pass < 3; ++pass) {
    ComputeStarts();
    int rows = VirtualRows();
    double total = _starts[static_cast<size_t>(rows)];
    float cross = column ? _scrollPane->viewWidth() : _scrollPane->viewHeight();
    if (column) _scrollPane->SetContentSize(cross, static_cast<float>(total));
    else _scrollPane->SetContentSize(static_cast<float>(total), cross);
    float view = column ? _scrollPane->viewHeight() : _scrollPane->viewWidth();
    float pos = column ? _scrollPane->posY() : _scrollPane->posX();
    if (_loop && _itemCount > 0) {
      // Kept in the middle copy: the same rows show a copy further on or back.
      double copy = _starts[static_cast<size_t>(_itemCount)];
      double wrapped = pos;
      if (copy > view) {
        while (wrapped < copy) wrapped += copy;
        while (wrapped >= 2 * copy) wrapped -= copy;
      }
      if (wrapped != pos) {
        pos = static_cast<float>(wrapped);
        if (column) _scrollPane->SetPos(_scrollPane->posX(), pos);
        else _scrollPane->SetPos(pos, _scrollPane->posY());
      }
    }
    // The rows that touch [pos, pos + view).
    int first = 0, last = -1;
    if (rows > 0) {
      auto it = std::upper_bound(_starts.begin(), _starts.begin() + rows, static_cast<double>(pos));
      first = std::max(0, static_cast<int>(it - _starts.begin()) - 1);
      last = first;
      while (last + 1 < rows && _starts[static_cast<size_t>(last + 1)] < pos + view) ++last;
    }
    // Rows leaving the view give their objects back; the rest keep theirs.
    std::vector<Shown> kept;
    for (auto& s : _shown) {
      if (s.row >= first && s.row <= last && !rerender) kept.push_back(s);
      else {
        RemoveChild(s.item.get());
        _pool.push_back(s.item);
      }
    }
    std::vector<Shown> next;
    bool sizesChanged = false;
    for (int row = first; row <= last; ++row) {
      auto found = std::find_if(kept.begin(), kept.end(), [&](const Shown& s) { return s.row == row; });
      std::shared_ptr<Object> item;
      bool fresh = found == kept.end();
      if (!fresh) item = found->item;
      else {
        int index = row % _itemCount;
        std::string url = itemUrl ? itemUrl(index) : "";
        item = TakeFromPool(url);
        if (!item) break;  // nothing to make rows from
        AddChild(item);
        if (renderItem) renderItem(index, item.get());
        if (auto* b = dynamic_cast<Button*>(item.get()))
          b->set_selected(std::binary_search(_selection.begin(), _selection.end(), index));
        float size = column ? item->height() : item->width();
        if (size != _sizes[static_cast<size_t>(index)]) {
          _sizes[static_cast<size_t>(index)] = size;
          sizesChanged = true;
        }
      }
      next.push_back({row, item});
    }
    _shown = std::move(next);
    // Children in row order, placed at their rows' starts.
    for (size_t k = 0; k < _shown.size(); ++k) {
      Object* item = _shown[k].item.get();
      SetChildIndex(item, k);
      double at = _starts[static_cast<size_t>(_shown[k].row)];
      if (sizesChanged) break;
      if (column) item->SetPosition(item->x(), static_cast<float>(at));
      else item->SetPosition(static_cast<float>(at), item->y());
    }
    rerender = false;
    if (!sizesChanged) break;
    _startsDirty = true;  // sizes learnt from rendering: lay out again
  }
  _updating = false;
}

// Section 1: layout, line gap, scroll flag, default item, items (url, title or absent).
void List::Setup_BeforeAdd(ByteBuffer& buffer, size_t beginPos) {
  Component::Setup_BeforeAdd(buffer, beginPos);
  if (!buffer.Seek(beginPos, 1)) return;
  auto layout = static_cast<Layout>(buffer.ReadByte() % 2);
  float gap = buffer.ReadFloat();
  bool scroll = buffer.ReadBool();
  std::string def = buffer.ReadString();
  int count = buffer.ReadUshort();
  if (!buffer.ok()) return;
  _layout = layout;
  _lineGap = gap;
  defaultItem = def;
  if (scroll) SetupScroll();
  for (int i = 0; i < count && buffer.ok(); ++i) {
    std::string url = buffer.ReadString();
    auto title = buffer.ReadNullableString();
    if (Object* item = AddPooledItem(url); item && title) SetItemTitle(item, *title);
  }
  RefreshLayout();
}

}  // namespace gui
