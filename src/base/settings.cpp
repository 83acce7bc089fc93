/*
 * Merges settings from files, the environment and the command line into one map of texts, where
 * each source writes over the one before. Command-line values also sit in a second map and are
 * written back after each successful load, so the order of loading cannot displace them. The
 * getters look the text up and convert it on each call, with a fallback for a missing key.
 */
#include "base/settings.h"

#include <cctype>
#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "base/global.h"

extern char** environ;

namespace Zarvo {
namespace {
// Kept apart from Values() so that Reset leaves them in place and the next load restores them.
std::map<std::string, std::string> g_overrides;
}

std::map<std::string, std::string>& Settings::Values() {
  static std::map<std::string, std::string> values;
  return values;
}

std::string Settings::EnvName(const std::string& key) {
  std::string name = "ZARVO_";
  for (char c : key) name += char(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

bool Settings::LoadFile(const std::string& path, std::string& error) {
  auto& values = Values();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  {
    // With exceptions turned off, a syntax error yields a discarded value instead of a throw.
    auto json = nlohmann::json::parse(in, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
      error = path + " is not a JSON object";
      return false;
    }
    for (auto& [key, value] : json.items()) {
      // An unknown key only adds a warning; its value is still stored below.
      if (!IsKnown(key)) Warnings().push_back(path + ": unknown setting \"" + key + "\" (docs/settings.md lists them)");
      if (value.is_string()) values[key] = value.get<std::string>();
      else if (value.is_boolean()) values[key] = value.get<bool>() ? "true" : "false";
      else if (value.is_number()) values[key] = value.dump();
      else {
        error = path + ": \"" + key + "\" must be a text, a number or a flag";
        return false;
      }
    }
  }
  for (auto& [k, v] : g_overrides) values[k] = v;
  return true;
}

bool Settings::Load(const std::string& assetsDir, std::string& error) {
  auto& values = Values();
  const std::string builtIn = assetsDir + "/settings.json";
  // A missing file is skipped, but an invalid one ends the load before the environment is read.
  if (std::ifstream(builtIn) && !LoadFile(builtIn, error)) return false;
  // Every ZARVO_ variable names a key: the rest of its name in lower case.
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (entry.rfind("ZARVO_", 0) != 0 || eq == std::string::npos) continue;
    std::string key;
    // "ZARVO_LOG_LEVEL=info" has its first '=' at 15, so the 9 characters from 6 on give
    // "log_level". Later '=' signs stay in the value.
    for (char c : entry.substr(6, eq - 6)) key += char(std::tolower(static_cast<unsigned char>(c)));
    values[key] = entry.substr(eq + 1);
  }
  for (auto& [k, v] : g_overrides) values[k] = v;
  return true;
}

void Settings::SetOverride(const std::string& key, const std::string& value) {
  g_overrides[key] = value;
  Values()[key] = value;
}

std::optional<std::string> Settings::Find(const std::string& key) {
  auto it = Values().find(key);
  if (it == Values().end()) return std::nullopt;
  return it->second;
}

std::string Settings::Get(const std::string& key, const std::string& fallback) {
  return Find(key).value_or(fallback);
}

bool Settings::GetBool(const std::string& key, bool fallback) {
  auto v = Find(key);
  if (!v) return fallback;
  return *v == "true" || *v == "1" || *v == "yes";
}

double Settings::GetNumber(const std::string& key, double fallback) {
  auto v = Find(key);
  if (!v) return fallback;
  char* end = nullptr;
  const double d = std::strtod(v->c_str(), &end);
  // The whole text must be a number: "12" gives 12, "12kb" the fallback. Empty text needs its own
  // test, since there the end is reached at once.
  return end && *end == 0 && !v->empty() ? d : fallback;
}

bool Settings::IsSecret(const std::string& key) {
  return key == "ts_key" || key.find("password") != std::string::npos ||
         key.find("secret") != std::string::npos || key.find("private") != std::string::npos;
}

std::vector<std::string> Settings::SecretValues() {
  std::vector<std::string> out;
  for (auto& [key, value] : Values())
    if (IsSecret(key) && !value.empty()) out.push_back(value);
  return out;
}

void Settings::ApplyToGlobal() {
  // Only a key that is set replaces the value in Global, so an absent one leaves the default
  // there.
  if (auto v = Find("cdn_root")) Global::CdnRoot = *v;
  if (auto v = Find("log_url")) Global::LogUrl = *v;
  if (auto v = Find("web_host")) Global::Webhost = *v;
}

}  // namespace Zarvo
