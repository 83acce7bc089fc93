/*
 * Builds text from a pattern and typed arguments. Format scans the pattern once, has FormatOne
 * turn each argument into text, then pads it and appends it to the shared stringBuilder. FormatOne
 * relies on Fixed for rounding, Grouped for separators and Shortest for doubles without a format.
 * Format and Concat clear the builder first and return a copy, so neither may be given
 * stringBuilder itself as input.
 */
#include "script/str_utils.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace Zarvo {
namespace {

// Fixed point with `decimals` digits, rounding the exact value half away from zero (the
// culture's rule: 0.125 with two decimals is "0.13").
std::string Fixed(double v, int decimals) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "∞" : "-∞";
  // Printing 30 digits too many leaves the rounding to the code below, since printf may round a
  // tie to even. 0.125 at two decimals gives digits "012" with '5' next, hence "013". 1.005 is
  // stored slightly below its name, so it gives "1.00".
  const int extra = 30;
  int n = std::snprintf(nullptr, 0, "%.*f", decimals + extra, std::fabs(v));
  // One byte more for the terminator that snprintf writes; the resize after it drops that byte
  // again.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(s.data(), s.size(), "%.*f", decimals + extra, std::fabs(v));
  s.resize(static_cast<size_t>(n));
  size_t dot = s.find('.');
  std::string digits = s.substr(0, dot) + s.substr(dot + 1, static_cast<size_t>(decimals));
  if (s[dot + 1 + static_cast<size_t>(decimals)] >= '5') {
    // Carries the round-up leftwards through the nines. 9.99 at one decimal has digits "99" and
    // next digit '9': both turn to '0', i ends at -1 and a "1" goes in front, giving "100" and so
    // "10.0".
    int i = static_cast<int>(digits.size()) - 1;
    for (; i >= 0; --i) {
      if (digits[i] == '9') {
        digits[i] = '0';
      } else {
        ++digits[i];
        break;
      }
    }
    if (i < 0) digits.insert(0, "1");
  }
  size_t intLen = digits.size() - static_cast<size_t>(decimals);
  std::string out = digits.substr(0, intLen);
  if (decimals > 0) out += "." + digits.substr(intLen);
  // A negative value that rounds to zero loses its sign: -0.001 at two decimals is "0.00".
  bool zero = out.find_first_not_of("0.") == std::string::npos;
  return (v < 0 && !zero ? "-" : "") + out;
}

// "1234567.891" -> "1,234,567.891" (the sign stays in front).
std::string Grouped(const std::string& fixed) {
  size_t start = (!fixed.empty() && fixed[0] == '-') ? 1 : 0;
  size_t dot = fixed.find('.');
  size_t intEnd = dot == std::string::npos ? fixed.size() : dot;
  std::string out = fixed.substr(0, start);
  std::string digits = fixed.substr(start, intEnd - start);
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever a multiple of three digits is left. "NaN" and "∞" (three UTF-8
    // bytes) also pass through here, and at length three they get none.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out + fixed.substr(intEnd);
}

std::string Shortest(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "∞" : "-∞";
  char buf[64];
  // The shortest text that reads back as the same double takes far fewer than 64 characters, so
  // r.ec needs no check.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

double AsDouble(const StrUtils::Arg& a) {
  // Integers beyond 2^53 may lose their low digits here, which affects N, F and P but not D and X.
  if (auto* i = std::get_if<int64_t>(&a)) return static_cast<double>(*i);
  return std::get<double>(a);
}

}  // namespace

std::string StrUtils::FormatOne(const Arg& arg, const std::string& format) {
  // Text ignores its format string, even a malformed one.
  if (auto* s = std::get_if<std::string>(&arg)) return *s;
  const bool isInt = std::holds_alternative<int64_t>(arg);
  if (format.empty()) return isInt ? std::to_string(std::get<int64_t>(arg)) : Shortest(std::get<double>(arg));
  char kind = format[0];
  // -1 means that no precision was given: N, F and P then use 2, while D and X add no zeros.
  int precision = -1;
  if (format.size() > 1) {
    precision = 0;
    for (size_t i = 1; i < format.size(); ++i) {
      // The limit is tested before the next digit is added, so the largest precision that gets
      // through is 999.
      if (format[i] < '0' || format[i] > '9' || precision > 99)
        throw std::invalid_argument("bad format string: " + format);
      precision = precision * 10 + (format[i] - '0');
    }
  }
  double v = AsDouble(arg);
  switch (kind) {
    case 'N': case 'n': return Grouped(Fixed(v, precision < 0 ? 2 : precision));
    case 'F': case 'f': return Fixed(v, precision < 0 ? 2 : precision);
    case 'P': case 'p': return Grouped(Fixed(v * 100.0, precision < 0 ? 2 : precision)) + "%";
    case 'D': case 'd': {
      if (!isInt) throw std::invalid_argument("format D needs an integer");
      int64_t n = std::get<int64_t>(arg);
      // Negating the smallest int64_t directly would overflow. Adding 1 first keeps the negation
      // in range, and the unsigned 1ull restores the magnitude 9223372036854775808.
      std::string digits = std::to_string(n < 0 ? -(n + 1) + 1ull : static_cast<uint64_t>(n));
      if (precision > 0 && static_cast<int>(digits.size()) < precision)
        digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
      // The sign comes after the padding and does not count towards it: -42 with D5 is "-00042".
      return (n < 0 ? "-" : "") + digits;
    }
    case 'X': case 'x': {
      if (!isInt) throw std::invalid_argument("format X needs an integer");
      char buf[32];
      // A negative number prints as its 64-bit two's complement, so -1 with X gives sixteen F
      // digits, which fit the buffer.
      std::snprintf(buf, sizeof buf, kind == 'X' ? "%llX" : "%llx",
                    static_cast<unsigned long long>(std::get<int64_t>(arg)));
      std::string digits = buf;
      if (precision > 0 && static_cast<int>(digits.size()) < precision)
        digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
      return digits;
    }
    default: throw std::invalid_argument("bad format string: " + format);
  }
}

constexpr int kMaxAlignment = 1000000;

std::string StrUtils::Format(const std::string& src, const std::vector<Arg>& args) {
  stringBuilder.clear();
  size_t i = 0;
  while (i < src.size()) {
    char c = src[i];
    if (c == '}') {
      if (i + 1 < src.size() && src[i + 1] == '}') {
        stringBuilder += '}';
        i += 2;
        continue;
      }
      throw std::invalid_argument("unmatched '}' in format");
    }
    if (c != '{') {
      stringBuilder += c;
      ++i;
      continue;
    }
    if (i + 1 < src.size() && src[i + 1] == '{') {
      stringBuilder += '{';
      i += 2;
      continue;
    }
    // The first '}' ends the item, so a format string inside it cannot contain a brace.
    size_t close = src.find('}', i);
    if (close == std::string::npos) throw std::invalid_argument("unclosed '{' in format");
    std::string item = src.substr(i + 1, close - i - 1);
    std::string fmt;
    // The colon is split off before the comma: "{1,8:N2}" gives fmt "N2", then alignment 8 and
    // index 1.
    if (size_t colon = item.find(':'); colon != std::string::npos) {
      fmt = item.substr(colon + 1);
      item = item.substr(0, colon);
    }
    int align = 0;
    if (size_t comma = item.find(','); comma != std::string::npos) {
      std::string a = item.substr(comma + 1);
      item = item.substr(0, comma);
      // Skips one leading space, as in "{0, 8}"; anything left after the number is refused below.
      auto r = std::from_chars(a.data() + (a.size() && a[0] == ' ' ? 1 : 0), a.data() + a.size(), align);
      if (r.ec != std::errc() || r.ptr != a.data() + a.size()) throw std::invalid_argument("bad alignment in format");
      // The width limit of .NET's composite formatting: a script's "{0,999999999}" must not
      // ask for a gigabyte of padding (nor std::abs of the smallest int).
      if (align <= -kMaxAlignment || align >= kMaxAlignment) throw std::invalid_argument("alignment too large in format");
    }
    size_t index = 0;
    auto r = std::from_chars(item.data(), item.data() + item.size(), index);
    if (item.empty() || r.ec != std::errc() || r.ptr != item.data() + item.size())
      throw std::invalid_argument("bad index in format");
    if (index >= args.size()) throw std::invalid_argument("format index without argument");
    std::string text = FormatOne(args[index], fmt);
    // Width counts characters, not bytes (the boot texts are Chinese).
    size_t chars = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a three-byte Chinese
    // character counts once.
    for (unsigned char ch : text) chars += (ch & 0xC0) != 0x80;
    size_t width = static_cast<size_t>(std::abs(align));
    std::string pad = chars < width ? std::string(width - chars, ' ') : "";
    // A negative alignment pads on the right: "ab" with -4 is "ab" and two spaces. The argument's
    // text is not scanned again, so braces in it stay as they are.
    stringBuilder += align < 0 ? text + pad : pad + text;
    i = close + 1;
  }
  return stringBuilder;
}

std::string StrUtils::Concat(const std::string& s1, const std::string& s2) {
  stringBuilder.clear();
  stringBuilder += s1;
  stringBuilder += s2;
  return stringBuilder;
}

std::string StrUtils::Concat(const std::string& s1, const std::string& s2, const std::string& s3) {
  stringBuilder.clear();
  stringBuilder += s1;
  stringBuilder += s2;
  stringBuilder += s3;
  return stringBuilder;
}

}  // namespace Zarvo
