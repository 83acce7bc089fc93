// The scene as scripts see them: scene objects, their transforms and components, the engine's
// objects (assets such as textures) and archive bundles.
#include "binding/binding.h"
#include "binding/engine_values.h"
#include "platform/engine/archive.h"
#include "platform/engine/asset.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/texture.h"

namespace Zarvo {
namespace {

// The live components of `object` that are of the script's `type` (a bound type or a subtype),
// in the order they were added; only the first when `first`.
std::vector<eng::Component*> ComponentsOf(eng::SceneObject& object, const jsb::HostType& type, bool first) {
  if (!type.type) throw jsb::ScriptException("a component type is required, not null");
  jsb::Env* env = jsb::Env::From(v8::Isolate::GetCurrent());
  std::vector<eng::Component*> out;
  for (eng::Component* c : object.GetComponents<eng::Component>()) {
    const jsb::TypeInfo* dynamic = jsb::DynamicTypeOf(env, c).first;
    if (!dynamic->IsA(type.type)) continue;
    out.push_back(c);
    if (first) break;
  }
  return out;
}

constexpr const char* kGetComponent = "<T>(type: { readonly prototype: T }): T | null";
constexpr const char* kGetComponents = "<T>(type: { readonly prototype: T }): T[]";

}  // namespace

// The engine's objects: assets such as textures and texts. A destroyed one keeps its name.
ZARVO_BINDING_NAMED(eng::Asset, "eng.Object") {
  t.Property("name", [](eng::Asset& a) { return a.name(); }, [](eng::Asset& a, std::string n) { a.set_name(std::move(n)); });
  t.ReadOnly("objectId", [](eng::Asset& a) { return a.objectId(); });
  t.ReadOnly("destroyed", [](eng::Asset& a) { return a.destroyed(); });
  t.Method("Destroy", [](eng::Asset& a) { a.Destroy(); });
}

// A scene object: `new eng.SceneObject(name)` makes one at the scene's root (owned by the
// engine); touching it once destroyed raises.
ZARVO_BINDING_NAMED(eng::SceneObject, "eng.SceneObject") {
  t.Constructor([](const std::string& name) { return eng::SceneObject::Create(name); }).Params({"name"});
  t.Property("name", [](eng::SceneObject& o) { return o.name(); },
             [](eng::SceneObject& o, std::string n) { o.set_name(std::move(n)); });
  t.ReadOnly("activeOwn", &eng::SceneObject::activeOwn);
  t.ReadOnly("activeInTree", &eng::SceneObject::activeInTree);
  t.Method("SetActive", &eng::SceneObject::SetActive).Params({"active"});
  t.ReadOnly("transform", [](eng::SceneObject& o) -> eng::Transform& { return o.transform(); });
  t.Method("GetComponent", [](eng::SceneObject& o, jsb::HostType type) -> eng::Component* {
    auto found = ComponentsOf(o, type, true);
    return found.empty() ? nullptr : found[0];
  }).Declared(kGetComponent);
  t.Method("GetComponents", [](eng::SceneObject& o, jsb::HostType type) { return ComponentsOf(o, type, false); })
      .Declared(kGetComponents);
  // At the end of the frame, with its children and components.
  t.StaticMethod("Destroy", [](eng::SceneObject* o) { eng::SceneObject::Destroy(o); }).Params({"object"});
  t.StaticMethod("Find", [](const std::string& name) { return eng::FindObject(name); }).Params({"name"});
}

// A scene object's place, relative to its parent's: by copy, so `t.position = v` sets it.
ZARVO_BINDING_NAMED(eng::Transform, "eng.Transform") {
  t.Field("position", &eng::Transform::position);
  t.Field("rotation", &eng::Transform::rotation);
  t.Field("scale", &eng::Transform::scale);
  t.Property("parent", &eng::Transform::parent, [](eng::Transform& tr, eng::Transform* p) { tr.SetParent(p); });
  t.ReadOnly("childCount", &eng::Transform::childCount);
  t.Method("GetChild", &eng::Transform::GetChild).Params({"index"});
  t.ReadOnly("children", [](eng::Transform& tr) {
    std::vector<eng::Transform*> out;
    for (int i = 0; i < tr.childCount(); ++i) out.push_back(tr.GetChild(i));
    return out;
  });
  t.ReadOnly("sceneObject", &eng::Transform::sceneObject).NotNull();
}

// An archive of assets (an asset bundle): its name, the names of its assets, and unloading.
ZARVO_BINDING_NAMED(eng::Archive, "eng.Archive") {
  t.DisposedWhen([](eng::Archive& a) { return a.unloaded(); });
  t.ReadOnly("name", [](eng::Archive& a) {
    const std::string& s = a.source();
    const auto slash = s.find_last_of("/\\");
    return slash == std::string::npos ? s : s.substr(slash + 1);
  });
  t.ReadOnly("assets", [](eng::Archive& a) {
    std::vector<std::string> names;
    for (const auto& e : a.entries()) names.push_back(e.name);
    return names;
  });
  // true also destroys the assets loaded from it; touching the bundle afterwards raises.
  t.Method("Unload", &eng::Archive::Unload).Params({"unloadAllLoadedObjects"});
}

}  // namespace Zarvo
