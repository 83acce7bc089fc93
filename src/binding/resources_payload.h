// Script conversions of the load manager's payloads (std::any) and resource handlers.
//   payload -> script: text as a string, holders as their wrappers, a UI package as its
//   `gui.Package` handle, anything else (a failed load) as null.
//   script -> handler: a function becomes a ResHandler whose identity is the function itself,
//   so the same function given twice for one url is one handler and two functions are two.
//   LoadHandler<P> is the handler of one load operation: declared with its payload's type.
#pragma once

#include <any>
#include <memory>
#include <string>

#include "platform/jsbridge/convert.h"
#include "resources/asset_holders.h"
#include "resources/asset_object.h"
#include "binding/toolkit_support.h"

namespace Zarvo {

// The handler of a load operation whose payload is a P (a failed load hands null).
template <class P>
struct LoadHandler {
  ResHandler handler;
};

// The key a script handler is filed under: by default the function's identity hash. Handlers
// with one key are told apart by their functions; a test makes two share a key through this.
inline uintptr_t (*ScriptHandlerKey)(v8::Local<v8::Function>) = nullptr;

}  // namespace Zarvo

namespace jsb {

namespace detail {
template <class P>
std::string PayloadDts() {
  if constexpr (std::is_same_v<P, std::string>) return "string | null";
  else if constexpr (std::is_same_v<P, gui::Package*>) return DtsHostName<Zarvo::PackageRef>();
  else return Conv<P>::Dts();
}
}  // namespace detail

template <>
struct Conv<std::any> {
  static bool Accepts(Env*, v8::Local<v8::Value>) { return true; }
  // Scripts never hand payloads to the host: what they pass reads as none.
  static std::any From(Env*, v8::Local<v8::Value>) { return {}; }
  static v8::Local<v8::Value> To(Env* env, const std::any& v) {
    if (auto* s = std::any_cast<std::string>(&v)) return Conv<std::string>::To(env, *s);
    if (auto* p = std::any_cast<std::shared_ptr<Zarvo::ImageAsset>>(&v)) return Conv<std::shared_ptr<Zarvo::ImageAsset>>::To(env, *p);
    if (auto* p = std::any_cast<std::shared_ptr<Zarvo::AtlasAsset>>(&v)) return Conv<std::shared_ptr<Zarvo::AtlasAsset>>::To(env, *p);
    if (auto* p = std::any_cast<std::shared_ptr<Zarvo::SkAsset>>(&v)) return Conv<std::shared_ptr<Zarvo::SkAsset>>::To(env, *p);
    if (auto* p = std::any_cast<std::shared_ptr<Zarvo::BufferAsset>>(&v)) return Conv<std::shared_ptr<Zarvo::BufferAsset>>::To(env, *p);
    // A loaded UI package: its handle, `gui.Package`.
    if (auto* p = std::any_cast<gui::Package*>(&v)) return Conv<std::shared_ptr<Zarvo::PackageRef>>::To(env, Zarvo::PackageRef::Of(*p));
    return v8::Null(env->isolate());
  }
  // Every payload a resource can have.
  static std::string Dts() {
    return "string | " + DtsHostNameNotNull<Zarvo::ImageAsset>() + " | " + DtsHostNameNotNull<Zarvo::AtlasAsset>() +
           " | " + DtsHostNameNotNull<Zarvo::SkAsset>() + " | " + DtsHostNameNotNull<Zarvo::BufferAsset>() + " | " +
           DtsHostName<Zarvo::PackageRef>();
  }
};

template <>
struct Conv<Zarvo::ResHandler> {
  static bool Accepts(Env*, v8::Local<v8::Value> v) { return v->IsFunction() || v->IsNullOrUndefined(); }
  static Zarvo::ResHandler From(Env* env, v8::Local<v8::Value> v) {
    if (v->IsNullOrUndefined()) return {};
    if (!v->IsFunction()) throw ScriptException("a function was expected");
    auto fn = v.As<v8::Function>();
    auto holder = std::make_shared<ScriptFunctionHolder>(env, fn);
    auto call = ScriptCall<void, const std::string&, const std::any&>{holder};
    const uintptr_t key = Zarvo::ScriptHandlerKey ? Zarvo::ScriptHandlerKey(fn)
                                                  : static_cast<uintptr_t>(fn->GetIdentityHash());
    return Zarvo::ResHandler(call, env, key, holder, &SameFunction);
  }
  static v8::Local<v8::Value> To(Env* env, const Zarvo::ResHandler&) { return v8::Null(env->isolate()); }
  static std::string Dts() { return "((url: string, data: " + Conv<std::any>::Dts() + ") => void) | null"; }

  // Strict equality of the two held functions (different environments: different functions).
  static bool SameFunction(const void* a, const void* b) {
    auto* x = static_cast<const ScriptFunctionHolder*>(a);
    auto* y = static_cast<const ScriptFunctionHolder*>(b);
    if (x == y) return true;
    if (!x->alive() || !y->alive() || x->env() != y->env()) return false;
    v8::Isolate* iso = x->env()->isolate();
    v8::Isolate::Scope is(iso);
    v8::HandleScope hs(iso);
    return x->Get()->StrictEquals(y->Get());
  }
};

template <class P>
struct Conv<Zarvo::LoadHandler<P>> {
  static bool Accepts(Env* e, v8::Local<v8::Value> v) { return Conv<Zarvo::ResHandler>::Accepts(e, v); }
  static Zarvo::LoadHandler<P> From(Env* e, v8::Local<v8::Value> v) { return {Conv<Zarvo::ResHandler>::From(e, v)}; }
  static v8::Local<v8::Value> To(Env* env, const Zarvo::LoadHandler<P>&) { return v8::Null(env->isolate()); }
  static std::string Dts() { return "((url: string, data: " + detail::PayloadDts<P>() + ") => void) | null"; }
};

}  // namespace jsb
