// AssetObject: the one record of a resource url, and ResHandler, the callable that receives a
// finished load.
//
// Payloads travel as a Payload (payload.h), one of a closed set of kinds.
// Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "resources/asset_type.h"
#include "resources/payload.h"

namespace Zarvo {

class BaseLoader;

// A resource handler: called with (url, payload); the payload is empty when the load failed or
// when the record's data is not of its type's payload kind. Two handlers are equal when they
// are the same function bound to the same object: handlers made from one member function and
// one object compare equal; a handler made from a plain callable is equal only to its copies,
// or to handlers given the same identity (target, key).
class ResHandler {
 public:
  using Fn = std::function<void(const std::string& url, const Payload& payload)>;

  ResHandler() = default;
  // An anonymous handler: equal only to its own copies.
  ResHandler(Fn fn);  // NOLINT: implicit, so callers may pass a lambda
  // A handler with an identity: equal to every handler with the same (target, key).
  ResHandler(Fn fn, const void* target, uintptr_t key);
  // A handler with an identity object of the caller's: equal to another of the same (target,
  // key) when `same` says the two identities are one (a script function, compared itself).
  using SameFn = bool (*)(const void* a, const void* b);
  ResHandler(Fn fn, const void* target, uintptr_t key, std::shared_ptr<const void> identity, SameFn same);

  // `method` of `object`; equal to every other Bind of the same object and method.
  template <class T>
  static ResHandler Bind(T* object, void (T::*method)(const std::string&, const Payload&)) {
    return ResHandler([object, method](const std::string& url, const Payload& payload) { (object->*method)(url, payload); },
                      object, MethodKey(method));
  }

  // A handler that receives the payload as P (empty P when the payload is of another kind).
  template <class P>
  static ResHandler Of(std::function<void(const std::string&, P)> fn) {
    return ResHandler([fn = std::move(fn)](const std::string& url, const Payload& payload) {
      const P* typed = payload.get<P>();
      fn(url, typed ? *typed : P{});
    });
  }

  explicit operator bool() const { return bool(_fn); }
  bool operator==(const ResHandler& other) const;
  void operator()(const std::string& url, const Payload& payload) const { _fn(url, payload); }

 private:
  template <class M>
  static uintptr_t MethodKey(M method) {
    // Member function pointers are not integers; hash their bytes into a key.
    uintptr_t key = 1469598103934665603ull;
    const auto* p = reinterpret_cast<const unsigned char*>(&method);
    for (size_t i = 0; i < sizeof(method); ++i) key = (key ^ p[i]) * 1099511628211ull;
    return key;
  }

  Fn _fn;
  const void* _target = nullptr;
  uintptr_t _key = 0;
  std::shared_ptr<int> _anonymous;  // identity of an anonymous handler and its copies
  std::shared_ptr<const void> _identity;
  SameFn _same = nullptr;
};

class AssetObject {
 public:
  static constexpr const char* FullName = "Zarvo.AssetObject";

  AssetObject(std::string url, AssetType type);

  std::string url;       // as first requested; the key of the table
  std::string realUrl;   // lower case when url holds "res/"
  AssetType type;
  Payload data;         // the payload, empty until a load succeeds and after release
  AssetState state = AssetState::None;
  std::deque<ResHandler> onFinish;
  int32_t retryCount = 0;  // retries left; -1: without limit
  int32_t clearTime = -1;  // seconds unreferenced before release; <= 0: never

  // Success or Fail.
  bool IsFinish() const { return state == AssetState::Success || state == AssetState::Fail; }

  // state = Success (with the load time) or Fail, then Trigger().
  void OnFinish(bool success);
  // Delivers to the queued handlers while the record stays finished, then calls the manager's
  // OnLoadFinish hook. A handler that throws is logged and the delivery goes on.
  void Trigger();

  void AddRef(const std::string& key);
  void RemoveRef(const std::string& key);
  void ClearRef();
  bool IsFree() const;
  // The frame time before which IsFree() stays false while the record does not change in a way
  // that counts as an expiry change (see ExpiryChanges); infinity while only such a change can
  // make it free.
  float FreeFrom() const;
  // How many times a record changed so that it may be free sooner than its FreeFrom said: a
  // reference dropped, a load finished, a new clear time.
  static uint64_t ExpiryChanges() { return _expiryChanges; }
  // state None, payload emptied (not released: ClearAsset releases), unreferenced time unset.
  void OnClear();

  // The payload as the type's payload kind, or empty.
  Payload TypedPayload() const;

  size_t RefCount() const { return _refDic.size(); }
  bool HasRef(const std::string& key) const { return _refDic.count(key) != 0; }
  float unRefTime() const { return _unRefTime; }
  float loadTime() const { return _loadTime; }

 private:
  friend class LoadManager;
  std::unordered_map<std::string, bool> _refDic;
  float _unRefTime = -1;
  float _loadTime = -1;
  static inline uint64_t _expiryChanges = 0;

  // The load manager's bookkeeping: a record is in at most one list and has at most one load in
  // flight.
  bool _queued = false;         // in the wait list or the retry list
  bool _watched = false;        // in the clear list
  bool _retryPending = false;   // a DelayRetry is counting down for it
  BaseLoader* _loader = nullptr;  // the loader running for it, if any
  Payload _replaced;           // the payload a running load will replace
};

}  // namespace Zarvo
