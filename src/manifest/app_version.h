// "app_version.txt": "<app version>|<package size in bytes>|<package SHA-256 in hex>", the
// newest installation package on the content server. Only the app version is required.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Zarvo {

struct AppVersionFile {
  std::string appVersion;     // dotted numbers, e.g. "1.2.0"
  uint64_t packageSize = 0;   // 0 when not given
  std::string packageSha256;  // 64 lower-case hex digits, empty when not given
};

// The longest version texts taken: "app_version.txt" and "version.txt" are a few dozen bytes;
// more is garbage, and is neither parsed nor carried into the log or error reports.
constexpr size_t MaxVersionTextBytes = 1024;

// None with `error` set when the text does not have that form or is longer than
// MaxVersionTextBytes.
std::optional<AppVersionFile> ParseAppVersionFile(std::string_view text, std::string& error);

// Dotted numeric comparison ("1.10" > "1.9", "1.2" == "1.2.0"): negative, 0 or positive.
// A part that is not a number compares as 0.
int CompareVersions(std::string_view a, std::string_view b);

}  // namespace Zarvo
