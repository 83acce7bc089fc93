// StrUtils: composite formatting ("{0}", "{1,8}", "{2:N2}", "{{" and "}}") and concatenation
// through one shared builder. Number formats: N (group separators), P (percentage), D (integer
// with minimum digits), F (fixed point), X/x (hexadecimal), each with an optional precision;
// the current culture is the Chinese one (no space before "%"). Main thread only.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace Zarvo {

class StrUtils {
 public:
  static constexpr const char* FullName = "Zarvo.StrUtils";
  using Arg = std::variant<int64_t, double, std::string>;

  static inline std::string stringBuilder;

  // Throws std::invalid_argument for a malformed format or an index without argument.
  static std::string Format(const std::string& src, const std::vector<Arg>& args);
  static std::string Concat(const std::string& s1, const std::string& s2);
  static std::string Concat(const std::string& s1, const std::string& s2, const std::string& s3);

  // One argument with one format string ("N2", "P1", "X4", "" ...).
  static std::string FormatOne(const Arg& arg, const std::string& format);
};

}  // namespace Zarvo
