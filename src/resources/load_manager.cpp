#include "resources/load_manager.h"

#include <algorithm>
#include <limits>
#include <map>

#include "base/global.h"
#include "base/timer.h"
#include "platform/engine/archive.h"
#include "platform/engine/time.h"
#include "resources/asset_holders.h"
#include "resources/base_loader.h"
#include "resources/content_index.h"
#include "resources/loaders.h"

namespace Zarvo {

namespace {

std::map<AssetType, LoadManager::LoaderFactory>& LoaderClasses() {
  static std::map<AssetType, LoadManager::LoaderFactory> classes = [] {
    std::map<AssetType, LoadManager::LoaderFactory> m;
    m[AssetType::Image] = [] { return std::static_pointer_cast<BaseLoader>(Pool::Alloc<ImageLoader>()); };
    m[AssetType::Sk] = [] { return std::static_pointer_cast<BaseLoader>(Pool::Alloc<SkLoader>()); };
    m[AssetType::Buffer] = [] { return std::static_pointer_cast<BaseLoader>(Pool::Alloc<BufferLoader>()); };
    m[AssetType::Atlas] = [] { return std::static_pointer_cast<BaseLoader>(Pool::Alloc<AtlasLoader>()); };
    m[AssetType::Txt] = [] { return std::static_pointer_cast<BaseLoader>(Pool::Alloc<TxtLoader>()); };
    RegisterFuiLoader(m);
    return m;
  }();
  return classes;
}

}  // namespace

LoadManager::LoadManager() = default;

void LoadManager::SetLoaderClass(AssetType type, LoaderFactory factory) {
  if (factory) LoaderClasses()[type] = std::move(factory);
  else LoaderClasses().erase(type);
}

bool LoadManager::HasLoaderClass(AssetType type) { return LoaderClasses().count(type) != 0; }

std::shared_ptr<BaseLoader> LoadManager::GetLoader(const std::shared_ptr<AssetObject>& record) {
  auto it = LoaderClasses().find(record->type);
  if (it == LoaderClasses().end()) return nullptr;
  auto loader = it->second();
  if (!loader) return nullptr;
  loader->SetAsset(record);
  // The manager's bookkeeping of the end of the load; a load that outlives the manager (a reset
  // process) reports to nobody.
  std::weak_ptr<LoadManager> manager = _instance;
  loader->set_onDone([manager](BaseLoader& done, bool loaded) {
    auto m = manager.lock();
    if (!m) return;
    if (loaded) m->OnLoadComplete(done);
    else m->OnLoadFail(done);
  });
  return loader;
}

std::shared_ptr<AssetObject> LoadManager::Record(const std::string& url) const {
  auto it = _dic.find(url);
  return it == _dic.end() ? nullptr : it->second;
}

AssetObject* LoadManager::GetAsset(const std::string& url) const { return Record(url).get(); }

void LoadManager::Load(const std::string& url, AssetType type, ResHandler handler, int32_t clearTime) {
  if (url.empty()) return;
  if (!IsAssetType(type)) {
    eng::Log::Warning("LoadManager: refused " + url + ": type " + std::to_string(int32_t(type)) +
                      " is not a resource type");
    return;
  }
  std::shared_ptr<AssetObject> record = Record(url);
  if (record) {
    if (record->clearTime != clearTime) ++AssetObject::_expiryChanges;
    record->clearTime = clearTime;
    if (handler && std::find(record->onFinish.begin(), record->onFinish.end(), handler) == record->onFinish.end())
      record->onFinish.push_back(std::move(handler));
    switch (record->state) {
      case AssetState::Wait:
      case AssetState::Loading: return;
      case AssetState::Success:
      case AssetState::Fail: record->Trigger(); return;
      case AssetState::None: break;
    }
  } else {
    if (!HasLoaderClass(type)) {
      eng::Log::Warning(std::string("LoadManager: refused ") + url + ": no loader for type " + AssetTypeName(type));
      return;
    }
    record = std::make_shared<AssetObject>(url, type);
    if (handler) record->onFinish.push_back(std::move(handler));
    _dic[url] = record;
    record->retryCount = ContentIndex::Current().hasVer(record->realUrl) ? -1 : 2;
    record->clearTime = clearTime;
  }
  record->state = AssetState::Wait;
  Enqueue(record);
  LoadNext();
}

void LoadManager::Enqueue(const std::shared_ptr<AssetObject>& record) {
  // One load in flight per record: a running loader or a pending retry picks the record up
  // when it ends.
  if (record->_queued || record->_loader || record->_retryPending) return;
  record->_queued = true;
  _waitList.push_back(record);
}

void LoadManager::LoadFui(const std::string& url, ResHandler h, int32_t c) { Load(url, AssetType::Fui, std::move(h), c); }
void LoadManager::LoadImage(const std::string& url, ResHandler h, int32_t c) { Load(url, AssetType::Image, std::move(h), c); }
void LoadManager::LoadSk(const std::string& url, ResHandler h, int32_t c) { Load(url, AssetType::Sk, std::move(h), c); }
void LoadManager::LoadBuffer(const std::string& url, ResHandler h, int32_t c) { Load(url, AssetType::Buffer, std::move(h), c); }
void LoadManager::LoadAtlas(const std::string& url, ResHandler h, int32_t c) { Load(url, AssetType::Atlas, std::move(h), c); }
void LoadManager::LoadTxt(const std::string& url, ResHandler h, int32_t c) { Load(url, AssetType::Txt, std::move(h), c); }
void LoadManager::LoadJs(const std::string& url, ResHandler h) { Load(url, AssetType::Js, std::move(h), 1); }

void LoadManager::LoadNext() {
  while (int32_t(_loading.size()) < MaxCount) {
    std::shared_ptr<AssetObject> record;
    if (!_waitList.empty()) {
      record = std::move(_waitList.front());
      _waitList.pop_front();
    } else if (!_retryList.empty()) {
      record = std::move(_retryList.front());
      _retryList.pop_front();
    } else {
      return;
    }
    record->_queued = false;
    // Cleared while it waited: it is requested again by whoever still needs it.
    if (record->state != AssetState::Wait) continue;
    auto loader = GetLoader(record);
    if (!loader) {
      eng::Log::Warning("LoadManager: no loader for " + record->url);
      record->state = AssetState::None;
      continue;
    }
    record->state = AssetState::Loading;
    record->_loader = loader.get();
    if (record->data.has_value()) {
      record->_replaced = std::move(record->data);
      record->data.reset();
    }
    _loading.push_back(loader);
    loader->Load();
    return;
  }
}

void LoadManager::RemoveLoading(BaseLoader& loader) {
  auto it = std::find_if(_loading.begin(), _loading.end(), [&](auto& l) { return l.get() == &loader; });
  if (it != _loading.end()) _loading.erase(it);
}

void LoadManager::OnLoadComplete(BaseLoader& loader) {
  std::shared_ptr<AssetObject> record = loader.asset();
  if (!record) {
    RemoveLoading(loader);
    LoadNext();
    return;
  }
  record->_loader = nullptr;
  if (record->_replaced.has_value()) {
    Payload old = std::move(record->_replaced);
    record->_replaced.reset();
    // The same object (a UI package reloaded in place) is not released.
    if (old != record->data) ReleasePayload(old);
  }
  record->OnFinish(true);
  if (record->clearTime > 0 && !record->_watched) {
    record->_watched = true;
    _clearList.push_back(record);
  }
  RemoveLoading(loader);
  LoadNext();
}

void LoadManager::OnLoadFail(BaseLoader& loader) {
  std::shared_ptr<AssetObject> record = loader.asset();
  if (record) {
    record->_loader = nullptr;
    switch (record->state) {
      case AssetState::None:
        // Cancelled or cleared while it loaded: nobody waits for a retry. The handlers stay
        // queued for the next request.
        if (record->_replaced.has_value()) {
          ReleasePayload(record->_replaced);
          record->_replaced.reset();
        }
        break;
      case AssetState::Wait:
        // Requested again after a cancel while it loaded: a fresh start.
        Enqueue(record);
        break;
      default:
        if (record->retryCount != 0) {
          if (record->retryCount > 0) --record->retryCount;
          record->state = AssetState::Wait;
          record->_retryPending = true;
          ++_retryDelays;
          Timer::Inst().StartTask(DelayRetry(record));
        } else {
          if (record->_replaced.has_value()) {
            ReleasePayload(record->_replaced);
            record->_replaced.reset();
          }
          record->state = AssetState::Fail;
          record->Trigger();
        }
        break;
    }
  }
  RemoveLoading(loader);
  LoadNext();
}

eng::Task LoadManager::DelayRetry(std::shared_ptr<AssetObject> record) {
  co_await eng::WaitSeconds{1.0f};
  record->_retryPending = false;
  auto& self = Inst();
  if (self._retryDelays > 0) --self._retryDelays;
  // Only a record still waiting for this retry goes back: a cancel or a clear ended it.
  if (record->state != AssetState::Wait || record->_queued || record->_loader) co_return;
  record->_queued = true;
  self._retryList.push_back(record);
  self.LoadNext();
}

void LoadManager::AddRef(const std::string& url, const std::string& key) {
  if (auto r = Record(url)) r->AddRef(key);
}
void LoadManager::RemoveRef(const std::string& url, const std::string& key) {
  if (auto r = Record(url)) r->RemoveRef(key);
}
void LoadManager::ClearRef(const std::string& url) {
  if (auto r = Record(url)) r->ClearRef();
}

void LoadManager::ReleasePayload(Payload& payload) {
  std::visit(PayloadVisitor{
                 [](std::monostate) {},
                 [](const std::string&) {},
                 [](gui::Package* p) { ReleaseUiPackage(p); },
                 [](const std::shared_ptr<ImageAsset>& p) { if (p) p->Dispose(); },
                 [](const std::shared_ptr<SkAsset>& p) { if (p) p->Dispose(); },
                 [](const std::shared_ptr<BufferAsset>& p) { if (p) p->Dispose(); },
                 [](const std::shared_ptr<AtlasAsset>& p) { if (p) p->Dispose(); },
                 [](const std::shared_ptr<eng::Archive>& p) { if (p) p->Unload(true); },
             },
             payload.value());
  payload.reset();
}

void LoadManager::ClearAsset(AssetObject& record) {
  ReleasePayload(record.data);
  record.OnClear();
}

void LoadManager::ClearAsset(const std::string& url) {
  if (auto r = Record(url)) ClearAsset(*r);
}

void LoadManager::OnFileDelete(const std::string& url) { ClearAsset(url); }

bool LoadManager::HasCleared(const std::string& url) const {
  auto r = Record(url);
  return r && !r->IsFinish();
}

void LoadManager::CancelLoad(const std::string& url) {
  if (auto r = Record(url)) {
    r->state = AssetState::None;
    if (r->_queued) {
      r->_queued = false;
      std::erase(_retryList, r);
      std::erase(_waitList, r);
    }
  }
  for (auto& loader : _loading) {
    if (loader->asset() && loader->asset()->url == url) {
      auto keep = loader;
      keep->Abort();
      break;
    }
  }
}

Payload LoadManager::GetData(const std::string& url) const {
  auto r = Record(url);
  return r ? r->data : Payload{};
}

// Timer's step after the scripts' hook, and its late step: the per-frame budget of load
// completions is spent by the frame tasks and refilled after them.
static const bool kLoadFrameStep =
    Timer::AddFrameStep(FrameStepOrder::Loads, [] { LoadManager::Inst().FrameStep(); }) &&
    Timer::AddLateStep([] { LoadCbLimitYield::LimitCount = Config::LoadCallbackLimit; });

void LoadManager::FrameStep() {
  // Each watched record's FreeFrom, kept beside the list: while no record has changed in a way
  // that can bring its release sooner, a record is looked at only once its time has come.
  // Records that change during the step (hooks) make the next step a whole one.
  const float now = eng::Time::time();
  const uint64_t changes = AssetObject::ExpiryChanges();
  const bool whole = _clearDue.size() != _clearList.size() || _clearDueChanges != changes;
  size_t kept = 0;
  for (size_t i = 0; i < _clearList.size(); ++i) {
    // A hook may have added records: they are looked at in full.
    if (_clearDue.size() < _clearList.size()) _clearDue.resize(_clearList.size(), -std::numeric_limits<float>::infinity());
    if (!whole && now < _clearDue[i]) {
      if (kept != i) {
        _clearList[kept] = std::move(_clearList[i]);
        _clearDue[kept] = _clearDue[i];
      }
      ++kept;
      continue;
    }
    if (_clearList[i]->IsFree()) {
      std::shared_ptr<AssetObject> record = _clearList[i];  // hooks may touch the list
      record->_watched = false;
      if (OnClearRes) {
        auto hook = OnClearRes;
        try {
          hook(record->url);
        } catch (const std::exception& e) {
          eng::Log::Exception("OnClearRes of " + record->url + ": " + e.what(), eng::CurrentStack());
        }
      }
      ClearAsset(*record);
      continue;
    }
    _clearDue[i] = _clearList[i]->FreeFrom();
    if (kept != i) {
      _clearList[kept] = std::move(_clearList[i]);
      _clearDue[kept] = _clearDue[i];
    }
    ++kept;
  }
  _clearList.resize(kept);
  _clearDue.resize(kept);
  _clearDueChanges = changes;
}

void LoadManager::Init() {
  // The engine keeps no compressed download cache of its own: archives are cached by the
  // pipeline as the files the server sent, so there is nothing to switch off.
}

LoadCbLimitYield& LoadCbLimitYield::Inst() {
  static LoadCbLimitYield instance;
  return instance;
}

bool LoadCbLimitYield::stillWaiting() {
  // Every ask uses up budget, also one that keeps waiting.
  if (LimitCount > std::numeric_limits<int16_t>::min()) --LimitCount;
  return LimitCount < 0;
}

}  // namespace Zarvo
