// JsonUtils: records to and from JSON with the engine's JSON reader and writer (nlohmann::json).
// A record type takes part through nlohmann's to_json / from_json (for example
// NLOHMANN_DEFINE_TYPE_INTRUSIVE). A record whose converters are written for
// nlohmann::ordered_json is written with its fields in declaration order; plain nlohmann::json
// converters sort the keys.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <type_traits>

namespace Zarvo {

class JsonUtils {
 public:
  static constexpr const char* FullName = "Zarvo.JsonUtils";

  // The record read from `value`; any error (bad JSON, wrong field kinds) gives T{}.
  template <class T>
  static T Parse(const std::string& value) {
    try {
      if constexpr (std::is_constructible_v<nlohmann::ordered_json, const T&>)
        return nlohmann::ordered_json::parse(value).get<T>();
      else
        return nlohmann::json::parse(value).get<T>();
    } catch (const std::exception&) {
      return T{};
    }
  }
  // The record as one JSON object; any error (say, text that is not UTF-8) gives "".
  template <class T>
  static std::string Stringify(const T& value) {
    try {
      if constexpr (std::is_constructible_v<nlohmann::ordered_json, const T&>)
        return nlohmann::ordered_json(value).dump();
      else
        return nlohmann::json(value).dump();
    } catch (const std::exception&) {
      return {};
    }
  }
};

}  // namespace Zarvo
