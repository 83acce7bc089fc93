// Script conversions of the load manager's payloads (Payload) and resource handlers.
//   payload -> script: text as a string, holders as their wrappers, a UI package as its
//   `gui.Package` handle, none (and an archive a load holds for a moment) as null.
//   script -> handler: a function becomes a ResHandler whose identity is the function, so the
//   same function given twice for one url is one handler.
#pragma once

#include <variant>
#include <memory>
#include <string>

#include "binding/toolkit_support.h"
#include "platform/jsbridge/convert.h"
#include "resources/asset_holders.h"
#include "resources/asset_object.h"

namespace jsb {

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
  static std::string Dts() { return "any"; }
};

template <>
struct Conv<Zarvo::ResHandler> {
  static bool Accepts(Env*, v8::Local<v8::Value> v) { return v->IsFunction() || v->IsNullOrUndefined(); }
  static Zarvo::ResHandler From(Env* env, v8::Local<v8::Value> v) {
    if (v->IsNullOrUndefined()) return {};
    if (!v->IsFunction()) throw ScriptException("a function was expected");
    auto fn = v.As<v8::Function>();
    auto call = ScriptCall<void, const std::string&, const Zarvo::Payload&>{
        std::make_shared<ScriptFunctionHolder>(env, fn)};
    return Zarvo::ResHandler(call, env, static_cast<uintptr_t>(fn->GetIdentityHash()));
  }
  static v8::Local<v8::Value> To(Env* env, const Zarvo::ResHandler&) { return v8::Null(env->isolate()); }
  static std::string Dts() { return "((url: string, data: any) => void) | null"; }
};

}  // namespace jsb
