#include "ui/richtext/z_rich_text_field.h"

#include <algorithm>
#include <exception>

#include "platform/engine/log.h"

#include "ui/components/z_text_support.h"

namespace Zarvo {

namespace {

// Sets a flag for a scope. A hook's script error passes through the layout to the frame (as
// every callback error does); the field must not stay marked as laying out after it.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : _flag(flag) { _flag = true; }
  ~FlagScope() { _flag = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& _flag;
};

}  // namespace

void ZRichTextField::ResetHooks() {
  LinkAction = nullptr;
  LinkAnimActionPlay = nullptr;
  LinkAnimActionHide = nullptr;
  LinkSetTip = nullptr;
  RichTextResize = nullptr;
}

ZRichTextField::ZRichTextField() {
  // ZTextField made the object not touchable; the rich text field catches touches.
  set_touchable(true);
}

ZRichTextField::~ZRichTextField() {
  // The items go back to the factory (their views leave this container); the records to
  // their pool. Freeing calls the scripts' hooks; an error there must not leave a destructor.
  try {
    clearItems();
  } catch (const std::exception& e) {
    eng::Log::Exception(std::string("ZRichTextField: a hook failed while the field was freed: ") +
                            e.what(),
                        eng::CurrentStack());
  } catch (...) {
    eng::Log::Exception("ZRichTextField: a hook failed while the field was freed", eng::CurrentStack());
  }
  clearLineInfos();
  GRichTextFieldUtil::clearAnalysisDatas(_shownInfos);
  GRichTextFieldUtil::clearAnalysisDatas(_infos);
}

void ZRichTextField::CreateDisplayObject() {
  _container = std::make_shared<ZContainer>();
  _container->SetSizeChangeFunc([this] { ensureSizeCorrect(); });
  _container->set_touchable(true);
  _container->set_opaque(false);  // only the items catch touches
  _container->set_gOwner(this);
  _container->onUpdate = [this] { OnUpdate(); };

  auto textField = std::make_shared<ZTextFieldA>();
  // It never receives the text: it holds the default format and the auto-size mode.
  textField->func = [this] { updateText(); };
  textField->func1 = [this] { updateAutoSize(); };
  _textField = textField;
  set_displayObject(_container);
}

void ZRichTextField::OnCreated() {
  ZTextField::OnCreated();
  updateAutoSize();
}

void ZRichTextField::updateAutoSize() {
  const gui::AutoSize mode = _textField ? _textField->autoSize() : gui::AutoSize::Both;
  _widthAutoSize = mode == gui::AutoSize::Both;
  _heightAutoSize = mode == gui::AutoSize::Both || mode == gui::AutoSize::Height;
}

void ZRichTextField::Setup_BeforeAdd(gui::ByteBuffer& buffer, size_t beginPos) {
  // The package's settings arrive one by one (size, text, format, auto-size mode, maximum
  // width); a layout between two of them would size the field by a mode it does not keep (a
  // width taken from the content while the mode is still the default both). Lay out once,
  // at the next trigger, with all of them.
  {
    FlagScope settingUp(_settingUp);
    ZTextField::Setup_BeforeAdd(buffer, beginPos);
  }
  updateAutoSize();
  if (!_text.empty()) SetTextFieldText();  // read again in the package's auto-size mode
  _isChange = true;
}

void ZRichTextField::SetTextFieldText() {
  _parseTxt = _templateVars ? ParseTemplate(_text) : _text;
  if (_infosShown) {
    // The items on screen show these records until the next layout rebuilds them.
    for (auto& info : _infos) _shownInfos.push_back(std::move(info));
    _infos.clear();
    _infosShown = false;
  }
  const bool wholeLine = _widthAutoSize && maxWidth() == 0;
  GRichTextFieldUtil::analysisText(_parseTxt, _infos, textFormat(), wholeLine);
  _isChange = true;
}

void ZRichTextField::UpdateSize() {
  // The layout sizes the field; a text assignment only marks it (one layout per frame).
}

void ZRichTextField::HandleSizeChanged() {
  ZTextField::HandleSizeChanged();
  OnUpdate();
}

void ZRichTextField::OnUpdate() {
  if (_isChange) updateText();
}

float ZRichTextField::textWidth() { return width(); }
float ZRichTextField::textHeight() { return height(); }

void ZRichTextField::clearItems() {
  // Every item goes back once, even when a hook fails on one of them; the first error is
  // passed on afterwards.
  auto items = std::move(_items);
  _items.clear();
  _lineNum = 0;
  // The container holds the items' views alone: all of them leave it at once, from the last
  // (one by one from the first would move every later view at each step).
  _container->RemoveChildren();
  std::exception_ptr failed;
  for (auto& item : items) {
    try {
      GRichTextFieldItemFactory::freeItem(item);
    } catch (...) {
      if (!failed) failed = std::current_exception();
    }
  }
  if (failed) std::rethrow_exception(failed);
}

void ZRichTextField::updateText() {
  if (_settingUp) {
    _isChange = true;
    return;
  }
  if (_inLayout) {
    // A size change made by this layout made the text field rebuild its lines: lay out again
    // at the next trigger rather than inside this one.
    _isChange = true;
    return;
  }
  FlagScope inLayout(_inLayout);
  _isChange = false;
  clearItems();
  GRichTextFieldUtil::clearAnalysisDatas(_shownInfos);
  _infosShown = true;

  if (!_infos.empty()) {
    _lineNum = 1;
    const gui::TextFormat format = textFormat();
    const float max = std::max({100.0f, rawWidth(), maxWidth()});
    const bool wrap = !(_widthAutoSize && maxWidth() <= 0);
    float c = 0;
    std::shared_ptr<GRichTextFieldItemBase> open;
    GRichTextAnalysisList openList;
    auto close = [&] {
      if (!open) return;
      open->set_infos(std::move(openList));
      openList.clear();
      open.reset();
    };
    for (size_t a = 0; a < _infos.size(); ++a) {
      const auto& info = _infos[a];
      float b = wrap ? c + info->getTextWidth(format) : c;
      const bool byWidth = wrap && c > 0 && b >= max;
      if (info->txt == GRichTextFieldUtil::textN || byWidth) {
        _lineNum += 1;
        close();
        c = 0;
        if (byWidth) --a;  // the same record again, as the first of the new line
        continue;
      }
      if (info->type == GRichTextFieldEnum::TEXT && open &&
          open->type() == GRichTextFieldEnum::TEXT && !openList.empty() &&
          openList.front()->attrDic == info->attrDic) {
        openList.push_back(info);
        c = b;
        continue;
      }
      close();
      auto item = GRichTextFieldItemFactory::getItem(info->type);
      item->set_owner(this);
      item->set_line(_lineNum);
      _items.push_back(item);
      if (auto* view = item->getView()) _container->AddChild(view->shared_from_this());
      openList = {info};
      open = item;
      if (info->type != GRichTextFieldEnum::TEXT) close();
      c = b;
    }
    close();
  }
  layout();
}

void ZRichTextField::layout() {
  parseLineInfos();
  parseLineXY();
  layoutItemsXY();
  HandlePositionChanged();
  ++_layoutCount;
  if (RichTextResize) {
    RichTextResize(std::static_pointer_cast<ZRichTextField>(shared_from_this()));
  }
}

void ZRichTextField::clearLineInfos() {
  for (auto& [line, info] : _lineInfos) LineInfo::free(info);
  _lineInfos.clear();
}

void ZRichTextField::parseLineInfos() {
  clearLineInfos();
  for (auto& item : _items) {
    const float h = item->height(), w = item->width();
    auto& info = _lineInfos[item->line()];
    if (!info) info = LineInfo::getNew();
    info->maxHei = std::max(info->maxHei, h);
    if (item->type() == GRichTextFieldEnum::TEXT || item->type() == GRichTextFieldEnum::TEXT_LINK) {
      if (info->wordHei == -1 || h < info->wordHei) info->wordHei = h;
    }
    info->maxWid += w;
  }
  float content = 0;
  for (auto& [line, info] : _lineInfos) content = std::max(content, info->maxWid);
  if (_widthAutoSize) {
    _container->SetSize(content, _container->height());
    set_width(content);
  }
}

float ZRichTextField::getItemsHei() {
  const float spacing = static_cast<float>(textFormat().lineSpacing);
  float total = 0;
  for (auto& [line, info] : _lineInfos) total += info->maxHei + spacing;
  if (!_lineInfos.empty()) total -= spacing;
  return total;
}

float ZRichTextField::getStartY() {
  // With height auto-size the height is an outcome of this layout (and holds one line spacing
  // more than the items): aligning on it would move the text at every layout.
  if (_heightAutoSize) return 0;
  const float fieldHeight = rawHeight();  // the height before this layout
  switch (verticalAlign()) {
    case gui::VAlign::Bottom: return fieldHeight - getItemsHei();
    case gui::VAlign::Middle: return (fieldHeight - getItemsHei()) * 0.5f;
    default: return 0;
  }
}

void ZRichTextField::parseLineXY() {
  const float spacing = static_cast<float>(textFormat().lineSpacing);
  const gui::HAlign align = this->align();
  float y = getStartY();
  for (int32_t n = 1; n <= _lineNum; ++n) {
    auto it = _lineInfos.find(n);
    if (it == _lineInfos.end()) continue;  // an empty line takes no height
    LineInfo& info = *it->second;
    if (n == 1 && info.wordHei != -1 && info.wordHei < info.maxHei) {
      info.offsetY = (info.wordHei - info.maxHei) * 0.5f;
    }
    info.initY = y;
    y += info.maxHei + spacing + info.offsetY;
    switch (align) {
      case gui::HAlign::Right: info.initX = rawWidth() - info.maxWid; break;
      case gui::HAlign::Center: info.initX = (rawWidth() - info.maxWid) * 0.5f; break;
      default: info.initX = 0; break;
    }
  }
  if (_heightAutoSize) {
    _container->SetSize(_container->width(), y);
    set_height(y);
  }
}

void ZRichTextField::layoutItemsXY() {
  std::map<int32_t, float> running;
  for (auto& item : _items) {
    auto it = _lineInfos.find(item->line());
    if (it == _lineInfos.end()) continue;
    const LineInfo& info = *it->second;
    auto [x, added] = running.emplace(item->line(), info.initX);
    const float h = item->height();
    item->setXY(x->second, info.initY + (info.maxHei - h) * 0.5f + info.offsetY);
    x->second += item->width();
  }
}

void ZRichTextField::executeLink(int32_t idx) {
  int32_t n = 0;
  for (auto& item : _items) {
    if (item->type() != GRichTextFieldEnum::TEXT_LINK) continue;
    if (n++ != idx) continue;
    if (item->infos().empty()) return;
    const auto& info = item->infos().front();
    if (!info->attrDic) return;  // as a click does: a record without attributes does nothing
    const auto type = GRichTextFieldUtil::getAttribute(info->attrDic.get(), "type");
    const auto params = GRichTextFieldUtil::getAttribute(info->attrDic.get(), "params");
    dispatchLink(type.value_or(""), params);
    return;
  }
}

void ZRichTextField::dispatchLink(const std::string& type, const std::optional<std::string>& paramsStr) {
  if (type.empty()) return;
  if (LinkAction) LinkAction(type, paramsStr);
}

}  // namespace Zarvo
