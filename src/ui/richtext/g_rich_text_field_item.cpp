/*
 * Makes, fills and recycles the views for the pieces of a rich text: plain text, links, inline
 * images and emotes. An item from the factory needs its records and owner before setData fills its
 * view; freeItem lists it for reuse and clears it. An image may arrive after the item has moved
 * on, so its result is checked against the current URL before it changes a record's width and
 * tells the owner. Links and emotes reach the host through static hooks of ZRichTextField, and an
 * error thrown by a hook during clear waits until the item is empty.
 */
#include "ui/richtext/g_rich_text_field_item.h"

#include <exception>

#include "platform/engine/engine.h"
#include "platform/toolkit/loader.h"
#include "platform/toolkit/object_factory.h"
#include "platform/toolkit/package.h"
#include "resources/asset_holders.h"
#include "resources/load_manager.h"
#include "ui/components/color_utils.h"
#include "ui/components/z_component.h"
#include "ui/components/z_loader.h"
#include "ui/components/z_text_field.h"
#include "ui/richtext/z_rich_text_field.h"

namespace Zarvo {

namespace {

// Items constructed by getItem in this engine run; reused ones do not count.
int g_created = 0;

// An object of `type` from the toolkit's factory, as the host's class T; when the factory has
// not been given the host's classes (a tool, a bare test), a T made directly.
template <class T>
std::shared_ptr<T> FromFactory(gui::ObjectKind type) {
  // The cast gives null both for no object and for one of another class, and either way a T is
  // made directly.
  auto made = std::dynamic_pointer_cast<T>(gui::ObjectFactory::NewObject(type));
  return made ? made : gui::New<T>();
}

gui::Color ToGui(const Color& c) { return {c.r, c.g, c.b, c.a}; }

// Runs a scripts' hook, keeping its error for later so that the caller can finish clearing.
template <class F>
void CallHook(std::exception_ptr& failed, F&& hook) {
  try {
    hook();
  } catch (...) {
    // The first error is the one kept; a later one is dropped.
    if (!failed) failed = std::current_exception();
  }
}

}  // namespace

// --- base ---------------------------------------------------------------------------------

void GRichTextFieldItemBase::setXY(float x, float y) {
  if (auto* view = getView()) view->SetPosition(x, y);
}

float GRichTextFieldItemBase::width() const {
  auto* view = getView();
  return view ? view->width() : 0;
}

float GRichTextFieldItemBase::height() const {
  auto* view = getView();
  return view ? view->height() : 0;
}

// Lets go of the records without returning them to their pool. The emptied _infos also makes a
// late LoadComplete of an image item return early.
void GRichTextFieldItemBase::clear() {
  if (auto* view = getView()) view->RemoveFromParent();
  _infos.clear();
  _owner = nullptr;
  _line = 0;
}

// The first record's format stands for the whole item, then the owner's default, then a blank one.
// The result is a copy, so the link item can change underline and colour without touching the
// format its records share.
gui::TextFormat GRichTextFieldItemBase::getFormat() const {
  const auto* info = first();
  if (info && info->format) return *info->format;
  return _owner ? _owner->textFormat() : gui::TextFormat{};
}

// --- text ---------------------------------------------------------------------------------

GRichTextFieldItemText::GRichTextFieldItemText() : GRichTextFieldItemBase(GRichTextFieldEnum::TEXT) {
  _textField = std::make_shared<gui::TextField>();
  _textField->set_autoSize(gui::AutoSize::Both);
  _textField->set_touchable(false);
}

void GRichTextFieldItemText::setData() {
  _textField->set_textFormat(getFormat());
  std::string text;
  // One item may show several records: "a", "b" and "c" become the single text "abc".
  for (auto& info : _infos) text += info->txt;
  _textField->set_text(text);
  _textField->SetSize(_textField->textWidth() - GRichTextFieldUtil::GUTTER,
                      _textField->textHeight() - GRichTextFieldUtil::GUTTER);
}

// --- link ---------------------------------------------------------------------------------

GRichTextFieldItemTextLink::GRichTextFieldItemTextLink()
    : GRichTextFieldItemBase(GRichTextFieldEnum::TEXT_LINK) {
  _sp = FromFactory<ZComponent>(gui::ObjectKind::Component);
  _sp->set_touchable(true);
  _sp->set_opaque(false);
  _graph = FromFactory<gui::Graph>(gui::ObjectKind::Graph);
  // The component is not opaque and the text is not touchable, which leaves this graph, invisible
  // at alpha 0, to take the pointer.
  _graph->set_alpha(0);
  _sp->AddChild(_graph);
  _textField = FromFactory<ZTextField>(gui::ObjectKind::Text);
  _textField->set_y(static_cast<float>(INITY));
  _textField->set_touchable(false);
  _sp->AddChild(_textField);
}

// The listeners capture this, while _sp is shared and is also handed to hooks, so it could outlive
// the item.
GRichTextFieldItemTextLink::~GRichTextFieldItemTextLink() { removeEvent(); }

gui::DisplayObject* GRichTextFieldItemTextLink::getView() const { return _sp->displayObject().get(); }
void GRichTextFieldItemTextLink::setXY(float x, float y) { _sp->SetPosition(x, y); }

void GRichTextFieldItemTextLink::setData() {
  const auto* info = first();
  if (!info) return;
  gui::TextFormat format = getFormat();
  // Underline and colour are forced over the record's format: a link without a "color" attribute
  // is green even if its format has another colour.
  format.underline = true;
  const auto color = GRichTextFieldUtil::getAttribute(info->attrDic.get(), "color");
  format.color = ToGui(ColorUtils::GetColor(
      color ? std::string_view(*color) : GRichTextFieldUtil::COLOR_GREEN));
  _textField->set_textFormat(format);
  _textField->set_text(info->txt);
  // The graph covers the full measured text, while the component's own size is less by GUTTER on
  // both axes.
  const float w = _textField->textWidth(), h = _textField->textHeight();
  _graph->DrawRect(w, h, 0, gui::Color::Black(), gui::Color::Black());
  _graph->SetPosition(0, 0);
  _sp->SetSize(w - GRichTextFieldUtil::GUTTER, h - GRichTextFieldUtil::GUTTER);
  addEvent();
  setTip(info);
}

// Joins type and params with a bar: "item" and "5" give "item|5", "item" alone gives "item|", and
// "5" alone gives "5". With neither, the hook still gets an empty text, unlike clear, which passes
// none.
void GRichTextFieldItemTextLink::setTip(const GRichTextAnalysisInfo* info) {
  std::string tip;
  if (info && info->attrDic) {
    const auto type = GRichTextFieldUtil::getAttribute(info->attrDic.get(), "type");
    const auto params = GRichTextFieldUtil::getAttribute(info->attrDic.get(), "params");
    if (type && !type->empty()) tip = *type + "|";
    if (params && !params->empty()) tip += *params;
  }
  if (ZRichTextField::LinkSetTip) ZRichTextField::LinkSetTip(_sp, tip);
}

void GRichTextFieldItemTextLink::addEvent() {
  _sp->AddEventListener(gui::Events::Click, [this](gui::EventContext* c) { onClick(c); },
                        gui::ListenerKey::Of(this, &GRichTextFieldItemTextLink::onClick));
  _sp->AddEventListener(gui::Events::RollOver, [this](gui::EventContext* c) { onRollOver(c); },
                        gui::ListenerKey::Of(this, &GRichTextFieldItemTextLink::onRollOver));
  _sp->AddEventListener(gui::Events::RollOut, [this](gui::EventContext* c) { onRollOut(c); },
                        gui::ListenerKey::Of(this, &GRichTextFieldItemTextLink::onRollOut));
}

// Uses the same keys as addEvent; a key that differed would leave its listener on the component.
void GRichTextFieldItemTextLink::removeEvent() {
  _sp->RemoveEventListener(gui::Events::Click,
                           gui::ListenerKey::Of(this, &GRichTextFieldItemTextLink::onClick));
  _sp->RemoveEventListener(gui::Events::RollOver,
                           gui::ListenerKey::Of(this, &GRichTextFieldItemTextLink::onRollOver));
  _sp->RemoveEventListener(gui::Events::RollOut,
                           gui::ListenerKey::Of(this, &GRichTextFieldItemTextLink::onRollOut));
}

void GRichTextFieldItemTextLink::onClick(gui::EventContext* context) {
  const auto* info = first();
  if (!info) return;
  const GRichTextAttrDic* attrs = info->attrDic.get();
  const auto type = GRichTextFieldUtil::getAttribute(attrs, "type");
  if (!type || type->empty()) {
    // Not a link to follow: the click goes on to what lies under the field. The link's
    // component sits in the field's own display container, not in a UI component, so the
    // toolkit's bubbling ends at it; carry the click on from the field.
    if (context && !_sp->bubbleParent() && _owner && !context->isPropagationStopped()) {
      // Keeps the field alive while listeners run, since one of them may let go of it.
      auto keep = _owner->shared_from_this();
      _owner->BubbleEvent(gui::Events::Click, {}, context->inputEvent());
    }
    return;
  }
  const auto params = GRichTextFieldUtil::getAttribute(attrs, "params");
  // Stopped before the hook runs, so a followed link's click does not also reach the objects above
  // it.
  if (context) context->StopPropagation();
  // The hook may assign a new text to the field; type and params are copies.
  if (_owner) _owner->dispatchLink(*type, params);
}

void GRichTextFieldItemTextLink::onRollOver(gui::EventContext*) {
  // Lifts the text by 2 from its resting place. The position is absolute, so repeated roll-overs
  // do not add up.
  _textField->set_y(static_cast<float>(INITY - 2));
}

void GRichTextFieldItemTextLink::onRollOut(gui::EventContext*) {
  _textField->set_y(static_cast<float>(INITY));
}

void GRichTextFieldItemTextLink::clear() {
  std::exception_ptr failed;
  // The hook goes first, while the item still has its owner and records; none tells it to remove
  // the tip. If it throws, the rest of the clearing still runs and the error is rethrown at the
  // end.
  CallHook(failed, [&] {
    if (ZRichTextField::LinkSetTip) ZRichTextField::LinkSetTip(_sp, std::nullopt);
  });
  removeEvent();
  // A link can be cleared while the pointer is over it, and its next user must not start with
  // raised text.
  _textField->set_y(static_cast<float>(INITY));
  GRichTextFieldItemBase::clear();
  if (failed) std::rethrow_exception(failed);
}

// --- image --------------------------------------------------------------------------------

GRichTextFieldItemTextSprite::GRichTextFieldItemTextSprite()
    : GRichTextFieldItemBase(GRichTextFieldEnum::SPRITE) {
  _loader = FromFactory<ZLoader>(gui::ObjectKind::Loader);
  _loader->set_fill(gui::LoaderFit::None);
  _loader->set_touchable(false);
}

gui::DisplayObject* GRichTextFieldItemTextSprite::getView() const {
  return _loader->displayObject().get();
}

void GRichTextFieldItemTextSprite::setXY(float x, float y) { _loader->SetPosition(x, y); }

void GRichTextFieldItemTextSprite::showNothing() {
  // A reused loader would otherwise keep the picture of another text.
  _loader->set_url("");
  _loader->SetSize(0, 0);
}

void GRichTextFieldItemTextSprite::setData() {
  const auto* info = first();
  if (!info) return;
  std::string url = info->txt;
  if (url.find(GRichTextFieldUtil::UI_PREFIX) != std::string::npos) {
    auto item = gui::Package::GetItemByURL(url);
    if (!item || !item->owner) {
      // Kept although nothing is shown: the result of an earlier request then fails the URL test
      // in LoadComplete.
      _url = url;
      showNothing();
      return;
    }
    if (item->owner->name() == GRichTextFieldUtil::BG_PACKAGE) {
      const gui::AtlasSprite* sprite = item->owner->GetSprite(item->id);
      if (!sprite || !sprite->atlas) {
        _url = url;
        showNothing();
        return;
      }
      // A background item is loaded by its atlas file, so the request, _url and the completion all
      // use this file URL. Items of other packages keep their package URL.
      url = std::string(GRichTextFieldUtil::URL_BG) + sprite->atlas->file;
    }
  }
  // Set before the request, because LoadComplete compares against it and an image already loaded
  // may complete inside the call.
  _url = url;
  // A pending load does not keep the item alive; if the item is gone, the result is ignored. This
  // needs an item owned by a shared pointer, as getItem makes it.
  std::weak_ptr<GRichTextFieldItemBase> weak = weak_from_this();
  LoadManager::Inst().Load(
      url, AssetType::Image,
      ResHandler(
          [weak](const std::string& bgUrl, const Payload& data) {
            auto self = std::static_pointer_cast<GRichTextFieldItemTextSprite>(weak.lock());
            if (!self) return;
            const auto* holder = data.get<std::shared_ptr<ImageAsset>>();
            self->LoadComplete(bgUrl, holder ? *holder : nullptr);
          },
          this, 0x5350524954ull),
      -1);
}

void GRichTextFieldItemTextSprite::LoadComplete(const std::string& bgUrl,
                                                const std::shared_ptr<ImageAsset>& data) {
  if (!_url || bgUrl != *_url || _infos.empty()) return;  // reused for another image
  float w = 0;
  std::shared_ptr<gui::Texture> tex = data ? data->NTex() : nullptr;
  if (tex) {
    _loader->SetSize(static_cast<float>(tex->width()), static_cast<float>(tex->height()));
    _loader->set_url(*_url);
    w = static_cast<float>(tex->width());
  } else {
    _loader->SetSize(0, 0);
  }
  // The record's width is what the layout uses, so the owner is told only of a real change. A
  // record at 64 and a texture 64 wide change nothing; a record at -1 whose load fails goes to 0
  // and is reported once.
  if (w != _infos[0]->width) {
    _infos[0]->width = w;
    if (_owner) _owner->setChange();
  }
}

void GRichTextFieldItemTextSprite::clear() {
  // While the item lies in the free list no URL matches, so a late result is dropped.
  _url.reset();
  GRichTextFieldItemBase::clear();
}

// --- emote --------------------------------------------------------------------------------

GRichTextFieldItemTextFace::GRichTextFieldItemTextFace()
    : GRichTextFieldItemBase(GRichTextFieldEnum::FACE) {
  _sp = FromFactory<ZComponent>(gui::ObjectKind::Component);
  _sp->set_touchable(false);
  _sp->SetSize(30, 30);
}

gui::DisplayObject* GRichTextFieldItemTextFace::getView() const { return _sp->displayObject().get(); }
void GRichTextFieldItemTextFace::setXY(float x, float y) { _sp->SetPosition(x, y); }

void GRichTextFieldItemTextFace::setData() {
  const auto* info = first();
  if (!info) return;
  // A copy, so that clear can name the emote to the hide hook without relying on the record.
  _effectStr = info->txt;
  if (ZRichTextField::LinkAnimActionPlay) ZRichTextField::LinkAnimActionPlay(_sp, *_effectStr);
}

void GRichTextFieldItemTextFace::clear() {
  std::exception_ptr failed;
  // Hidden before the view leaves its parent and the name is reset. The name is empty if setData
  // found no record.
  CallHook(failed, [&] {
    if (ZRichTextField::LinkAnimActionHide) {
      ZRichTextField::LinkAnimActionHide(_sp, _effectStr.value_or(""));
    }
  });
  _effectStr.reset();
  GRichTextFieldItemBase::clear();
  if (failed) std::rethrow_exception(failed);
}

// --- factory ------------------------------------------------------------------------------

namespace {
using FreeLists = std::map<GRichTextFieldEnum, std::deque<std::shared_ptr<GRichTextFieldItemBase>>>;
// A slot that can be emptied: the reset hook destroys the lists, and the next dic() call makes new
// ones.
std::unique_ptr<FreeLists>& FreeListsSlot() {
  static std::unique_ptr<FreeLists> lists;
  return lists;
}
}  // namespace

FreeLists& GRichTextFieldItemFactory::dic() {
  auto& slot = FreeListsSlot();
  if (!slot) {
    slot = std::make_unique<FreeLists>();
    // The items' views belong to this engine run's toolkit; a fresh engine starts without any.
    eng::Engine::AddResetHook([] {
      FreeListsSlot().reset();
      g_created = 0;
    });
  }
  return *slot;
}

// Hands out the item that was freed longest ago, already cleared, or makes one if the list for the
// type is empty. After two items are made and one is freed, a third request reuses it and the
// count stays at 2.
std::shared_ptr<GRichTextFieldItemBase> GRichTextFieldItemFactory::getItem(GRichTextFieldEnum type) {
  auto& list = dic()[type];
  if (!list.empty()) {
    auto item = std::move(list.front());
    list.pop_front();
    return item;
  }
  ++g_created;
  switch (type) {
    case GRichTextFieldEnum::TEXT_LINK: return std::make_shared<GRichTextFieldItemTextLink>();
    case GRichTextFieldEnum::SPRITE: return std::make_shared<GRichTextFieldItemTextSprite>();
    case GRichTextFieldEnum::FACE: return std::make_shared<GRichTextFieldItemTextFace>();
    default: return std::make_shared<GRichTextFieldItemText>();
  }
}

// Call once for each item taken: a second call would list it twice, and getItem would then give it
// to two users. A null item is ignored.
void GRichTextFieldItemFactory::freeItem(const std::shared_ptr<GRichTextFieldItemBase>& item) {
  if (!item) return;
  auto& list = dic()[item->type()];
  // Listed first: a hook failing inside clear still leaves the item free exactly once.
  list.push_back(item);
  item->clear();
}

int GRichTextFieldItemFactory::createdCount() { return g_created; }

}  // namespace Zarvo
