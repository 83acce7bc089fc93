/*
 * Turns the text of "app_version.txt" into a checked record and orders two dotted versions. Both
 * jobs trim the text and split it into views of the caller's bytes; what the record keeps is
 * copied out of them. They differ in strictness: the parser refuses the whole text for one
 * malformed field, while the comparison takes any text and has no failure result.
 */
#include "manifest/app_version.h"

#include <cctype>
#include <vector>

namespace Zarvo {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Yields at least one part, even for empty text, so callers may read part 0 unchecked. Empty parts
// are kept: "1||x" split at '|' gives "1", "" and "x", which lets a later field be given without
// the one before it.
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

bool IsDottedNumber(std::string_view v) {
  if (v.empty()) return false;
  for (auto part : Split(v, '.')) {
    // Nine digits at most keeps an accepted part below the 1000000000 at which PartValue stops
    // reading.
    if (part.empty() || part.size() > 9) return false;
    for (char c : part) if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

uint64_t PartValue(std::string_view part) {
  uint64_t v = 0;
  for (char c : part) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
    v = v * 10 + uint64_t(c - '0');
    // Stopping here keeps a long run of digits from overflowing v.
    if (v > 1000000000ull) return v;
  }
  return v;
}

}  // namespace

std::optional<AppVersionFile> ParseAppVersionFile(std::string_view text, std::string& error) {
  if (text.size() > MaxVersionTextBytes) {
    error = std::to_string(text.size()) + " bytes, more than " + std::to_string(MaxVersionTextBytes);
    return std::nullopt;
  }
  const auto fields = Split(Trim(text), '|');
  if (fields.size() > 3) {
    error = "more than three '|'-separated fields";
    return std::nullopt;
  }
  AppVersionFile file;
  const std::string_view version = Trim(fields[0]);
  if (!IsDottedNumber(version)) {
    error = "the app version is not a dotted number";
    return std::nullopt;
  }
  file.appVersion.assign(version);
  if (fields.size() > 1) {
    const std::string_view size = Trim(fields[1]);
    if (!size.empty()) {
      // Fifteen digits fit easily in 64 bits, so the sum below needs no overflow check.
      if (size.size() > 15) {
        error = "the package size is too large";
        return std::nullopt;
      }
      for (char c : size) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
          error = "the package size is not a number";
          return std::nullopt;
        }
        file.packageSize = file.packageSize * 10 + uint64_t(c - '0');
      }
    }
  }
  if (fields.size() > 2) {
    const std::string_view sha = Trim(fields[2]);
    if (!sha.empty()) {
      if (sha.size() != 64) {
        error = "the package SHA-256 is not 64 hex digits";
        return std::nullopt;
      }
      for (char c : sha) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
          error = "the package SHA-256 is not 64 hex digits";
          return std::nullopt;
        }
        file.packageSha256.push_back(char(std::tolower(static_cast<unsigned char>(c))));
      }
    }
  }
  return file;
}

int CompareVersions(std::string_view a, std::string_view b) {
  const auto pa = Split(Trim(a), '.'), pb = Split(Trim(b), '.');
  for (size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    // The shorter version is padded with zeros: for "1.2" against "1.2.1" the third round compares
    // 0 with 1 and gives -1.
    const uint64_t x = i < pa.size() ? PartValue(pa[i]) : 0;
    const uint64_t y = i < pb.size() ? PartValue(pb[i]) : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace Zarvo
