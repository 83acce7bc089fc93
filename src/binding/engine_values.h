// The engine's value types as scripts see them: by copy. A script gets a new `eng.Vector2`
// (Vector3, Rect, Color) for every read, and a member that takes one accepts an instance or a
// plain object with the same fields ({x, y}); changing a copy changes nothing in the host.
#pragma once

#include <memory>
#include <string>

#include "platform/engine/values.h"
#include "platform/jsbridge/convert.h"

namespace jsb {

template <class V>
struct ValueConv {
  using Field = float V::*;
  // `fields` lists (name, member) pairs; `dts` the script class.
  template <size_t N>
  static V Read(Env* env, v8::Local<v8::Value> v, const std::pair<const char*, Field> (&fields)[N],
                const V& defaults) {
    if (Wrapper* w = UnwrapObject(env, v))
      if (const TypeInfo* t = env->types().Find(std::type_index(typeid(V))); t && w->type->IsA(t))
        return *static_cast<V*>(w->Get(t));
    if (!v->IsObject()) throw ScriptException(KnownTypeNames()[std::type_index(typeid(V))] + " was expected");
    V out = defaults;
    auto obj = v.As<v8::Object>();
    for (auto& [name, member] : fields) {
      v8::Local<v8::Value> f;
      if (obj->Get(env->context(), Str(env->isolate(), name)).ToLocal(&f) && f->IsNumber())
        out.*member = static_cast<float>(f.As<v8::Number>()->Value());
    }
    return out;
  }
  static v8::Local<v8::Value> Write(Env* env, const V& value) {
    auto copy = std::make_shared<V>(value);
    return env->Wrap(TypeOf<V>(env), copy.get(), copy, {}, false);
  }
};

#define ZARVO_VALUE_CONV(Type, Default, ...)                                                   \
  template <>                                                                                 \
  struct Conv<Type> {                                                                         \
    static constexpr std::pair<const char*, float Type::*> kFields[] = {__VA_ARGS__};         \
    static bool Accepts(Env*, v8::Local<v8::Value> v) { return v->IsObject(); }              \
    static Type From(Env* env, v8::Local<v8::Value> v) {                                      \
      return ValueConv<Type>::Read(env, v, kFields, Default);                                 \
    }                                                                                         \
    static v8::Local<v8::Value> To(Env* env, const Type& value) {                             \
      return ValueConv<Type>::Write(env, value);                                              \
    }                                                                                         \
    static std::string Dts() { return DtsTypeName(KnownTypeNames()[std::type_index(typeid(Type))]); } \
  };

ZARVO_VALUE_CONV(eng::Vector2, eng::Vector2{}, {"x", &eng::Vector2::x}, {"y", &eng::Vector2::y})
ZARVO_VALUE_CONV(eng::Vector3, eng::Vector3{}, {"x", &eng::Vector3::x}, {"y", &eng::Vector3::y},
                 {"z", &eng::Vector3::z})
ZARVO_VALUE_CONV(eng::Rect, eng::Rect{}, {"x", &eng::Rect::x}, {"y", &eng::Rect::y},
                 {"width", &eng::Rect::width}, {"height", &eng::Rect::height})
ZARVO_VALUE_CONV(eng::Color, eng::Color{}, {"r", &eng::Color::r}, {"g", &eng::Color::g},
                 {"b", &eng::Color::b}, {"a", &eng::Color::a})

#undef ZARVO_VALUE_CONV

}  // namespace jsb
