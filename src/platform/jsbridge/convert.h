// Conversions between script values and host values, and which script values each declared
// type accepts when a member chooses among overloads:
//
//   declared type                      accepted script values
//   text (std::string)                 a string, null or undefined (both read as "")
//   integer or float                   a number
//   flag (bool)                        a boolean
//   script byte buffer (ByteBufferPtr) an ArrayBuffer
//   callback (std::function<...>)      a function, null or undefined
//   host type (T*, shared_ptr<T>, T&)  a host object of T or a subtype, null or undefined
//
// `Conv<T>::From` converts without checking (members with one signature do not check); a value
// of the wrong kind for a host type raises a script exception rather than passing a bad pointer.
// Main thread, inside a HandleScope and the environment's context.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include <v8.h>

#include "platform/engine/scene_object.h"
#include "platform/jsbridge/byte_buffer.h"
#include "platform/jsbridge/env.h"
#include "platform/jsbridge/types.h"

namespace jsb {

inline v8::Local<v8::String> Str(v8::Isolate* iso, std::string_view s) {
  return v8::String::NewFromUtf8(iso, s.data(), v8::NewStringType::kNormal,
                                 static_cast<int>(s.size()))
      .ToLocalChecked();
}
inline std::string ToStd(v8::Isolate* iso, v8::Local<v8::Value> v) {
  v8::String::Utf8Value u(iso, v);
  return *u ? std::string(*u, u.length()) : std::string();
}

std::string DtsTypeName(const std::string& fullName);  // "host.Zarvo.LoadManager"

template <class T>
std::string DtsHostName() {
  auto it = KnownTypeNames().find(std::type_index(typeid(T)));
  return it == KnownTypeNames().end() ? "any" : DtsTypeName(it->second) + " | null";
}
// The same for a result that is never null (a member returning a reference).
template <class T>
std::string DtsHostNameNotNull() {
  auto it = KnownTypeNames().find(std::type_index(typeid(T)));
  return it == KnownTypeNames().end() ? "any" : DtsTypeName(it->second);
}

namespace detail {

// Reads V8 does inline for any object, here without its test of the object's kind, for values
// whose kind is known: the bridge's own objects (a receiver that V8's signature check let
// through, a callback's data object), and small integers.
using RawAddress = v8::internal::Address;
inline RawAddress RawOf(v8::Local<v8::Data> v) { return *reinterpret_cast<const RawAddress*>(*v); }

// Internal field `index` of `obj`, an instance of one of the bridge's object templates (which
// all have their fields).
inline void* FieldOf(v8::Local<v8::Object> obj, int index) {
  using I = v8::internal::Internals;
  const RawAddress o = RawOf(obj);
  int offset = I::kJSObjectHeaderSize + I::kEmbedderDataSlotSize * index;
#ifdef V8_SANDBOXED_EXTERNAL_POINTERS
  offset += I::kEmbedderDataSlotRawPayloadOffset;
#endif
  return reinterpret_cast<void*>(I::ReadExternalPointerField(I::GetIsolateForSandbox(o), o, offset,
                                                             v8::internal::kEmbedderDataSlotPayloadTag));
}

// A small integer (V8 keeps most integral numbers so): its value, without a call into V8.
inline bool IsSmall(v8::Local<v8::Value> v) {
  return !v8::internal::Internals::HasHeapObjectTag(RawOf(v));
}
inline int SmallOf(v8::Local<v8::Value> v) { return v8::internal::Internals::SmiValue(RawOf(v)); }

}  // namespace detail

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsFunction : std::false_type {};
template <class S>
struct IsFunction<std::function<S>> : std::true_type {};

// A host class: bound by reference (wrappers), not a value the bridge converts itself.
template <class T>
constexpr bool IsHostClass = std::is_class_v<T> && !std::is_same_v<T, std::string> &&
                             !IsSharedPtr<T>::value && !IsVector<T>::value &&
                             !IsFunction<T>::value;

template <class T, class = void>
struct Conv;

// A class converted by value (colours, text formats, vectors): its own Conv, not a wrapper.
template <class T>
concept HasValueConv = requires { &Conv<T>::From; };

template <>
struct Conv<bool> {
  static bool Accepts(Env*, v8::Local<v8::Value> v) { return v->IsBoolean(); }
  static bool From(Env* env, v8::Local<v8::Value> v) { return v->BooleanValue(env->isolate()); }
  static v8::Local<v8::Value> To(Env* env, bool b) { return v8::Boolean::New(env->isolate(), b); }
  static std::string Dts() { return "boolean"; }
};

template <class T>
struct Conv<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
  static bool Accepts(Env*, v8::Local<v8::Value> v) { return v->IsNumber(); }
  static T From(Env* env, v8::Local<v8::Value> v) {
    // A small integer, read without a call into V8; converted as the number below would be.
    if (detail::IsSmall(v)) [[likely]] {
      if constexpr (std::is_integral_v<T>) return static_cast<T>(static_cast<int64_t>(detail::SmallOf(v)));
      else return static_cast<T>(static_cast<double>(detail::SmallOf(v)));
    }
    double d = v->IsNumber() ? v.As<v8::Number>()->Value()
                             : v->NumberValue(env->context()).FromMaybe(0.0);
    if constexpr (std::is_integral_v<T>) {
      if (!std::isfinite(d)) return 0;
      return static_cast<T>(static_cast<int64_t>(d));
    } else {
      return static_cast<T>(d);
    }
  }
  static v8::Local<v8::Value> To(Env* env, T n) {
    return v8::Number::New(env->isolate(), static_cast<double>(n));
  }
  static std::string Dts() { return "number"; }
};

template <class T>
struct Conv<T, std::enable_if_t<std::is_enum_v<T>>> {
  using U = std::underlying_type_t<T>;
  static bool Accepts(Env* e, v8::Local<v8::Value> v) { return Conv<U>::Accepts(e, v); }
  static T From(Env* e, v8::Local<v8::Value> v) { return static_cast<T>(Conv<U>::From(e, v)); }
  static v8::Local<v8::Value> To(Env* e, T n) { return Conv<U>::To(e, static_cast<U>(n)); }
  // The enumeration's declared name when it is bound (jsb::Class<E>::Value), else a number.
  static std::string Dts() {
    auto it = KnownTypeNames().find(std::type_index(typeid(T)));
    return it == KnownTypeNames().end() ? "number" : DtsTypeName(it->second);
  }
};

template <>
struct Conv<std::string> {
  static bool Accepts(Env*, v8::Local<v8::Value> v) { return v->IsString() || v->IsNullOrUndefined(); }
  static std::string From(Env* env, v8::Local<v8::Value> v) {
    if (v->IsNullOrUndefined()) return {};
    return ToStd(env->isolate(), v);
  }
  static v8::Local<v8::Value> To(Env* env, const std::string& s) { return Str(env->isolate(), s); }
  static std::string Dts() { return "string"; }
};

template <>
struct Conv<ByteBufferPtr> {
  static bool Accepts(Env*, v8::Local<v8::Value> v) { return v->IsArrayBuffer(); }
  static ByteBufferPtr From(Env* env, v8::Local<v8::Value> v) {
    if (v->IsArrayBuffer()) return env->ByteBufferOf(v.As<v8::ArrayBuffer>());
    if (v->IsArrayBufferView()) {
      auto view = v.As<v8::ArrayBufferView>();
      auto copy = ByteBuffer::Zeroed(view->ByteLength());
      view->CopyContents(copy->data(), copy->size());
      return copy;
    }
    if (v->IsNullOrUndefined()) return nullptr;
    throw ScriptException("an ArrayBuffer was expected");
  }
  static v8::Local<v8::Value> To(Env* env, const ByteBufferPtr& b) {
    if (!b) return v8::Null(env->isolate());
    return env->ArrayBufferFor(b);
  }
  static std::string Dts() { return "ArrayBuffer"; }
};

// --- host objects ---

Wrapper* UnwrapObject(Env* env, v8::Local<v8::Value> v);  // null when not a host object

template <class T>
const TypeInfo* TypeOf(Env* env) {
  const TypeInfo* t = env->types().Find(std::type_index(typeid(T)));
  if (!t) throw std::logic_error(std::string("type not bound: ") + typeid(T).name());
  return t;
}

template <class T>
bool AcceptsHost(Env* env, v8::Local<v8::Value> v) {
  if (v->IsNullOrUndefined()) return true;
  Wrapper* w = UnwrapObject(env, v);
  const TypeInfo* t = env->types().Find(std::type_index(typeid(T)));
  return w && t && w->type->IsA(t);
}

template <class T>
T* HostFrom(Env* env, v8::Local<v8::Value> v, std::shared_ptr<void>* owner = nullptr) {
  if (v->IsNullOrUndefined()) return nullptr;
  Wrapper* w = UnwrapObject(env, v);
  const TypeInfo* t = TypeOf<T>(env);
  if (!w) throw ScriptException(t->fullName + " was expected");
  T* p = static_cast<T*>(w->Get(t));
  if (owner) *owner = w->owner;
  return p;
}

// The registered most-derived type of a polymorphic object, with its pointer.
template <class T>
std::pair<const TypeInfo*, void*> DynamicTypeOf(Env* env, T* p) {
  using U = std::remove_cv_t<T>;
  U* q = const_cast<U*>(p);
  if constexpr (std::is_polymorphic_v<T>) {
    std::type_index dynamic(typeid(*p));
    if (const TypeInfo* d = env->types().Find(dynamic)) return {d, dynamic_cast<void*>(q)};
    // A class of its own (a generated screen class): seen as its deepest registered base.
    return env->types().Derived(dynamic, TypeOf<U>(env), q);
  }
  return {TypeOf<U>(env), q};
}

template <class T>
v8::Local<v8::Value> HostTo(Env* env, T* p, std::shared_ptr<void> owner) {
  if (!p) return v8::Null(env->isolate());
  auto [type, ptr] = DynamicTypeOf(env, p);
  std::weak_ptr<void> lifetime;
  bool tracked = false;
  // Engine-owned objects (components, scene objects, transforms) say when they are gone.
  if constexpr (requires(T* q) { { q->lifetime() } -> std::convertible_to<std::weak_ptr<void>>; }) {
    lifetime = p->lifetime();
    tracked = true;
  }
  // An object shared by its owners (a UI object, owned by its parent) stays alive while a
  // script holds it, however it was handed over.
  if (!owner && type->shareOf) owner = type->shareOf(ptr);
  return env->Wrap(type, ptr, std::move(owner), std::move(lifetime), tracked);
}

template <class T>
struct Conv<T*, std::enable_if_t<IsHostClass<T>>> {
  static bool Accepts(Env* e, v8::Local<v8::Value> v) { return AcceptsHost<std::remove_cv_t<T>>(e, v); }
  static T* From(Env* e, v8::Local<v8::Value> v) { return HostFrom<std::remove_cv_t<T>>(e, v); }
  static v8::Local<v8::Value> To(Env* e, T* p) { return HostTo(e, p, nullptr); }
  static std::string Dts() { return DtsHostName<std::remove_cv_t<T>>(); }
};

template <class T>
struct Conv<std::shared_ptr<T>, std::enable_if_t<IsHostClass<T>>> {
  static bool Accepts(Env* e, v8::Local<v8::Value> v) { return AcceptsHost<std::remove_cv_t<T>>(e, v); }
  static std::shared_ptr<T> From(Env* e, v8::Local<v8::Value> v) {
    std::shared_ptr<void> owner;
    T* p = HostFrom<std::remove_cv_t<T>>(e, v, &owner);
    if (!p) return nullptr;
    // Engine- or host-owned objects carry no owner: hand out a non-owning pointer.
    if (!owner) return std::shared_ptr<T>(std::shared_ptr<void>(), p);
    return std::shared_ptr<T>(owner, p);
  }
  static v8::Local<v8::Value> To(Env* e, const std::shared_ptr<T>& p) { return HostTo(e, p.get(), p); }
  static std::string Dts() { return DtsHostName<std::remove_cv_t<T>>(); }
};

template <class T>
struct Conv<std::vector<T>> {
  static bool Accepts(Env*, v8::Local<v8::Value> v) { return v->IsArray() || v->IsNullOrUndefined(); }
  static std::vector<T> From(Env* env, v8::Local<v8::Value> v) {
    std::vector<T> out;
    if (!v->IsArray()) return out;
    auto arr = v.As<v8::Array>();
    auto ctx = env->context();
    for (uint32_t i = 0; i < arr->Length(); ++i) {
      v8::Local<v8::Value> e;
      if (!arr->Get(ctx, i).ToLocal(&e)) throw ScriptException("array element unreadable");
      out.push_back(Conv<T>::From(env, e));
    }
    return out;
  }
  static v8::Local<v8::Value> To(Env* env, const std::vector<T>& vec) {
    auto arr = v8::Array::New(env->isolate(), static_cast<int>(vec.size()));
    auto ctx = env->context();
    for (size_t i = 0; i < vec.size(); ++i)
      Ignore(arr->Set(ctx, static_cast<uint32_t>(i), Conv<T>::To(env, vec[i])));
    return arr;
  }
  static std::string Dts() {
    std::string e = Conv<T>::Dts();
    // The host hands out lists of live objects: no element is null.
    const std::string null = " | null";
    if constexpr (std::is_pointer_v<T> || IsSharedPtr<T>::value)
      if (e.size() > null.size() && e.compare(e.size() - null.size(), null.size(), null) == 0)
        e.resize(e.size() - null.size());
    // "(T | null)[]": the element type's union or function type kept together.
    const bool compound = e.find_first_of("|&(") != std::string::npos;
    return compound ? "(" + e + ")[]" : e + "[]";
  }
};

// A host type as a script names it: its constructor function (`host.Zarvo.Timer`). Null or
// undefined read as none; any other value raises.
struct HostType {
  const TypeInfo* type = nullptr;
};
template <>
struct Conv<HostType> {
  static bool Accepts(Env* env, v8::Local<v8::Value> v) {
    return v->IsNullOrUndefined() || (v->IsFunction() && env->TypeOfConstructor(v.As<v8::Function>()));
  }
  static HostType From(Env* env, v8::Local<v8::Value> v) {
    if (v->IsNullOrUndefined()) return {};
    const TypeInfo* t = v->IsFunction() ? env->TypeOfConstructor(v.As<v8::Function>()) : nullptr;
    if (!t) throw ScriptException("a host type (its constructor, such as host.eng.Component) was expected");
    return {t};
  }
  static v8::Local<v8::Value> To(Env* env, const HostType& t) {
    if (!t.type) return v8::Null(env->isolate());
    return env->TemplateFor(t.type)->GetFunction(env->context()).ToLocalChecked();
  }
  static std::string Dts() { return "Function"; }
};

// --- callbacks ---

// Makes a script function that calls `fn` (a host callback handed to a script). The function
// holds a copy of `fn` until it is collected or the environment goes.
v8::Local<v8::Function> MakeHostFunction(Env* env,
    std::function<void(const v8::FunctionCallbackInfo<v8::Value>&)> fn);

template <class... A>
std::string DtsParams() {
  std::string s = "(";
  int i = 0;
  ((s += (i ? ", a" : "a") + std::to_string(i) + ": " + Conv<std::decay_t<A>>::Dts(), ++i), ...);
  return s + ")";
}

template <class R, class... A>
struct ScriptCall {
  std::shared_ptr<ScriptFunctionHolder> holder;
  R operator()(A... args) const {
    if (!holder || !holder->alive()) {
      if constexpr (std::is_void_v<R>) return;
      else return R{};
    }
    Env* env = holder->env();
    v8::Isolate* iso = env->isolate();
    v8::Isolate::Scope isolateScope(iso);
    v8::HandleScope scope(iso);
    auto ctx = env->context();
    v8::Context::Scope contextScope(ctx);
    v8::TryCatch tc(iso);
    v8::Local<v8::Value> argv[sizeof...(A) + 1] = {Conv<std::decay_t<A>>::To(env, args)...};
    v8::Local<v8::Value> result;
    bool ok;
    {
      Env::CallScope call(env);
      ok = holder->Get()->Call(ctx, v8::Undefined(iso), sizeof...(A), argv).ToLocal(&result);
    }
    if (!ok) throw env->ToError(tc);
    if constexpr (!std::is_void_v<R>) return Conv<std::decay_t<R>>::From(env, result);
  }
};

template <class R, class... A>
struct Conv<std::function<R(A...)>> {
  using Fn = std::function<R(A...)>;
  static bool Accepts(Env*, v8::Local<v8::Value> v) { return v->IsFunction() || v->IsNullOrUndefined(); }
  static Fn From(Env* env, v8::Local<v8::Value> v) {
    if (v->IsNullOrUndefined()) return nullptr;
    if (!v->IsFunction()) throw ScriptException("a function was expected");
    if (!env->HasCallbackShape(std::type_index(typeid(R(A...)))))
      throw ScriptException("no callback shape " + Shape() + " is registered");
    return ScriptCall<R, A...>{std::make_shared<ScriptFunctionHolder>(env, v.As<v8::Function>())};
  }
  static v8::Local<v8::Value> To(Env* env, const Fn& fn) {
    if (!fn) return v8::Null(env->isolate());
    if (auto* sc = fn.template target<ScriptCall<R, A...>>())
      if (sc->holder && sc->holder->alive() && sc->holder->env() == env) return sc->holder->Get();
    return MakeHostFunction(env, [fn](const v8::FunctionCallbackInfo<v8::Value>& info) {
      CallHost(fn, info, std::index_sequence_for<A...>{});
    });
  }
  template <size_t... I>
  static void CallHost(const Fn& fn, const v8::FunctionCallbackInfo<v8::Value>& info,
                       std::index_sequence<I...>) {
    Env* e = Env::From(info.GetIsolate());
    if constexpr (std::is_void_v<R>) {
      fn(Conv<std::decay_t<A>>::From(e, info[static_cast<int>(I)])...);
    } else {
      info.GetReturnValue().Set(
          Conv<std::decay_t<R>>::To(e, fn(Conv<std::decay_t<A>>::From(e, info[static_cast<int>(I)])...)));
    }
  }
  static std::string Shape() { return "(" + DtsParams<A...>() + " => " + RetDts() + ")"; }
  static std::string Dts() { return Shape() + " | null"; }
  static std::string RetDts() {
    if constexpr (std::is_void_v<R>) return "void";
    else return Conv<std::decay_t<R>>::Dts();
  }
};

}  // namespace jsb
