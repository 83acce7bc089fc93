// "app_version.txt" from the content server: any text is read or refused with a reason, never
// crashes; a text over the bound is refused whole; a read file holds a dotted version, a SHA-256
// of 64 lower-case hex digits or none; the version comparison is antisymmetric and compares a
// version equal to itself.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_engine.h"
#include "manifest/app_version.h"

using zarvo::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto file = Zarvo::ParseAppVersionFile(text, error);
  if (size > Zarvo::MaxVersionTextBytes) Check(!file, "a text over the bound is refused");
  if (!file) {
    Check(!error.empty(), "a refusal names its reason");
  } else {
    Check(!file->appVersion.empty(), "a read file has a version");
    Check(file->packageSha256.empty() || file->packageSha256.size() == 64, "the SHA-256 has 64 digits");
    for (char c : file->packageSha256) Check((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'), "lower-case hex");
    Check(Zarvo::CompareVersions(file->appVersion, file->appVersion) == 0, "a version equals itself");
  }
  // The first half against the second as two version texts.
  const std::string_view a = text.substr(0, size / 2), b = text.substr(size / 2);
  const int ab = Zarvo::CompareVersions(a, b), ba = Zarvo::CompareVersions(b, a);
  Check((ab > 0) == (ba < 0) && (ab == 0) == (ba == 0), "the comparison is antisymmetric");
  return 0;
}
