// ZRichTextField: the object the UI toolkit makes for every rich text. It reads its markup into
// records (GRichTextFieldUtil), shows them as items inside a container of its own, breaks them
// into lines, aligns and sizes the result, and reports link clicks, tips, emotes and finished
// layouts to the scripts' hooks.
//
// The layout is deferred: assigning a text only marks the field; the layout runs once at the
// next trigger — the container's per-frame update, a read of the field's size, a change of its
// size, ensureSizeCorrect — however often the text was assigned in between.
// Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/components/z_text_field.h"
#include "ui/richtext/g_rich_text_field_item.h"
#include "ui/richtext/g_rich_text_field_util.h"
#include "ui/richtext/line_info.h"

namespace Zarvo {

class ZContainer;
class ZTextFieldA;

class ZRichTextField : public ZTextField {
 public:
  static constexpr const char* FullName = "Zarvo.ZRichTextField";

  // The hooks the scripts install; one set for all fields. An unset hook is skipped.
  static inline std::function<void(const std::string& type, const std::optional<std::string>& params)>
      LinkAction;
  static inline std::function<void(const std::shared_ptr<ZComponent>&, const std::string&)>
      LinkAnimActionPlay;
  static inline std::function<void(const std::shared_ptr<ZComponent>&, const std::string&)>
      LinkAnimActionHide;
  static inline std::function<void(const std::shared_ptr<ZComponent>&, const std::optional<std::string>&)>
      LinkSetTip;
  // (the field, none) after every layout.
  static inline std::function<void(const std::shared_ptr<ZRichTextField>&)> RichTextResize;
  // Forgets the hooks; a fresh process's state.
  static void ResetHooks();

  ZRichTextField();
  ~ZRichTextField() override;

  void updateAutoSize();
  void setChange() { _isChange = true; }
  void ensureSizeCorrect() { OnUpdate(); }
  virtual void OnUpdate();
  void updateText();
  void clearItems();
  void layout();
  void parseLineInfos();
  void parseLineXY();
  float getStartY();
  float getItemsHei();
  void layoutItemsXY();
  void clearLineInfos();
  // As if the link item number `idx` (from 0) had been clicked.
  void executeLink(int32_t idx = 0);
  void dispatchLink(const std::string& type, const std::optional<std::string>& paramsStr);

  // The field's own width and height (not the text's measures).
  float textWidth() override;
  float textHeight() override;

  void Setup_BeforeAdd(gui::ByteBuffer& buffer, size_t beginPos) override;

  // Read-only views for tools and tests.
  const GRichTextAnalysisList& infos() const { return _infos; }
  const std::vector<std::shared_ptr<GRichTextFieldItemBase>>& items() const { return _items; }
  const std::map<int32_t, std::shared_ptr<LineInfo>>& lineInfos() const { return _lineInfos; }
  int32_t lineNum() const { return _lineNum; }
  bool isChange() const { return _isChange; }
  const std::string& parseTxt() const { return _parseTxt; }
  bool widthAutoSize() const { return _widthAutoSize; }
  bool heightAutoSize() const { return _heightAutoSize; }
  ZContainer* container() const { return _container.get(); }
  // Layouts run since construction.
  int layoutCount() const { return _layoutCount; }

 protected:
  void CreateDisplayObject() override;
  void OnCreated() override;
  void SetTextFieldText() override;
  void UpdateSize() override;
  void HandleSizeChanged() override;

  std::shared_ptr<ZContainer> _container;
  bool _isChange = false;
  std::string _parseTxt;
  bool _widthAutoSize = false;
  bool _heightAutoSize = false;
  GRichTextAnalysisList _infos;
  // Records of an earlier text that the items on screen still show; freed when the items are
  // rebuilt, so that a click on an old link or a late image never reaches a reused record.
  GRichTextAnalysisList _shownInfos;
  bool _infosShown = false;
  std::vector<std::shared_ptr<GRichTextFieldItemBase>> _items;
  std::map<int32_t, std::shared_ptr<LineInfo>> _lineInfos;
  int32_t _lineNum = 0;
  int _layoutCount = 0;
  bool _inLayout = false;
  bool _settingUp = false;  // reading package settings: layouts wait until all are read
};

}  // namespace Zarvo
