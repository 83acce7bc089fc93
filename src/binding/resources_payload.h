// Script conversions of the load manager's payloads (Payload) and resource handlers.
//   payload -> script: text as a string, holders as their wrappers, a UI package as its
//   `gui.Package` handle, none (and an archive a load holds for a moment) as null.
//   script -> handler: a function becomes a ResHandler whose identity is the function itself,
//   so the same function given twice for one url is one handler and two functions are two.
//   LoadHandler<P> is the handler of one load operation: declared with its payload's type.
#pragma once

#include <variant>
#include <memory>
#include <string>

#include "binding/toolkit_support.h"
#include "platform/jsbridge/convert.h"
#include "resources/asset_holders.h"
#include "resources/asset_object.h"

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
struct Conv<Zarvo::Payload> {
  static bool Accepts(Env*, v8::Local<v8::Value>) { return true; }
  // Scripts never hand payloads to the host: what they pass reads as none.
  static Zarvo::Payload From(Env*, v8::Local<v8::Value>) { return {}; }
  static v8::Local<v8::Value> To(Env* env, const Zarvo::Payload& payload) {
    return std::visit(
        Zarvo::PayloadVisitor{
            [&](std::monostate) -> v8::Local<v8::Value> { return v8::Null(env->isolate()); },
            [&](const std::string& s) -> v8::Local<v8::Value> { return Conv<std::string>::To(env, s); },
            // A loaded UI package: its handle, `gui.Package`.
            [&](gui::Package* p) -> v8::Local<v8::Value> {
              return Conv<std::shared_ptr<Zarvo::PackageRef>>::To(env, Zarvo::PackageRef::Of(p));
            },
            [&](const std::shared_ptr<Zarvo::ImageAsset>& p) -> v8::Local<v8::Value> {
              return Conv<std::shared_ptr<Zarvo::ImageAsset>>::To(env, p);
            },
            [&](const std::shared_ptr<Zarvo::SkAsset>& p) -> v8::Local<v8::Value> {
              return Conv<std::shared_ptr<Zarvo::SkAsset>>::To(env, p);
            },
            [&](const std::shared_ptr<Zarvo::BufferAsset>& p) -> v8::Local<v8::Value> {
              return Conv<std::shared_ptr<Zarvo::BufferAsset>>::To(env, p);
            },
            [&](const std::shared_ptr<Zarvo::AtlasAsset>& p) -> v8::Local<v8::Value> {
              return Conv<std::shared_ptr<Zarvo::AtlasAsset>>::To(env, p);
            },
            [&](const std::shared_ptr<eng::Archive>&) -> v8::Local<v8::Value> { return v8::Null(env->isolate()); },
        },
        payload.value());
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
    auto call = ScriptCall<void, const std::string&, const Zarvo::Payload&>{holder};
    const uintptr_t key = Zarvo::ScriptHandlerKey ? Zarvo::ScriptHandlerKey(fn)
                                                  : static_cast<uintptr_t>(fn->GetIdentityHash());
    return Zarvo::ResHandler(call, env, key, holder, &SameFunction);
  }
  static v8::Local<v8::Value> To(Env* env, const Zarvo::ResHandler&) { return v8::Null(env->isolate()); }
  static std::string Dts() { return "((url: string, data: " + Conv<Zarvo::Payload>::Dts() + ") => void) | null"; }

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
