// The settings the host reads and what each takes (docs/settings.md describes them).
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "base/settings.h"

namespace Zarvo {

std::function<std::string(const std::string&, const std::string&)> Settings::valueCheck;

// The second text of each entry is the kind that Refusal compares literally, so a new kind needs a
// branch there; without one, as with "text", it accepts everything.
const std::vector<Settings::Key>& Settings::KnownKeys() {
  static const std::vector<Key> keys = {
      {"cdn_root", "url/"},
      {"log_url", "url"},
      {"web_host", "url"},
      {"ts_key", "16 characters"},
      {"trusted_certs", "file"},
      {"manifest_public_key", "public key"},
      {"installer_command", "text"},
      {"max_download_bytes", "number"},
      {"low_speed_limit", "number"},
      {"low_speed_time", "number"},
      {"refuse_restart", "flag"},
      {"version_check_attempts", "count"},
      {"version_check_retry_delay", "number"},
      {"channel_*", "text"},
      {"app_version", "dotted numbers"},
      {"cdn_query", "timestamp|version|none"},
      {"log_level", "info|warning|error"},
      {"content_ca_file", "file"},
      {"manifest_max_bytes", "number"},
      {"inflate_max_bytes", "number"},
      {"script_time_limit", "number"},
  };
  return keys;
}

bool Settings::IsKnown(const std::string& key) {
  for (const auto& k : KnownKeys()) {
    const std::string name = k.name;
    // A trailing '*' is cut off and the rest compared as a prefix: "channel_*" matches a key that
    // starts with "channel_". Searching back from position 0 can only find a match at the start.
    if (name.back() == '*' ? key.rfind(name.substr(0, name.size() - 1), 0) == 0 : key == name) return true;
  }
  return false;
}

std::vector<std::string>& Settings::Warnings() {
  static std::vector<std::string> warnings;
  return warnings;
}

namespace {

// Succeeds only if the conversion consumed the whole text; d is written even on failure, so
// callers test the result first.
bool IsNumber(const std::string& v, double& d) {
  char* end = nullptr;
  d = std::strtod(v.c_str(), &end);
  return !v.empty() && end && *end == 0;
}

// Why `value` is not what `takes` asks for; empty when it is.
std::string Refusal(const std::string& takes, const std::string& value) {
  double d = 0;
  if (takes == "url" || takes == "url/") {
    if (value.rfind("http://", 0) != 0 && value.rfind("https://", 0) != 0) return "must be an http:// or https:// address";
    // Reading the last character is safe on an empty text's account because the scheme check above
    // has already refused one.
    if (takes == "url/" && value.back() != '/') return "must end in '/' (the resource folder, \".../res/\")";
    return {};
  }
  if (takes == "16 characters") return value.size() == 16 ? "" : "must be 16 characters";
  if (takes == "file") {
    struct stat st{};
    // The regular-file test rules out directories, and opening the stream shows that the process
    // may read the file.
    return ::stat(value.c_str(), &st) == 0 && S_ISREG(st.st_mode) && std::ifstream(value) ? "" : "names no readable file";
  }
  // While no check is connected, these kinds pass unexamined, so valueCheck has to be set before
  // Validate runs.
  if (takes == "public key" || takes == "dotted numbers") {
    // Kinds that the version check's layer knows; the top layer connects their check.
    return Settings::valueCheck ? Settings::valueCheck(takes, value) : std::string();
  }
  if (takes == "number") return IsNumber(value, d) && d >= 0 ? "" : "must be a number of 0 or more";
  // The round trip through long refuses fractions: "2.5" becomes 2, which differs, while "6" stays
  // 6.
  if (takes == "count") return IsNumber(value, d) && d >= 1 && d == double(long(d)) ? "" : "must be a whole number of 1 or more";
  if (takes == "flag")
    return value == "true" || value == "false" || value == "1" || value == "0" || value == "yes" || value == "no"
               ? ""
               : "must be true or false";
  if (takes.find('|') != std::string::npos) {
    // For "info|warning|error" and "warning", the first pass compares characters 0 to 3, the
    // second 5 to 11 and matches. After the last choice bar is the length, 18, so start becomes 19
    // and the loop ends.
    for (size_t start = 0; start <= takes.size();) {
      const size_t bar = std::min(takes.find('|', start), takes.size());
      if (takes.compare(start, bar - start, value) == 0 && bar - start == value.size()) return {};
      start = bar + 1;
    }
    std::string list = takes;
    for (auto& c : list) if (c == '|') c = ',';
    return "must be one of " + list;
  }
  return {};
}

}  // namespace

// Goes through the values in key order and stops at the first refusal. A key that matches no known
// entry is passed over here, as LoadFile has its own warning for it.
bool Settings::Validate(std::string& error) {
  for (const auto& [key, value] : Values()) {
    for (const auto& k : KnownKeys()) {
      const std::string name = k.name;
      const bool match = name.back() == '*' ? key.rfind(name.substr(0, name.size() - 1), 0) == 0 : key == name;
      if (!match) continue;
      // An empty value is no value (a setting cleared by a later file or the environment).
      if (value.empty()) break;
      const std::string why = Refusal(k.takes, value);
      if (!why.empty()) {
        // A secret's value is left out because this message may be shown or logged; the key and
        // reason remain.
        error = "setting " + key + (IsSecret(key) ? std::string() : " (\"" + value + "\")") + " " + why;
        return false;
      }
      break;
    }
  }
  return true;
}

}  // namespace Zarvo
