// LoadManager as the scripts see it.
#include "binding/binding.h"
#include "binding/resources_payload.h"
#include "resources/load_manager.h"

namespace Zarvo {

ZARVO_BINDING(LoadManager) {
  using H = ResHandler;
  // The singleton is the one the host uses; `new` gives it too.
  t.Constructor([] { return &LoadManager::Inst(); });
  t.StaticReadOnly("Inst", [] { return &LoadManager::Inst(); });
  t.Method("GetData", [](LoadManager& m, const std::string& url) { return m.GetData(url); });
  t.Method("LoadJs", [](LoadManager& m, const std::string& url, H h) { m.LoadJs(url, std::move(h)); },
           jsb::Defaults(H()));
  auto typed = [&t](const char* name, void (LoadManager::*load)(const std::string&, ResHandler, int32_t)) {
    t.Method(name, [load](LoadManager& m, const std::string& url, H h, int32_t clearTime) {
      (m.*load)(url, std::move(h), clearTime);
    }, jsb::Defaults(H(), int32_t{-1}));
  };
  typed("LoadFui", &LoadManager::LoadFui);
  typed("LoadImage", &LoadManager::LoadImage);
  typed("LoadSk", &LoadManager::LoadSk);
  typed("LoadBuffer", &LoadManager::LoadBuffer);
  typed("LoadAtlas", &LoadManager::LoadAtlas);
  typed("LoadTxt", &LoadManager::LoadTxt);
  t.Method("Load", [](LoadManager& m, const std::string& url, int32_t type, H h, int32_t clearTime) {
    // Outside AssetType: refused by the load manager with a warning, no record made.
    m.Load(url, static_cast<AssetType>(type), std::move(h), clearTime);
  }, jsb::Defaults(H(), int32_t{-1}));
  t.Method("CancelLoad", &LoadManager::CancelLoad);
  t.Method("AddRef", &LoadManager::AddRef);
  t.Method("RemoveRef", &LoadManager::RemoveRef);
  t.Method("ClearRef", &LoadManager::ClearRef);
  t.Method("OnFileDelete", &LoadManager::OnFileDelete);
  t.Method("HasCleared", &LoadManager::HasCleared);
  t.ReadOnly("WaitCount", &LoadManager::WaitCount);
  t.StaticReadOnly("MaxCount", [] { return LoadManager::MaxCount; });
  t.StaticReadOnly("ClearLoadTime", [] { return LoadManager::ClearLoadTime; });
  t.StaticReadOnly("ClearTime", [] { return LoadManager::ClearTime; });
  t.Field("OnClearRes", &LoadManager::OnClearRes);
  t.Field("OnLoadFinish", &LoadManager::OnLoadFinish);
}

}  // namespace Zarvo
