// What the UI toolkit's bindings share: script listeners, the free data of UI objects and
// event contexts, text formats, and UI packages as scripts hold them.
//
//   listener   a script function; the same function added twice for one event is one listener,
//              and removing takes the same function. A listener's script error goes to the log
//              as an exception; the other listeners still run.
//   data       any script value (kept as it is); host data reads as a string, a number or a UI
//              object, anything else as undefined.
//   text format a plain object {font, size, color, bold, italic, underline, outline,
//              outlineColor, lineSpacing, letterSpacing, align, verticalAlign}; a missing key
//              takes the default.
//   package    a handle by package id: touching it after the package was removed raises.
#pragma once

#include <any>
#include <memory>
#include <string>

#include "binding/ui_color.h"
#include "platform/engine/log.h"
#include "platform/jsbridge/convert.h"
#include "platform/toolkit/events.h"
#include "platform/toolkit/object.h"
#include "platform/toolkit/package.h"
#include "platform/toolkit/text_field.h"

namespace Zarvo {

struct ScriptListener {
  gui::EventCallback callback;
  uintptr_t identity = 0;
  // The key that makes "add once per function" hold and lets removal find the listener.
  gui::ListenerKey key() const {
    static const int tag = 0;
    return gui::ListenerKey::Of(&tag, identity);
  }
};

struct ScriptData {
  std::any value;
};

// A UI package as scripts hold it: found again by id on every touch.
struct PackageRef {
  std::string id;
  gui::Package* Get() const {
    gui::Package* p = gui::Package::GetById(id);
    if (!p) throw jsb::ScriptException("the UI package " + id + " was removed");
    return p;
  }
  static std::shared_ptr<PackageRef> Of(gui::Package* p) {
    if (!p) return nullptr;
    return std::make_shared<PackageRef>(PackageRef{p->id()});
  }
};

}  // namespace Zarvo

namespace jsb {

template <>
struct Conv<Zarvo::ScriptListener> {
  static bool Accepts(Env*, v8::Local<v8::Value> v) { return v->IsFunction(); }
  static Zarvo::ScriptListener From(Env* env, v8::Local<v8::Value> v) {
    if (!v->IsFunction()) throw ScriptException("a listener function was expected");
    auto fn = v.As<v8::Function>();
    ScriptCall<void, gui::EventContext*> call{std::make_shared<ScriptFunctionHolder>(env, fn)};
    Zarvo::ScriptListener l;
    l.identity = static_cast<uintptr_t>(fn->GetIdentityHash());
    l.callback = [call](gui::EventContext* context) {
      try {
        call(context);
      } catch (const ScriptError& e) {
        eng::Log::Write(eng::LogType::Exception, std::string("script listener: ") + e.what(), e.stack);
      }
    };
    return l;
  }
  static v8::Local<v8::Value> To(Env* env, const Zarvo::ScriptListener&) { return v8::Null(env->isolate()); }
  static std::string Dts() { return "((context: host.gui.EventContext) => void)"; }
};

template <>
struct Conv<Zarvo::ScriptData> {
  static bool Accepts(Env*, v8::Local<v8::Value>) { return true; }
  static Zarvo::ScriptData From(Env* env, v8::Local<v8::Value> v) {
    if (v->IsNullOrUndefined()) return {};
    if (v->IsString()) return {ToStd(env->isolate(), v)};
    return {std::make_shared<ScriptValueHolder>(env, v)};
  }
  static v8::Local<v8::Value> To(Env* env, const Zarvo::ScriptData& d) {
    v8::Isolate* iso = env->isolate();
    const std::any& a = d.value;
    if (auto* h = std::any_cast<std::shared_ptr<ScriptValueHolder>>(&a))
      return *h && (*h)->alive() && (*h)->env() == env ? (*h)->Value() : v8::Undefined(iso).As<v8::Value>();
    if (auto* s = std::any_cast<std::string>(&a)) return Str(iso, *s);
    if (auto* n = std::any_cast<double>(&a)) return v8::Number::New(iso, *n);
    if (auto* n = std::any_cast<float>(&a)) return v8::Number::New(iso, *n);
    if (auto* n = std::any_cast<int>(&a)) return v8::Number::New(iso, *n);
    if (auto* b = std::any_cast<bool>(&a)) return v8::Boolean::New(iso, *b);
    if (auto* o = std::any_cast<std::shared_ptr<gui::Object>>(&a))
      return Conv<std::shared_ptr<gui::Object>>::To(env, *o);
    return v8::Undefined(iso);
  }
  static std::string Dts() { return "any"; }
};

template <>
struct Conv<gui::TextFormat> {
  static bool Accepts(Env*, v8::Local<v8::Value> v) { return v->IsObject(); }
  static gui::TextFormat From(Env* env, v8::Local<v8::Value> v) {
    if (!v->IsObject()) throw ScriptException("a text format object was expected");
    auto obj = v.As<v8::Object>();
    auto ctx = env->context();
    gui::TextFormat f;
    auto get = [&](const char* key) {
      v8::Local<v8::Value> value;
      if (!obj->Get(ctx, Str(env->isolate(), key)).ToLocal(&value)) return v8::Local<v8::Value>();
      return value->IsNullOrUndefined() ? v8::Local<v8::Value>() : value;
    };
    auto number = [&](const char* key, double def) {
      auto value = get(key);
      return !value.IsEmpty() && value->IsNumber() ? value.As<v8::Number>()->Value() : def;
    };
    auto flag = [&](const char* key, bool def) {
      auto value = get(key);
      return !value.IsEmpty() && value->IsBoolean() ? value->BooleanValue(env->isolate()) : def;
    };
    if (auto font = get("font"); !font.IsEmpty() && font->IsString()) f.font = ToStd(env->isolate(), font);
    f.size = static_cast<int>(number("size", f.size));
    if (auto c = get("color"); !c.IsEmpty() && c->IsObject()) f.color = Conv<gui::Color>::From(env, c);
    f.bold = flag("bold", f.bold);
    f.italic = flag("italic", f.italic);
    f.underline = flag("underline", f.underline);
    f.outline = static_cast<float>(number("outline", f.outline));
    if (auto c = get("outlineColor"); !c.IsEmpty() && c->IsObject()) f.outlineColor = Conv<gui::Color>::From(env, c);
    f.lineSpacing = static_cast<int>(number("lineSpacing", f.lineSpacing));
    f.letterSpacing = static_cast<int>(number("letterSpacing", f.letterSpacing));
    f.align = static_cast<gui::HAlign>(static_cast<int>(number("align", 0)) % 3);
    f.verticalAlign = static_cast<gui::VAlign>(static_cast<int>(number("verticalAlign", 0)) % 3);
    return f;
  }
  static v8::Local<v8::Value> To(Env* env, const gui::TextFormat& f) {
    v8::Isolate* iso = env->isolate();
    auto ctx = env->context();
    auto obj = v8::Object::New(iso);
    auto set = [&](const char* key, v8::Local<v8::Value> value) { Ignore(obj->Set(ctx, Str(iso, key), value)); };
    set("font", Str(iso, f.font));
    set("size", v8::Number::New(iso, f.size));
    set("color", Conv<gui::Color>::To(env, f.color));
    set("bold", v8::Boolean::New(iso, f.bold));
    set("italic", v8::Boolean::New(iso, f.italic));
    set("underline", v8::Boolean::New(iso, f.underline));
    set("outline", v8::Number::New(iso, f.outline));
    set("outlineColor", Conv<gui::Color>::To(env, f.outlineColor));
    set("lineSpacing", v8::Number::New(iso, f.lineSpacing));
    set("letterSpacing", v8::Number::New(iso, f.letterSpacing));
    set("align", v8::Number::New(iso, static_cast<int>(f.align)));
    set("verticalAlign", v8::Number::New(iso, static_cast<int>(f.verticalAlign)));
    return obj;
  }
  static std::string Dts() {
    return "{ font?: string, size?: number, color?: { r: number, g: number, b: number, a: number }, "
           "bold?: boolean, italic?: boolean, underline?: boolean, outline?: number, "
           "outlineColor?: { r: number, g: number, b: number, a: number }, lineSpacing?: number, "
           "letterSpacing?: number, align?: number, verticalAlign?: number }";
  }
};

}  // namespace jsb
