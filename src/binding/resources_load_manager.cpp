// LoadManager as the scripts see it.
#include "binding/binding.h"
#include "binding/resources_payload.h"
#include "resources/load_manager.h"

namespace Zarvo {
namespace {
// The load manager's UI packages by url, as scripts see them: a plain object from url to
// `gui.Package`.
struct PackageTable {
  // The pointers are plain and unowned: copying or dropping a table neither keeps a package loaded
  // nor unloads one.
  std::unordered_map<std::string, gui::Package*> table;
};
}  // namespace
}  // namespace Zarvo

namespace jsb {
template <>
struct Conv<Zarvo::PackageTable> {
  // Null and undefined pass as well and read as an empty table, so assigning null to `package`
  // empties the map.
  static bool Accepts(Env*, v8::Local<v8::Value> v) { return v->IsObject() || v->IsNullOrUndefined(); }
  // Entries whose value is not a live package are left out.
  static Zarvo::PackageTable From(Env* env, v8::Local<v8::Value> v) {
    Zarvo::PackageTable out;
    if (!v->IsObject()) return out;
    auto obj = v.As<v8::Object>();
    auto ctx = env->context();
    v8::Local<v8::Array> keys;
    if (!obj->GetOwnPropertyNames(ctx).ToLocal(&keys)) return out;
    for (uint32_t i = 0; i < keys->Length(); ++i) {
      v8::Local<v8::Value> key, value;
      // Reading a property can run a script getter that throws; such an entry is skipped and the
      // rest are still read.
      if (!keys->Get(ctx, i).ToLocal(&key) || !obj->Get(ctx, key).ToLocal(&value)) continue;
      // Tested before From, so a value of another type is skipped and does not make the whole
      // conversion fail.
      if (!Conv<std::shared_ptr<Zarvo::PackageRef>>::Accepts(env, value)) continue;
      auto ref = Conv<std::shared_ptr<Zarvo::PackageRef>>::From(env, value);
      // The handle is resolved again by its id, so one whose package is no longer registered gives
      // null here and never puts a stale pointer in the table.
      if (auto* p = ref ? gui::Package::GetById(ref->id) : nullptr) out.table[ToStd(env->isolate(), key)] = p;
    }
    return out;
  }
  // Builds a new object on each call, so a script receives a snapshot: adding or deleting a key on
  // it does not touch the manager's map.
  static v8::Local<v8::Value> To(Env* env, const Zarvo::PackageTable& t) {
    auto obj = v8::Object::New(env->isolate());
    for (auto& [url, p] : t.table)
      Ignore(obj->Set(env->context(), Str(env->isolate(), url),
                      Conv<std::shared_ptr<Zarvo::PackageRef>>::To(env, Zarvo::PackageRef::Of(p))));
    return obj;
  }
  static std::string Dts() { return "{ [url: string]: host.gui.Package }"; }
};
}  // namespace jsb

namespace Zarvo {

ZARVO_BINDING(LoadManager) {
  using H = ResHandler;
  // The singleton is the one the host uses; `new` gives it too.
  t.Constructor([] { return &LoadManager::Inst(); });
  t.StaticReadOnly("Inst", []() -> LoadManager& { return LoadManager::Inst(); });
  t.Method("GetData", [](LoadManager& m, const std::string& url) { return m.GetData(url); }).Params({"url"});
  // Unlike the typed loads below, this one takes no clearTime; the handler may be left out.
  t.Method("LoadJs", [](LoadManager& m, const std::string& url, LoadHandler<std::string> h) {
    m.LoadJs(url, std::move(h.handler));
  }, jsb::Defaults(LoadHandler<std::string>())).Params({"url", "handler"});
  // Each typed load hands its handler the payload of its kind (null when the load failed).
  auto typed = [&t]<class P>(const char* name, void (LoadManager::*load)(const std::string&, ResHandler, int32_t), P*) {
    // `load` is captured by value because this inner lambda is kept by the binding after `typed`
    // is gone. P shapes only the handler's declared type for scripts; the manager receives the
    // plain ResHandler inside it.
    t.Method(name, [load](LoadManager& m, const std::string& url, LoadHandler<P> h, int32_t clearTime) {
      (m.*load)(url, std::move(h.handler), clearTime);
    }, jsb::Defaults(LoadHandler<P>(), int32_t{-1})).Params({"url", "handler", "clearTime"});
  };
  // The null pointer is never read. It only carries the type P, which the lambda deduces from it:
  // here a handler declared as taking a `gui.Package`.
  typed("LoadFui", &LoadManager::LoadFui, static_cast<gui::Package**>(nullptr));
  typed("LoadImage", &LoadManager::LoadImage, static_cast<std::shared_ptr<ImageAsset>*>(nullptr));
  typed("LoadSk", &LoadManager::LoadSk, static_cast<std::shared_ptr<SkAsset>*>(nullptr));
  typed("LoadBuffer", &LoadManager::LoadBuffer, static_cast<std::shared_ptr<BufferAsset>*>(nullptr));
  typed("LoadAtlas", &LoadManager::LoadAtlas, static_cast<std::shared_ptr<AtlasAsset>*>(nullptr));
  typed("LoadTxt", &LoadManager::LoadTxt, static_cast<std::string*>(nullptr));
  // The general form: the kind is a number known only at run time, so the handler is declared with
  // the union of all payload types.
  t.Method("Load", [](LoadManager& m, const std::string& url, AssetType type, H h, int32_t clearTime) {
    // Outside AssetType: refused by the load manager with a warning, no record made.
    m.Load(url, type, std::move(h), clearTime);
  }, jsb::Defaults(H(), int32_t{-1})).Params({"url", "type", "handler", "clearTime"});
  t.Method("CancelLoad", &LoadManager::CancelLoad).Params({"url"});
  t.Method("AddRef", &LoadManager::AddRef).Params({"url", "key"});
  t.Method("RemoveRef", &LoadManager::RemoveRef).Params({"url", "key"});
  t.Method("ClearRef", &LoadManager::ClearRef).Params({"url"});
  t.Method("OnFileDelete", &LoadManager::OnFileDelete).Params({"url"});
  t.Method("HasCleared", &LoadManager::HasCleared).Params({"url"});
  t.ReadOnly("WaitCount", &LoadManager::WaitCount);
  t.StaticReadOnly("MaxCount", [] { return LoadManager::MaxCount; });
  t.StaticReadOnly("ClearLoadTime", [] { return LoadManager::ClearLoadTime; });
  t.StaticReadOnly("ClearTime", [] { return LoadManager::ClearTime; });
  t.Field("OnClearRes", &LoadManager::OnClearRes).Args({"url"});
  t.Field("OnLoadFinish", &LoadManager::OnLoadFinish).Args({"url", "data"});
  // Both directions copy. To add one package, a script reads the object, changes it and assigns it
  // back; the assignment replaces the whole map, so urls left out are dropped.
  t.Property("package", [](LoadManager& m) { return PackageTable{m.package}; },
             [](LoadManager& m, PackageTable t) { m.package = std::move(t.table); });
}

}  // namespace Zarvo
