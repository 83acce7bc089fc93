// Payload: what a record holds, one of a closed set of kinds. A new kind is a new alternative
// of Payload::Value, and every visit of it (the release, the scripts' conversion) stops
// compiling until it handles the kind; Fits maps each asset type to its kind.
//   Fui    gui::Package* (toolkit-owned)     Image  std::shared_ptr<ImageAsset>
//   Js     std::string (script text)           Sk     std::shared_ptr<SkAsset>
//   Txt    std::string                         Buffer std::shared_ptr<BufferAsset>
//   Atlas  std::shared_ptr<AtlasAsset>
// While a load of an archive type runs, a record may hold the opened std::shared_ptr<eng::Archive>.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "resources/asset_type.h"

namespace eng {
class Archive;
}
namespace gui {
class Package;
}

namespace Zarvo {

class ImageAsset;
class SkAsset;
class BufferAsset;
class AtlasAsset;

class Payload {
 public:
  using Value = std::variant<std::monostate, std::string, gui::Package*, std::shared_ptr<ImageAsset>,
                             std::shared_ptr<SkAsset>, std::shared_ptr<BufferAsset>,
                             std::shared_ptr<AtlasAsset>, std::shared_ptr<eng::Archive>>;

  Payload() = default;
  template <class T>
    requires(!std::is_same_v<std::decay_t<T>, Payload> && std::is_constructible_v<Value, T &&>)
  Payload(T&& value) : _value(std::forward<T>(value)) {}  // NOLINT: implicit, like the kinds it holds

  bool has_value() const { return !std::holds_alternative<std::monostate>(_value); }
  void reset() { _value = std::monostate{}; }
  // The payload as T, or null when it holds another kind.
  template <class T>
  const T* get() const {
    return std::get_if<T>(&_value);
  }
  template <class T>
  T* get() {
    return std::get_if<T>(&_value);
  }
  const Value& value() const { return _value; }
  Value& value() { return _value; }

  // The same object (equal pointers, equal texts).
  bool operator==(const Payload&) const = default;

  // Whether it holds the payload kind of `type`.
  bool Fits(AssetType type) const;

 private:
  Value _value;
};

// Overloaded lambdas for std::visit.
template <class... F>
struct PayloadVisitor : F... {
  using F::operator()...;
};
template <class... F>
PayloadVisitor(F...) -> PayloadVisitor<F...>;

}  // namespace Zarvo
