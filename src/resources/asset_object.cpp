/*
 * Carries a resource record from the end of its load to its release. OnFinish stamps the result,
 * and Trigger hands the payload to the queued handlers, then to the manager's hook. IsFree and
 * FreeFrom work out from the load time and the last dropped reference when the record may go. The
 * counter _expiryChanges is shared by all records, so it does not tell which one changed.
 */
#include "resources/asset_object.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <exception>

#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "resources/asset_holders.h"
#include "resources/load_manager.h"

namespace Zarvo {

const char* AssetTypeName(AssetType type) {
  switch (type) {
    case AssetType::Fui: return "Fui";
    case AssetType::Js: return "Js";
    case AssetType::Image: return "Image";
    case AssetType::Sk: return "Sk";
    case AssetType::Buffer: return "Buffer";
    case AssetType::Atlas: return "Atlas";
    case AssetType::Txt: return "Txt";
  }
  return "unknown";
}

ResHandler::ResHandler(Fn fn) : _fn(std::move(fn)), _anonymous(std::make_shared<int>(0)) {}

ResHandler::ResHandler(Fn fn, const void* target, uintptr_t key) : _fn(std::move(fn)), _target(target), _key(key) {}

ResHandler::ResHandler(Fn fn, const void* target, uintptr_t key, std::shared_ptr<const void> identity, SameFn same)
    : _fn(std::move(fn)), _target(target), _key(key), _identity(std::move(identity)), _same(same) {}

// An anonymous handler never equals a keyed one. Two different identity objects match only when
// both handlers carry the same comparer and it agrees; an identity on one side alone makes them
// unequal.
bool ResHandler::operator==(const ResHandler& other) const {
  if (_anonymous || other._anonymous) return _anonymous == other._anonymous;
  if (_target != other._target || _key != other._key) return false;
  if (!_identity && !other._identity) return true;
  if (_identity == other._identity) return true;
  return _same && _same == other._same && _identity && other._identity && _same(_identity.get(), other._identity.get());
}

AssetObject::AssetObject(std::string url_, AssetType type_) : url(std::move(url_)), type(type_) {
  realUrl = url;
  // The match is case-sensitive and may be anywhere in the url: "res/UI/Main" gives realUrl
  // "res/ui/main".
  if (url.find("res/") != std::string::npos)
    for (auto& c : realUrl) c = char(std::tolower(static_cast<unsigned char>(c)));
}

void AssetObject::OnFinish(bool success) {
  if (success) {
    state = AssetState::Success;
    _loadTime = eng::Time::time();
    ++_expiryChanges;
  } else {
    state = AssetState::Fail;
  }
  Trigger();
}

namespace {

// A handler or hook that throws must not stop the delivery or the manager's bookkeeping; the
// error goes to the engine log (and from there to the error reports).
template <class F>
void Guarded(const std::string& what, F&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    eng::Log::Exception(what + ": " + e.what(), eng::CurrentStack());
  } catch (...) {
    eng::Log::Exception(what + ": unknown error", eng::CurrentStack());
  }
}

}  // namespace

// A handler leaves the queue before it runs, so a nested Trigger cannot deliver to it twice. One
// that changes the state ends the loop, and the rest wait for the next Trigger. The record must
// outlive the calls, since state is read after each.
void AssetObject::Trigger() {
  if (!onFinish.empty() && IsAssetType(type)) {
    while (!onFinish.empty() && IsFinish()) {
      ResHandler handler = std::move(onFinish.front());
      onFinish.pop_front();
      const AssetState before = state;
      Guarded("resource handler of " + url, [&] { handler(url, TypedPayload()); });
      if (state != before) break;
    }
  }
  auto& manager = LoadManager::Inst();
  if (manager.OnLoadFinish) {
    auto hook = manager.OnLoadFinish;  // a hook may replace itself while it runs
    Guarded("OnLoadFinish of " + url, [&] { hook(url, data); });
  }
}

bool Payload::Fits(AssetType type) const {
  switch (type) {
    case AssetType::Fui: return get<gui::Package*>() != nullptr;
    case AssetType::Js:
    case AssetType::Txt: return get<std::string>() != nullptr;
    case AssetType::Image: return get<std::shared_ptr<ImageAsset>>() != nullptr;
    case AssetType::Sk: return get<std::shared_ptr<SkAsset>>() != nullptr;
    case AssetType::Buffer: return get<std::shared_ptr<BufferAsset>>() != nullptr;
    case AssetType::Atlas: return get<std::shared_ptr<AtlasAsset>>() != nullptr;
  }
  return false;
}

// While a load runs, data can hold the opened archive, which fits no type and so is not handed on.
Payload AssetObject::TypedPayload() const { return data.Fits(type) ? data : Payload{}; }

void AssetObject::AddRef(const std::string& key) {
  // A key counts once however often it is added, and only a new key stops the countdown.
  if (_refDic.emplace(key, true).second) _unRefTime = -1;
}

void AssetObject::RemoveRef(const std::string& key) {
  // An unknown key erases nothing and must not restart the countdown.
  if (_refDic.erase(key) && _refDic.empty()) {
    _unRefTime = eng::Time::time();
    ++_expiryChanges;
  }
}

void AssetObject::ClearRef() {
  _refDic.clear();
  _unRefTime = eng::Time::time();
  ++_expiryChanges;
}

bool AssetObject::IsFree() const {
  if (clearTime < 1 || state != AssetState::Success) return false;
  const float now = eng::Time::time();
  // With clearTime 60 and the last reference dropped at 100, the record is free once the time
  // passes 160.
  if (_unRefTime > 0) return (now - _unRefTime) > float(clearTime);
  if (!_refDic.empty()) return false;
  return (now - _loadTime) > float(LoadManager::ClearLoadTime);
}

// Takes the same branches as IsFree in the same order, so the two must change together.
float AssetObject::FreeFrom() const {
  constexpr float never = std::numeric_limits<float>::infinity();
  if (clearTime < 1 || state != AssetState::Success) return never;
  float from;
  if (_unRefTime > 0) from = _unRefTime + float(clearTime);
  else if (!_refDic.empty()) return never;
  else from = _loadTime + float(LoadManager::ClearLoadTime);
  // One step earlier: a frame at this time is checked in full.
  return std::nextafter(from, -never);
}

// References stay, so a record still referenced is not free after a reload.
void AssetObject::OnClear() {
  state = AssetState::None;
  data.reset();
  _unRefTime = -1;
}

}  // namespace Zarvo
