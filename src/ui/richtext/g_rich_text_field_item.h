// The items of a rich text field: the displayed pieces that its layout places, one per run of
// plain text with one attribute map, per link, per image and per emote. Each item makes its view
// once and keeps it; items are pooled by kind in GRichTextFieldItemFactory and may next serve
// another field. Main thread only.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/component.h"
#include "platform/toolkit/text_field.h"
#include "ui/richtext/g_rich_text_analysis_info.h"

namespace Zarvo {

class ZRichTextField;
class ZComponent;
class ZTextField;
class ZLoader;
class ImageAsset;

class GRichTextFieldItemBase : public std::enable_shared_from_this<GRichTextFieldItemBase> {
 public:
  explicit GRichTextFieldItemBase(GRichTextFieldEnum type) : _type(type) {}
  virtual ~GRichTextFieldItemBase() = default;

  GRichTextFieldEnum type() const { return _type; }
  const GRichTextAnalysisList& infos() const { return _infos; }
  // Stores the records and fills the item from them.
  virtual void set_infos(GRichTextAnalysisList infos) {
    _infos = std::move(infos);
    setData();
  }
  ZRichTextField* owner() const { return _owner; }
  void set_owner(ZRichTextField* owner) { _owner = owner; }
  int32_t line() const { return _line; }
  void set_line(int32_t line) { _line = line; }

  // The item's display object, made once by the constructor.
  virtual gui::DisplayObject* getView() const = 0;
  // Places the item in its field (through its UI object, for the items that have one).
  virtual void setXY(float x, float y);
  float width() const;
  float height() const;

  // Takes the view out of its parent and forgets records, owner and line.
  virtual void clear();

  // The first record's format, else the owner's default format.
  gui::TextFormat getFormat() const;

 protected:
  virtual void setData() = 0;
  const GRichTextAnalysisInfo* first() const { return _infos.empty() ? nullptr : _infos[0].get(); }

  GRichTextFieldEnum _type;
  GRichTextAnalysisList _infos;
  ZRichTextField* _owner = nullptr;  // back-link; the field owns its items while they show
  int32_t _line = 0;
};

// A run of plain text in one format.
class GRichTextFieldItemText : public GRichTextFieldItemBase {
 public:
  GRichTextFieldItemText();
  gui::DisplayObject* getView() const override { return _textField.get(); }
  gui::TextField* textField() const { return _textField.get(); }

 protected:
  void setData() override;
  std::shared_ptr<gui::TextField> _textField;
};

// A link: an invisible touch area under an underlined text.
class GRichTextFieldItemTextLink : public GRichTextFieldItemBase {
 public:
  // The resting y of the link's text.
  static inline int32_t INITY = 0;

  GRichTextFieldItemTextLink();
  ~GRichTextFieldItemTextLink() override;
  gui::DisplayObject* getView() const override;
  void setXY(float x, float y) override;
  void clear() override;

  void addEvent();
  void removeEvent();
  void onClick(gui::EventContext* context);
  void onRollOver(gui::EventContext* context);
  void onRollOut(gui::EventContext* context);
  void setTip(const GRichTextAnalysisInfo* info);

  const std::shared_ptr<ZComponent>& component() const { return _sp; }
  const std::shared_ptr<ZTextField>& textObject() const { return _textField; }

 protected:
  void setData() override;
  std::shared_ptr<ZComponent> _sp;
  std::shared_ptr<gui::Graph> _graph;
  std::shared_ptr<ZTextField> _textField;
};

// An inline image, loaded through the load manager.
class GRichTextFieldItemTextSprite : public GRichTextFieldItemBase {
 public:
  GRichTextFieldItemTextSprite();
  gui::DisplayObject* getView() const override;
  void setXY(float x, float y) override;
  void clear() override;

  // The image has loaded (or finally failed: no holder).
  void LoadComplete(const std::string& bgUrl, const std::shared_ptr<ImageAsset>& data);

  const std::shared_ptr<ZLoader>& loader() const { return _loader; }
  const std::optional<std::string>& url() const { return _url; }

 protected:
  void setData() override;
  // Shows nothing: the loader forgets its URL and takes no room.
  void showNothing();
  std::shared_ptr<ZLoader> _loader;
  std::optional<std::string> _url;
};

// An emote: a 30 x 30 component whose animation the scripts put in.
class GRichTextFieldItemTextFace : public GRichTextFieldItemBase {
 public:
  GRichTextFieldItemTextFace();
  gui::DisplayObject* getView() const override;
  void setXY(float x, float y) override;
  void clear() override;
  const std::shared_ptr<ZComponent>& component() const { return _sp; }

 protected:
  void setData() override;
  std::shared_ptr<ZComponent> _sp;
  std::optional<std::string> _effectStr;
};

// Free items by kind, shared by every rich text field. The lists are not bounded.
class GRichTextFieldItemFactory {
 public:
  static std::map<GRichTextFieldEnum, std::deque<std::shared_ptr<GRichTextFieldItemBase>>>& dic();
  static std::shared_ptr<GRichTextFieldItemBase> getItem(GRichTextFieldEnum type);
  static void freeItem(const std::shared_ptr<GRichTextFieldItemBase>& item);
  // Items made since the process (or the engine run) started, by any kind.
  static int createdCount();
};

}  // namespace Zarvo
