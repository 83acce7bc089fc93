// Composite format strings from scripts ("{0}", "{1,-8:N2}", "{{"): any format with a fixed set
// of arguments gives a text or std::invalid_argument, never a crash or a hang. The first byte of
// the input picks the format of a single FormatOne call; the rest is the composite format.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "script/str_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Arg = Zarvo::StrUtils::Arg;
  static const std::vector<Arg> args = {
      Arg(int64_t{42}),
      Arg(-1234567.891),
      Arg(std::string("文字")),
      Arg(std::numeric_limits<int64_t>::min()),
      Arg(std::numeric_limits<double>::infinity()),
      Arg(std::numeric_limits<double>::quiet_NaN()),
      Arg(1e300),
      Arg(int64_t{0})};
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    Zarvo::StrUtils::Format(text, args);
  } catch (const std::invalid_argument&) {
  }
  if (size > 0) {
    const std::string format = text.substr(1, 6);
    for (const Arg& a : args) {
      try {
        Zarvo::StrUtils::FormatOne(a, format);
      } catch (const std::invalid_argument&) {
      }
    }
  }
  return 0;
}
