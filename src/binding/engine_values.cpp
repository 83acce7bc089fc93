// The engine's value types (`host.eng.Vector2`, `Vector3`, `Rect`, `Color`), passed by copy,
// and the player preferences.
#include "binding/engine_values.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

#include "binding/binding.h"
#include "platform/engine/preferences.h"

namespace Zarvo {

// Set and the fields change the instance itself; Add, Sub and Scale leave it alone and return a
// new vector.
ZARVO_BINDING_NAMED(eng::Vector2, "eng.Vector2") {
  using V = eng::Vector2;
  t.ByValue();
  // Left-out trailing arguments become 0: new eng.Vector2(3) gives (3, 0).
  t.Constructor([](float x, float y) { return std::make_shared<V>(V{x, y}); }, jsb::Defaults(0.0f, 0.0f))
      .Params({"x", "y"});
  t.Field("x", &V::x);
  t.Field("y", &V::y);
  t.Method("Set", [](V& v, float x, float y) { v = V{x, y}; }).Params({"x", "y"});
  t.ReadOnly("magnitude", &V::magnitude);
  t.ReadOnly("sqrMagnitude", &V::sqrMagnitude);
  t.ReadOnly("normalized", &V::normalized);
  // The operand is taken by copy and may be a plain object; a field it lacks keeps the value it
  // has in a default vector.
  t.Method("Add", [](V& v, V o) { return v + o; }).Params({"other"});
  t.Method("Sub", [](V& v, V o) { return v - o; }).Params({"other"});
  t.Method("Scale", [](V& v, float k) { return v * k; }).Params({"factor"});
  t.Method("Equals", [](V& v, V o) { return v == o; }).Params({"other"});
  // std::to_string prints six decimals, so (1, 2.5) reads "(1.000000, 2.500000)". The lower-case
  // name is the one JavaScript calls when it turns an object into a string.
  t.Method("toString", [](V& v) { return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ")"; });
  // Built anew by each call, so a script that changes the vector it got does not alter the
  // constant.
  t.StaticReadOnly("zero", [] { return V{}; });
  t.StaticReadOnly("one", [] { return V{1, 1}; });
  t.StaticMethod("Dot", &V::Dot).Params({"a", "b"});
  t.StaticMethod("Distance", &V::Distance).Params({"a", "b"});
  t.StaticMethod("Lerp", &V::Lerp).Params({"a", "b", "t"});
}

// Follows the Vector2 binding member for member, with z added and Cross as the one extra
// operation.
ZARVO_BINDING_NAMED(eng::Vector3, "eng.Vector3") {
  using V = eng::Vector3;
  t.ByValue();
  t.Constructor([](float x, float y, float z) { return std::make_shared<V>(V{x, y, z}); },
                jsb::Defaults(0.0f, 0.0f, 0.0f))
      .Params({"x", "y", "z"});
  t.Field("x", &V::x);
  t.Field("y", &V::y);
  t.Field("z", &V::z);
  // Overwrites the wrapped vector in place. On a vector read from a host property that is only the
  // script's copy: transform.position.Set(1, 2, 3) does not move the object, assigning
  // transform.position does.
  t.Method("Set", [](V& v, float x, float y, float z) { v = V{x, y, z}; }).Params({"x", "y", "z"});
  t.ReadOnly("magnitude", &V::magnitude);
  t.ReadOnly("sqrMagnitude", &V::sqrMagnitude);
  t.ReadOnly("normalized", &V::normalized);
  t.Method("Add", [](V& v, V o) { return v + o; }).Params({"other"});
  t.Method("Sub", [](V& v, V o) { return v - o; }).Params({"other"});
  t.Method("Scale", [](V& v, float k) { return v * k; }).Params({"factor"});
  t.Method("Equals", [](V& v, V o) { return v == o; }).Params({"other"});
  t.Method("toString", [](V& v) {
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
  });
  t.StaticReadOnly("zero", [] { return V{}; });
  t.StaticReadOnly("one", [] { return V{1, 1, 1}; });
  t.StaticMethod("Dot", &V::Dot).Params({"a", "b"});
  t.StaticMethod("Cross", &V::Cross).Params({"a", "b"});
  t.StaticMethod("Distance", &V::Distance).Params({"a", "b"});
  t.StaticMethod("Lerp", &V::Lerp).Params({"a", "b", "t"});
}

// The four stored fields can be written; xMax and yMax are read-only.
ZARVO_BINDING_NAMED(eng::Rect, "eng.Rect") {
  using R = eng::Rect;
  t.Constructor([](float x, float y, float w, float h) { return std::make_shared<R>(R{x, y, w, h}); },
                jsb::Defaults(0.0f, 0.0f, 0.0f, 0.0f))
      .Params({"x", "y", "width", "height"});
  t.Field("x", &R::x);
  t.Field("y", &R::y);
  t.Field("width", &R::width);
  t.Field("height", &R::height);
  t.ReadOnly("xMax", &R::xMax);
  t.ReadOnly("yMax", &R::yMax);
  // The point may also be a plain {x, y} object, converted to a Vector2 before the call.
  t.Method("Contains", [](R& r, eng::Vector2 p) { return r.Contains(p); }).Params({"point"});
  t.Method("Overlaps", [](R& r, R o) { return r.Overlaps(o); }).Params({"other"});
}

ZARVO_BINDING_NAMED(eng::Color, "eng.Color") {
  using C = eng::Color;
  // Alpha alone defaults to 1, so new eng.Color() is opaque black and new eng.Color(1, 0, 0)
  // opaque red. A plain object passed as a colour does not come through here: its missing fields
  // are taken from eng::Color{}.
  t.Constructor([](float r, float g, float b, float a) { return std::make_shared<C>(C{r, g, b, a}); },
                jsb::Defaults(0.0f, 0.0f, 0.0f, 1.0f))
      .Params({"r", "g", "b", "a"});
  t.Field("r", &C::r);
  t.Field("g", &C::g);
  t.Field("b", &C::b);
  t.Field("a", &C::a);
  t.StaticReadOnly("white", [] { return C{1, 1, 1, 1}; });
  t.StaticReadOnly("black", [] { return C{0, 0, 0, 1}; });
  // Differs from black only in its alpha of 0.
  t.StaticReadOnly("clear", [] { return C{0, 0, 0, 0}; });
  t.StaticReadOnly("red", [] { return C{1, 0, 0, 1}; });
  t.StaticReadOnly("green", [] { return C{0, 1, 0, 1}; });
  t.StaticReadOnly("blue", [] { return C{0, 0, 1, 1}; });
  t.StaticMethod("Lerp", &C::Lerp).Params({"a", "b", "t"});
}

namespace {
// An empty type that gives the colour text functions a class to be bound under; they are all
// static.
struct ColorUtility {};  // the engine's colour texts as scripts see them

// Two upper-case digits per channel in the order red, green, blue and, when asked for, alpha. No
// '#' is put in front; ParseHtml reads the result either way.
std::string Hex(const eng::Color& c, bool alpha) {
  auto part = [](float v) {
    // Clamping first keeps n within 0 to 255, so both digit lookups stay inside the 16 digits. 0.5
    // gives 127.5, which lround takes to 128, written "80"; 2.0 is written "FF".
    int n = static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    const char* digits = "0123456789ABCDEF";
    return std::string{digits[n >> 4], digits[n & 15]};
  };
  return part(c.r) + part(c.g) + part(c.b) + (alpha ? part(c.a) : "");
}

// "#RGB", "#RRGGBB" or "#RRGGBBAA" (the '#' optional), or none.
std::optional<eng::Color> ParseHtml(std::string text) {
  // Only one '#' is dropped; a second one stays in the text and makes it fail the checks below.
  if (!text.empty() && text[0] == '#') text.erase(0, 1);
  // The short form doubles each digit: "F80" becomes "FF8800". The list of characters is complete
  // before the assignment replaces the text they are read from.
  if (text.size() == 3) text = {text[0], text[0], text[1], text[1], text[2], text[2]};
  // Tested after the expansion, so only 3, 6 or 8 digits pass; the empty text and a four-digit
  // form give none.
  if (text.size() != 6 && text.size() != 8) return std::nullopt;
  // Needed before std::stoi, which would throw on "zz" and quietly read "1g" as 1. The cast keeps
  // a negative char out of isxdigit, where it is undefined.
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  // Reads the two digits at i as a number from 0 to 255 and scales it to 0 to 1: "80" is 128,
  // about 0.502.
  auto part = [&](size_t i) { return std::stoi(text.substr(i, 2), nullptr, 16) / 255.0f; };
  // Six digits carry no alpha, so the colour is opaque.
  return eng::Color{part(0), part(2), part(4), text.size() == 8 ? part(6) : 1.0f};
}
}  // namespace

ZARVO_BINDING_NAMED(ColorUtility, "eng.ColorUtility") {
  // The colour's alpha is dropped, so parsing the text again gives an opaque colour.
  t.StaticMethod("ToHex", [](eng::Color c) { return Hex(c, false); }).Params({"color"});
  t.StaticMethod("ToHexWithAlpha", [](eng::Color c) { return Hex(c, true); }).Params({"color"});
  // The colour of an html text, or null when the text is not one.
  t.StaticMethod("ParseHex", [](const std::string& text) -> std::shared_ptr<eng::Color> {
    // A text that cannot be read is an ordinary result here, not a script exception: "#12" returns
    // null.
    auto c = ParseHtml(text);
    return c ? std::make_shared<eng::Color>(*c) : nullptr;
  }).Params({"text"});
}

// Setters and tests bind the engine's functions directly; the three getters go through lambdas
// that take the fallback value as an optional last argument.
ZARVO_BINDING_NAMED(eng::Preferences, "eng.Preferences") {
  using P = eng::Preferences;
  t.StaticMethod("SetInt", &P::SetInt).Params({"key", "value"});
  // GetInt("k") passes 0 as the fallback. The int32_t in Defaults matches the lambda's parameter
  // type.
  t.StaticMethod("GetInt", [](const std::string& k, int32_t d) { return P::GetInt(k, d); }, jsb::Defaults(int32_t{0})).Params({"key", "defaultValue"});
  t.StaticMethod("SetFloat", &P::SetFloat).Params({"key", "value"});
  t.StaticMethod("GetFloat", [](const std::string& k, float d) { return P::GetFloat(k, d); }, jsb::Defaults(0.0f)).Params({"key", "defaultValue"});
  t.StaticMethod("SetString", &P::SetString).Params({"key", "value"});
  // Without a second argument the fallback is the empty string, not null.
  t.StaticMethod("GetString", [](const std::string& k, const std::string& d) { return P::GetString(k, d); },
                 jsb::Defaults(std::string())).Params({"key", "defaultValue"});
  t.StaticMethod("HasKey", &P::HasKey).Params({"key"});
  t.StaticMethod("DeleteKey", &P::DeleteKey).Params({"key"});
  t.StaticMethod("DeleteAll", &P::DeleteAll);
  t.StaticMethod("Save", &P::Save);
}

}  // namespace Zarvo
