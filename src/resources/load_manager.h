// LoadManager: the one way the host and the scripts obtain resources.
//
// One AssetObject per url for the life of the process. Requests are queued and at most MaxCount
// loads run at once; failures are retried after a second (without limit for a url the version
// manifest lists, twice otherwise); every queued handler gets the result; records loaded with a
// positive clear time are released once unreferenced for that long (FrameStep).
//
// Payload ownership: the manager owns each payload until it releases it (ClearAsset, FrameStep);
// handlers and GetData hand out shared holders, which stay safe to touch after release (empty).
// Main thread only, including every handler and hook call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/singleton.h"
#include "platform/engine/log.h"
#include "platform/engine/task.h"
#include "resources/asset_object.h"
#include "resources/asset_type.h"

namespace gui {
class Package;
}

namespace Zarvo {

class BaseLoader;

class LoadManager : public Singleton<LoadManager> {
 public:
  static constexpr const char* FullName = "Zarvo.LoadManager";
  static constexpr int32_t MaxCount = 6;
  static constexpr int32_t ClearLoadTime = 60;
  static constexpr int32_t ClearTime = 30;

  LoadManager();

  // Hook (url): just before FrameStep releases a resource.
  std::function<void(const std::string&)> OnClearRes;
  // Hook (url, data): every time a record's handlers are delivered.
  std::function<void(const std::string&, const Payload&)> OnLoadFinish;
  // UI packages by url, kept across releases so a reloaded package re-attaches.
  std::unordered_map<std::string, gui::Package*> package;

  // Requests. The handler may run before the request returns. An empty url is ignored; a type
  // outside AssetType (or one without a loader class) is refused with a warning.
  void Load(const std::string& url, AssetType type, ResHandler handler = {}, int32_t clearTime = -1);
  void LoadFui(const std::string& url, ResHandler handler = {}, int32_t clearTime = -1);
  void LoadImage(const std::string& url, ResHandler handler = {}, int32_t clearTime = -1);
  void LoadSk(const std::string& url, ResHandler handler = {}, int32_t clearTime = -1);
  void LoadBuffer(const std::string& url, ResHandler handler = {}, int32_t clearTime = -1);
  void LoadAtlas(const std::string& url, ResHandler handler = {}, int32_t clearTime = -1);
  void LoadTxt(const std::string& url, ResHandler handler = {}, int32_t clearTime = -1);
  // Type Js with clear time 1.
  void LoadJs(const std::string& url, ResHandler handler = {});

  // References (nothing for a url without a record).
  void AddRef(const std::string& url, const std::string& key);
  void RemoveRef(const std::string& url, const std::string& key);
  void ClearRef(const std::string& url);

  // Releases the payload now: state None, data empty. The record stays.
  void ClearAsset(const std::string& url);
  void ClearAsset(AssetObject& record);
  // The same as ClearAsset(url); called after a resource's file was deleted.
  void OnFileDelete(const std::string& url);
  // A record exists and is not finished.
  bool HasCleared(const std::string& url) const;
  // State None, out of the queues, and the running loader (if any) aborted.
  void CancelLoad(const std::string& url);

  // The payload, or empty.
  Payload GetData(const std::string& url) const;
  // The payload as P (a payload kind of the table in payload.h). Asking for the wrong kind
  // is a programmer error: it is logged and gives an empty P.
  template <class P>
  P GetData(const std::string& url) const {
    Payload data = GetData(url);
    if (!data.has_value()) return P{};
    if (const P* typed = data.template get<P>()) return *typed;
    eng::Log::Error("LoadManager.GetData: " + url + " does not hold the requested kind");
    return P{};
  }
  // The record of a url, or null.
  AssetObject* GetAsset(const std::string& url) const;

  // The per-frame release step.
  void FrameStep();
  // Called once at boot. The engine keeps no compressed download cache of its own (archives
  // are cached by the pipeline as the server sent them), so there is nothing to switch off.
  void Init();

  // Records waiting for a loader (retries not counted).
  int32_t WaitCount() const { return int32_t(_waitList.size()); }
  // Loads running now.
  int32_t LoadingCount() const { return int32_t(_loading.size()); }
  // Records in a retry: waiting out the retry delay, or queued for a loader after it. A record
  // in the delay counts until the delay ends, even when it was cancelled meanwhile (the delay's
  // frame task still holds it): 0 means no retry holds anything.
  int32_t RetryCount() const { return int32_t(_retryList.size()) + _retryDelays; }
  int32_t ClearListCount() const { return int32_t(_clearList.size()); }

  // Called by the loaders when they finished.
  void OnLoadComplete(BaseLoader& loader);
  void OnLoadFail(BaseLoader& loader);

  // A loader for the record, taken from the pool by the class of its type, bound to the record;
  // none for a type without a loader class.
  static std::shared_ptr<BaseLoader> GetLoader(const std::shared_ptr<AssetObject>& record);

  // The loader class of a type. The typed loaders of this folder are set up front; the script
  // host sets the class of Js.
  using LoaderFactory = std::function<std::shared_ptr<BaseLoader>()>;
  static void SetLoaderClass(AssetType type, LoaderFactory factory);
  template <class L>
  static void SetLoaderClass(AssetType type);
  static bool HasLoaderClass(AssetType type);

  // Releases a payload the way ClearAsset does (by its kind) and empties it.
  static void ReleasePayload(Payload& payload);

 private:
  void LoadNext();
  void Enqueue(const std::shared_ptr<AssetObject>& record);
  static eng::Task DelayRetry(std::shared_ptr<AssetObject> record);
  void RemoveLoading(BaseLoader& loader);
  std::shared_ptr<AssetObject> Record(const std::string& url) const;

  std::unordered_map<std::string, std::shared_ptr<AssetObject>> _dic;
  std::deque<std::shared_ptr<AssetObject>> _waitList;
  std::vector<std::shared_ptr<BaseLoader>> _loading;
  std::deque<std::shared_ptr<AssetObject>> _retryList;
  int32_t _retryDelays = 0;  // DelayRetry tasks not yet ended
  std::vector<std::shared_ptr<AssetObject>> _clearList;
  std::vector<float> _clearDue;  // FrameStep's: each watched record's FreeFrom
  uint64_t _clearDueChanges = 0;  // AssetObject::ExpiryChanges when _clearDue was made
};

// A frame task's wait for its turn in the per-frame budget of load completions. The first ask is
// made in the frame the task begins to wait (at once in the task phase; for a task started just
// now, inside a request, in that frame's task phase): a transfer that finished while this frame's
// budget lasts is taken up in this frame; one that finds the budget spent asks again from the
// next frame.
class LoadCbLimitYield : public eng::PolledWait {
 public:
  static inline int16_t LimitCount = 1;
  static LoadCbLimitYield& Inst();
  bool stillWaiting() override;
  bool askedAtOnce() const override { return true; }
};

}  // namespace Zarvo

#include "base/pool.h"

namespace Zarvo {
template <class L>
void LoadManager::SetLoaderClass(AssetType type) {
  SetLoaderClass(type, [] { return std::static_pointer_cast<BaseLoader>(Pool::Alloc<L>()); });
}
}  // namespace Zarvo
