// Script conversions of the load manager's payloads (std::any) and resource handlers.
//   payload -> script: text as a string, holders as their wrappers, a UI package as its
//   `gui.Package` handle, anything else as null.
//   script -> handler: a function becomes a ResHandler whose identity is the function, so the
//   same function given twice for one url is one handler.
#pragma once

#include <any>
#include <memory>
#include <string>

#include "platform/jsbridge/convert.h"
#include "resources/asset_holders.h"
#include "resources/asset_object.h"
#include "binding/toolkit_support.h"

namespace jsb {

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
  static std::string Dts() { return "any"; }
};

template <>
struct Conv<Zarvo::ResHandler> {
  static bool Accepts(Env*, v8::Local<v8::Value> v) { return v->IsFunction() || v->IsNullOrUndefined(); }
  static Zarvo::ResHandler From(Env* env, v8::Local<v8::Value> v) {
    if (v->IsNullOrUndefined()) return {};
    if (!v->IsFunction()) throw ScriptException("a function was expected");
    auto fn = v.As<v8::Function>();
    auto call = ScriptCall<void, const std::string&, const std::any&>{
        std::make_shared<ScriptFunctionHolder>(env, fn)};
    return Zarvo::ResHandler(call, env, static_cast<uintptr_t>(fn->GetIdentityHash()));
  }
  static v8::Local<v8::Value> To(Env* env, const Zarvo::ResHandler&) { return v8::Null(env->isolate()); }
  static std::string Dts() { return "((url: string, data: any) => void) | null"; }
};

}  // namespace jsb
