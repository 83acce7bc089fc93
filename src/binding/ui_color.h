// The UI toolkit's colour as scripts see it: a plain object {r, g, b, a} of numbers from 0 to 1.
// Shared by every binding that takes or returns a colour.
#pragma once

#include "platform/jsbridge/convert.h"
#include "platform/toolkit/types.h"

namespace jsb {

template <>
struct Conv<gui::Color> {
  static bool Accepts(Env*, v8::Local<v8::Value> v) { return v->IsObject(); }
  static gui::Color From(Env* env, v8::Local<v8::Value> v) {
    if (!v->IsObject()) throw ScriptException("a colour {r, g, b, a} was expected");
    auto obj = v.As<v8::Object>();
    auto ctx = env->context();
    auto part = [&](const char* key, float def) {
      v8::Local<v8::Value> value;
      if (!obj->Get(ctx, Str(env->isolate(), key)).ToLocal(&value) || !value->IsNumber()) return def;
      return static_cast<float>(value.As<v8::Number>()->Value());
    };
    return {part("r", 0), part("g", 0), part("b", 0), part("a", 1)};
  }
  static v8::Local<v8::Value> To(Env* env, const gui::Color& c) {
    auto obj = v8::Object::New(env->isolate());
    auto ctx = env->context();
    const std::pair<const char*, float> parts[] = {{"r", c.r}, {"g", c.g}, {"b", c.b}, {"a", c.a}};
    for (auto& [key, value] : parts)
      Ignore(obj->Set(ctx, Str(env->isolate(), key), v8::Number::New(env->isolate(), value)));
    return obj;
  }
  static std::string Dts() { return "{ r: number, g: number, b: number, a: number }"; }
};

}  // namespace jsb
