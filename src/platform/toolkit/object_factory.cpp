/*
 * Picks how to build a UI object and builds it. For a package item, a creator registered for its
 * URL comes first, then one registered for its kind, then the built-in class; a step that yields
 * nothing passes on to the next. The registrations sit in one shared state that lasts until Reset
 * empties it.
 */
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
  std::map<ObjectKind, ObjectFactory::Creator> byType;
};
FactoryState& State() {
  // Made on first use, so creators may be registered while other static objects are still being
  // set up.
  static FactoryState s;
  return s;
}

std::shared_ptr<Object> Builtin(ObjectKind type) {
  switch (type) {
    case ObjectKind::Image: return New<Image>();
    case ObjectKind::MovieClip: return New<MovieClip>();
    case ObjectKind::Graph: return New<Graph>();
    case ObjectKind::Loader: return New<Loader>();
    case ObjectKind::Group: return New<Group>();
    case ObjectKind::Text: return New<Text>();
    case ObjectKind::RichText: return New<RichText>();
    case ObjectKind::TextInput: return New<TextInput>();
    case ObjectKind::Component: return New<Component>();
    case ObjectKind::List: return New<List>();
    case ObjectKind::Label: return New<Label>();
    case ObjectKind::Button: return New<Button>();
    case ObjectKind::ComboBox: return New<ComboBox>();
    case ObjectKind::ProgressBar: return New<ProgressBar>();
    case ObjectKind::Slider: return New<Slider>();
    case ObjectKind::ScrollBar: return New<ScrollBar>();
    case ObjectKind::Tree: return New<Tree>();
    case ObjectKind::ModelLoader: return New<ModelLoader>();
  }
  // Reached for a value outside the listed kinds, such as one cast from package data; callers must
  // expect null.
  return nullptr;
}
}  // namespace

void ObjectFactory::SetItemType(const std::string& url, Creator creator) {
  detail::EnsureResetHook();
  // A later creator for the same URL replaces the earlier one. An empty one is stored too, but
  // NewObject passes over it.
  State().byUrl[url] = std::move(creator);
}

void ObjectFactory::SetObjectCreator(ObjectKind type, Creator creator) {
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
  // For an item Hero in a package Main this is the prefix followed by Main/Hero. An item without
  // an owner has no such name and is looked up by ids only.
  std::string byNames = item->owner ? std::string(Package::URL_PREFIX) + item->owner->name() + "/" + item->name : "";
  auto it = st.byUrl.find(byIds);
  // Names are tried only if the ids have no entry, so an entry by ids wins over one by names.
  if (it == st.byUrl.end() && !byNames.empty()) it = st.byUrl.find(byNames);
  if (it != st.byUrl.end() && it->second) obj = it->second();
  if (!obj) obj = NewObject(item->objectType);
  // Set after the object is built, so constructors and OnCreated cannot rely on packageItem().
  // ConstructFromResource is not called here and is left to the caller.
  if (obj) obj->set_packageItem(item);
  return obj;
}

std::shared_ptr<Object> ObjectFactory::NewObject(ObjectKind type) {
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
