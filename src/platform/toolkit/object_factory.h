// ObjectFactory: which class is created for an object type, for a package item URL, and
// for loaders. The host registers its subclasses here.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/toolkit/types.h"

namespace gui {

class Object;
class PackageItem;

class ObjectFactory {
 public:
  using Creator = std::function<std::shared_ptr<Object>()>;

  // The class made for items at `url` ("ui://" + ids or "ui://Package/Item").
  static void SetItemType(const std::string& url, Creator creator);
  // The class made for an object type (replaces the toolkit's own).
  static void SetObjectCreator(ObjectKind type, Creator creator);
  // The class made for every loader.
  static void SetLoaderType(Creator creator) { SetObjectCreator(ObjectKind::Loader, std::move(creator)); }

  // A new, not yet constructed object for `item`: the item's extension class, else the class
  // of its object type; its package item is set. Null for a null item.
  static std::shared_ptr<Object> NewObject(const std::shared_ptr<PackageItem>& item);
  // A new object of the type's class (registered or the toolkit's own).
  static std::shared_ptr<Object> NewObject(ObjectKind type);

  static void Reset();
};

}  // namespace gui
