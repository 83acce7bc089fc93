#include "platform/toolkit/object_factory.h"

#include <map>

#include "platform/toolkit/component.h"
#include "platform/toolkit/loader.h"
#include "platform/toolkit/text.h"
#include "platform/toolkit/package.h"
#include "platform/toolkit/toolkit_internal.h"
#include "platform/toolkit/widgets.h"

namespace gui {
namespace {
struct FactoryState {
  std::map<std::string, ObjectFactory::Creator> byUrl;
  std::map<ObjectType, ObjectFactory::Creator> byType;
};
FactoryState& State() {
  static FactoryState s;
  return s;
}

std::shared_ptr<Object> Builtin(ObjectType type) {
  switch (type) {
    case ObjectType::Image: return New<Image>();
    case ObjectType::MovieClip: return New<MovieClip>();
    case ObjectType::Graph: return New<Graph>();
    case ObjectType::Loader: return New<Loader>();
    case ObjectType::Group: return New<Group>();
    case ObjectType::Text: return New<Text>();
    case ObjectType::RichText: return New<RichText>();
    case ObjectType::InputText: return New<TextInput>();
    case ObjectType::Component: return New<Component>();
    case ObjectType::List: return New<List>();
    case ObjectType::Label: return New<Label>();
    case ObjectType::Button: return New<Button>();
    case ObjectType::ComboBox: return New<ComboBox>();
    case ObjectType::ProgressBar: return New<ProgressBar>();
    case ObjectType::Slider: return New<Slider>();
    case ObjectType::ScrollBar: return New<ScrollBar>();
    case ObjectType::Tree: return New<Tree>();
    case ObjectType::ModelLoader: return New<ModelLoader>();
  }
  return nullptr;
}
}  // namespace

void ObjectFactory::SetItemType(const std::string& url, Creator creator) {
  detail::EnsureResetHook();
  State().byUrl[url] = std::move(creator);
}

void ObjectFactory::SetObjectCreator(ObjectType type, Creator creator) {
  detail::EnsureResetHook();
  if (creator) State().byType[type] = std::move(creator);
  else State().byType.erase(type);
}

std::shared_ptr<Object> ObjectFactory::NewObject(const std::shared_ptr<PackageItem>& item) {
  if (!item) return nullptr;
  auto& st = State();
  std::shared_ptr<Object> obj;
  // The item's URL by ids, then by names.
  std::string byIds = item->url();
  std::string byNames = item->owner ? std::string(Package::URL_PREFIX) + item->owner->name() + "/" + item->name : "";
  auto it = st.byUrl.find(byIds);
  if (it == st.byUrl.end() && !byNames.empty()) it = st.byUrl.find(byNames);
  if (it != st.byUrl.end() && it->second) obj = it->second();
  if (!obj) obj = NewObject(item->objectType);
  if (obj) obj->set_packageItem(item);
  return obj;
}

std::shared_ptr<Object> ObjectFactory::NewObject(ObjectType type) {
  auto& st = State();
  if (auto it = st.byType.find(type); it != st.byType.end() && it->second)
    if (auto obj = it->second()) return obj;
  return Builtin(type);
}

void ObjectFactory::Reset() {
  State().byUrl.clear();
  State().byType.clear();
}

}  // namespace gui
