// A text or none as scripts see it: a string, or null / undefined for none. Every binding file
// that converts std::optional<std::string> includes this header (one definition for all).
#pragma once

#include <optional>
#include <string>

#include "platform/jsbridge/convert.h"

namespace jsb {

// A text or none: a script's string, or null / undefined for none (links without parameters,
// a cleared link's tip).
template <>
struct Conv<std::optional<std::string>> {
  static bool Accepts(Env*, v8::Local<v8::Value> v) { return v->IsString() || v->IsNullOrUndefined(); }
  static std::optional<std::string> From(Env* env, v8::Local<v8::Value> v) {
    if (v->IsNullOrUndefined()) return std::nullopt;
    return ToStd(env->isolate(), v);
  }
  static v8::Local<v8::Value> To(Env* env, const std::optional<std::string>& s) {
    if (!s) return v8::Null(env->isolate());
    return Str(env->isolate(), *s);
  }
  static std::string Dts() { return "string | null"; }
};

}  // namespace jsb
