#include "platform/toolkit/object_factory.h"

#include <map>

#include "platform/toolkit/gcomponent.h"
#include "platform/toolkit/gloader.h"
#include "platform/toolkit/gtext.h"
#include "platform/toolkit/package.h"
#include "platform/toolkit/toolkit_internal.h"
#include "platform/toolkit/widgets.h"

namespace gui {
namespace {
struct FactoryState {
  std::map<std::string, UIObjectFactory::Creator> byUrl;
  std::map<ObjectType, UIObjectFactory::Creator> byType;
};
FactoryState& State() {
  static FactoryState s;
  return s;
}

std::shared_ptr<GObject> Builtin(ObjectType type) {
  switch (type) {
    case ObjectType::Image: return New<GImage>();
    case ObjectType::MovieClip: return New<GMovieClip>();
    case ObjectType::Graph: return New<GGraph>();
    case ObjectType::Loader: return New<GLoader>();
    case ObjectType::Group: return New<GGroup>();
    case ObjectType::Text: return New<GTextField>();
    case ObjectType::RichText: return New<GRichTextField>();
    case ObjectType::InputText: return New<GTextInput>();
    case ObjectType::Component: return New<GComponent>();
    case ObjectType::List: return New<GList>();
    case ObjectType::Label: return New<GLabel>();
    case ObjectType::Button: return New<GButton>();
    case ObjectType::ComboBox: return New<GComboBox>();
    case ObjectType::ProgressBar: return New<GProgressBar>();
    case ObjectType::Slider: return New<GSlider>();
    case ObjectType::ScrollBar: return New<GScrollBar>();
    case ObjectType::Tree: return New<GTree>();
    case ObjectType::Loader3D: return New<GLoader3D>();
  }
  return nullptr;
}
}  // namespace

void UIObjectFactory::SetPackageItemExtension(const std::string& url, Creator creator) {
  detail::EnsureResetHook();
  State().byUrl[url] = std::move(creator);
}

void UIObjectFactory::SetObjectCreator(ObjectType type, Creator creator) {
  detail::EnsureResetHook();
  if (creator) State().byType[type] = std::move(creator);
  else State().byType.erase(type);
}

std::shared_ptr<GObject> UIObjectFactory::NewObject(const std::shared_ptr<PackageItem>& item) {
  if (!item) return nullptr;
  auto& st = State();
  std::shared_ptr<GObject> obj;
  // The item's URL by ids, then by names.
  std::string byIds = item->url();
  std::string byNames = item->owner ? std::string(UIPackage::URL_PREFIX) + item->owner->name() + "/" + item->name : "";
  auto it = st.byUrl.find(byIds);
  if (it == st.byUrl.end() && !byNames.empty()) it = st.byUrl.find(byNames);
  if (it != st.byUrl.end() && it->second) obj = it->second();
  if (!obj) obj = NewObject(item->objectType);
  if (obj) obj->set_packageItem(item);
  return obj;
}

std::shared_ptr<GObject> UIObjectFactory::NewObject(ObjectType type) {
  auto& st = State();
  if (auto it = st.byType.find(type); it != st.byType.end() && it->second)
    if (auto obj = it->second()) return obj;
  return Builtin(type);
}

void UIObjectFactory::Reset() {
  State().byUrl.clear();
  State().byType.clear();
}

}  // namespace gui
