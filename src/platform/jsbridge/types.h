// The registration record of a bound type and the environment's type register.
//
// A type is announced as (C++ type, full name, builder). The builder fills the record the first
// time the type is needed (a script reads it from the namespace module, or the host hands a
// script an object of it), so the order of announcement does not matter.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <v8.h>

namespace jsb {

// Splits a full type name ("Zarvo.Singleton<Zarvo.SocketManager>") into its namespace path and
// type name; dots inside angle brackets belong to the name.
std::vector<std::string> SplitName(const std::string& full);

// Thrown by host code (and by the conversions) to raise a script exception with exactly this
// text, without the host-exception marker and stack.
class ScriptException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// For V8 calls whose failure leaves a pending script exception that the caller reports anyway.
inline void Ignore(v8::Maybe<bool>) {}

using NativeCallback = void (*)(const v8::FunctionCallbackInfo<v8::Value>&);

// One callable signature of a member: how many arguments it takes, whether given arguments are
// of accepted kinds, and the call itself. `call` holds the typed call (the bound function and
// its defaults); `invoke` runs it and throws on failure, `direct` is the same call as a plain V8
// callback with `call` as its data (see Env::CallData) that raises failures in the script.
struct Signature {
  int minArgs = 0;
  int maxArgs = 0;
  bool (*accepts)(const v8::FunctionCallbackInfo<v8::Value>&, int given) = nullptr;
  void (*invoke)(const void* call, const v8::FunctionCallbackInfo<v8::Value>&) = nullptr;
  NativeCallback direct = nullptr;
  std::shared_ptr<const void> call;
  std::string dts;  // "(url: string, handler?: ...) : void"
};

// A method (or constructor): its signatures in declaration order.
struct Member {
  std::string name;
  bool isStatic = false;
  std::vector<Signature> signatures;
  // A single signature without optional parameters is called without checks.
  bool Checked() const {
    return signatures.size() != 1 || signatures[0].minArgs != signatures[0].maxArgs;
  }
};

// A property's getter and setter (either may be missing), each a plain V8 callback with its
// typed call as data, as Signature::direct.
struct Property {
  std::string name;
  bool isStatic = false;
  NativeCallback getter = nullptr, setter = nullptr;
  std::shared_ptr<const void> getterCall, setterCall;
  std::string dts;
};

struct TypeInfo {
  std::string fullName;  // "Zarvo.LoadManager"
  std::type_index cppType = std::type_index(typeid(void));
  const TypeInfo* base = nullptr;
  std::type_index baseCppType = std::type_index(typeid(void));
  void* (*toBase)(void*) = nullptr;  // this type's pointer -> base's pointer
  // The base's pointer -> this type's pointer when the object is one (polymorphic bases), else
  // null; finds the registered type of an object whose own class is not registered.
  void* (*fromBase)(void*) = nullptr;
  // For objects shared through std::shared_ptr that know it (enable_shared_from_this): a share
  // of the object, which its wrapper keeps however the object was handed to the script.
  std::shared_ptr<void> (*shareOf)(void*) = nullptr;
  bool byValue = false;
  bool rejectedConstructor = false;
  Member constructor;  // name: "<full name> constructor"
  std::vector<Member> methods;
  std::vector<Property> properties;
  // Optional: true when the host object has been disposed (touching it then raises).
  std::function<bool(void*)> isDisposed;
  const TypeInfo* disposedOwner = nullptr;  // the nearest type along the bases with isDisposed
  std::vector<std::type_index> callbackShapes;  // callback types of its members
  // An enumeration's names and values (static read-only numbers), in declaration order;
  // declared as a TypeScript enum.
  std::vector<std::pair<std::string, int64_t>> enumValues;

  Member& MethodNamed(const std::string& name, bool isStatic) {
    for (auto& m : methods)
      if (m.name == name && m.isStatic == isStatic) return m;
    methods.push_back(Member{name, isStatic, {}});
    return methods.back();
  }
  // The pointer `ptr` of this type seen as `target` (a base), or null when it is not one.
  void* CastTo(void* ptr, const TypeInfo* target) const {
    const TypeInfo* t = this;
    while (t && t != target) {
      ptr = t->toBase ? t->toBase(ptr) : ptr;
      t = t->base;
    }
    return t ? ptr : nullptr;
  }
  bool IsA(const TypeInfo* target) const {
    for (const TypeInfo* t = this; t; t = t->base)
      if (t == target) return true;
    return false;
  }
  const TypeInfo* Root() const {
    const TypeInfo* t = this;
    while (t->base) t = t->base;
    return t;
  }
};

// Process-wide names of announced C++ types, for declarations and messages.
inline std::unordered_map<std::type_index, std::string>& KnownTypeNames() {
  static std::unordered_map<std::type_index, std::string> names;
  return names;
}

using TypeBuilder = std::function<void(TypeInfo&)>;

// The environment's type register: announced types and their records, built on demand.
class TypeRegister {
 public:
  void Add(std::type_index cppType, std::string fullName, TypeBuilder builder) {
    if (_byType.count(cppType)) return;
    KnownTypeNames()[cppType] = fullName;
    auto entry = std::make_unique<Entry>();
    entry->fullName = std::move(fullName);
    entry->builder = std::move(builder);
    entry->info.cppType = cppType;
    entry->info.fullName = entry->fullName;
    _byName[entry->fullName] = entry.get();
    _byType[cppType] = entry.get();
    _order.push_back(std::move(entry));
  }
  // The built record of a C++ type, or null when it was not announced.
  const TypeInfo* Find(std::type_index cppType) {
    auto it = _byType.find(cppType);
    return it == _byType.end() ? nullptr : Build(*it->second);
  }
  const TypeInfo* FindByName(const std::string& fullName) {
    auto it = _byName.find(fullName);
    return it == _byName.end() ? nullptr : Build(*it->second);
  }
  // The deepest registered type below `known` that the object at `ptr` (a pointer of type
  // `known`) is an instance of, with its pointer; for objects whose own class is not
  // registered (a generated subclass of a bound class). `dynamic` names the object's class and
  // keys the answer, which is remembered.
  std::pair<const TypeInfo*, void*> Derived(std::type_index dynamic, const TypeInfo* known, void* ptr) {
    auto key = std::make_pair(dynamic, known);
    auto it = _derived.find(key);
    if (it == _derived.end()) {
      const TypeInfo* best = known;
      int bestDepth = 0;
      for (auto& e : _order) {
        const TypeInfo* t = Build(*e);
        if (t == known || !t->IsA(known)) continue;
        int depth = 0;
        for (const TypeInfo* c = t; c != known; c = c->base) ++depth;
        if (depth > bestDepth && DownCast(t, known, ptr)) {
          best = t;
          bestDepth = depth;
        }
      }
      it = _derived.emplace(key, best).first;
    }
    void* p = DownCast(it->second, known, ptr);
    return p ? std::make_pair(it->second, p) : std::make_pair(known, ptr);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (auto& e : _order) names.push_back(e->fullName);
    return names;
  }
  std::function<void(const TypeInfo&)> onBuilt;  // the environment learns callback shapes

 private:
  struct Entry {
    std::string fullName;
    TypeBuilder builder;
    TypeInfo info;
    bool built = false;
    bool building = false;
  };
  const TypeInfo* Build(Entry& e) {
    if (!e.built && !e.building) {
      e.building = true;
      e.builder(e.info);
      if (e.info.baseCppType != std::type_index(typeid(void)))
        e.info.base = Find(e.info.baseCppType);
      e.info.disposedOwner = e.info.isDisposed ? &e.info : (e.info.base ? e.info.base->disposedOwner : nullptr);
      e.built = true;
      e.building = false;
      if (onBuilt) onBuilt(e.info);
    }
    return &e.info;
  }
  // `ptr` (of type `from`, a base of `to`) as a `to`, or null when the object is not one.
  static void* DownCast(const TypeInfo* to, const TypeInfo* from, void* ptr) {
    if (to == from) return ptr;
    if (!to->base || !to->fromBase) return nullptr;
    void* basePtr = DownCast(to->base, from, ptr);
    return basePtr ? to->fromBase(basePtr) : nullptr;
  }
  std::vector<std::unique_ptr<Entry>> _order;
  std::map<std::pair<std::type_index, const TypeInfo*>, const TypeInfo*> _derived;
  std::unordered_map<std::string, Entry*> _byName;
  std::unordered_map<std::type_index, Entry*> _byType;
};

// The internal fields of a host object's script object: the bridge's mark, and its Wrapper.
inline constexpr int kTagField = 0;
inline constexpr int kWrapperField = 1;

// The host side of a script wrapper (internal field kWrapperField of the script object).
struct Wrapper {
  void* ptr = nullptr;  // null once forgotten
  const TypeInfo* type = nullptr;
  // True while a call may take `ptr` as it is: not forgotten, and nothing to ask first (no
  // lifetime, no disposal test along the type's bases). Kept by Settle and Forget.
  bool plain = false;
  bool tracked = false;
  void* disposalPtr = nullptr;     // `ptr` as the type that tests disposal (type->disposedOwner)
  std::shared_ptr<void> owner;     // keeps a shared host object alive while scripts hold it
  std::weak_ptr<void> lifetime;    // engine-owned objects: expires when destroyed
  v8::Global<v8::Object> handle;
  class Env* env = nullptr;

  // Works out what a call must ask, after `ptr`, `type` or `tracked` changed.
  void Settle() {
    const TypeInfo* d = type ? type->disposedOwner : nullptr;
    disposalPtr = d && ptr ? (d == type ? ptr : type->CastTo(ptr, d)) : nullptr;
    plain = ptr && !tracked && !d;
  }
  // The host object is gone for scripts: every touch raises from now on.
  void Forget() {
    ptr = nullptr;
    Settle();
  }
  // The host pointer of the receiver of a `target` member; the common case (a live object of
  // the member's own type with nothing to ask) is one test.
  void* Self(const TypeInfo* target) const {
    if (plain && target == type) [[likely]] return ptr;
    return Get(target);
  }
  // The host pointer as `target`, or throws ScriptException when the object is gone.
  void* Get(const TypeInfo* target) const {
    if (!ptr || (tracked && lifetime.expired()) || Disposed())
      throw ScriptException(type->fullName + ": the object was destroyed or disposed");
    void* p = target == type ? ptr : type->CastTo(ptr, target);
    if (!p) throw ScriptException(type->fullName + " is not a " + target->fullName);
    return p;
  }
  // The nearest test of disposal along the type's bases says.
  bool Disposed() const {
    const TypeInfo* d = type->disposedOwner;
    return d && d->isDisposed(disposalPtr);
  }
};

}  // namespace jsb
