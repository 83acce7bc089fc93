/*
 * Keeps settings in one JSON object in memory, loaded from the file on first use and written back
 * by Save. Accessors reach it through P(), which loads the file and registers the reset hook;
 * setters and deletions mark it dirty, and Save does nothing unless it is dirty.
 */
#include "platform/engine/preferences.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace eng {
namespace {

struct Prefs {
  nlohmann::json values = nlohmann::json::object();  // key -> {"int"|"float"|"string": value}
  bool loaded = false;
  bool dirty = false;
};

Prefs& Storage() {
  static Prefs prefs;
  return prefs;
}

Prefs& P() {
  Prefs& prefs = Storage();
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    // The engine's shutdown saves what changed; a new engine may have another data folder, so
    // the next use reads again.
    Engine::AddResetHook([] {
      // Asks Storage() rather than P(), which would load the file just to find nothing to save.
      // The flag is cleared last, because Save calls P() and would otherwise register a second
      // hook.
      if (Storage().loaded) Preferences::Save();
      Storage() = Prefs{};
      hooked = false;
    });
  }
  if (!prefs.loaded) {
    // Set before reading, so a log listener that uses preferences during the warning below does
    // not start another load. A missing file also counts as loaded and empty.
    prefs.loaded = true;
    std::ifstream in(Preferences::path(), std::ios::binary);
    if (in) {
      std::ostringstream text;
      text << in.rdbuf();
      // With exceptions off, bad JSON gives a discarded value, which fails the is_object test.
      auto parsed = nlohmann::json::parse(text.str(), nullptr, false);
      if (parsed.is_object()) prefs.values = std::move(parsed);
      else Log::Warning("Preferences: " + Preferences::path() + " is not readable; starting empty");
    }
  }
  return prefs;
}

// Replaces the whole entry, so the last kind wins: SetInt("a", 1) then SetString("a", "x") leaves
// {"a": {"string": "x"}}, and GetInt("a") returns its default.
void Set(const std::string& key, const char* kind, nlohmann::json value) {
  Prefs& p = P();
  p.values[key] = nlohmann::json{{kind, std::move(value)}};
  p.dirty = true;
}

// The pointer leads into the stored JSON, so use it before any change to the settings.
const nlohmann::json* Get(const std::string& key, const char* kind) {
  Prefs& p = P();
  auto it = p.values.find(key);
  if (it == p.values.end() || !it->is_object()) return nullptr;
  auto v = it->find(kind);
  return v == it->end() ? nullptr : &*v;
}

}  // namespace

std::string Preferences::path() {
  return (std::filesystem::path(Application::dataFolder()) / "preferences.json").string();
}

void Preferences::SetInt(const std::string& key, int value) { Set(key, "int", value); }
int Preferences::GetInt(const std::string& key, int defaultValue) {
  auto* v = Get(key, "int");
  return v && v->is_number_integer() ? v->get<int>() : defaultValue;
}
void Preferences::SetFloat(const std::string& key, float value) { Set(key, "float", value); }
float Preferences::GetFloat(const std::string& key, float defaultValue) {
  auto* v = Get(key, "float");
  return v && v->is_number() ? v->get<float>() : defaultValue;
}
void Preferences::SetString(const std::string& key, const std::string& value) { Set(key, "string", value); }
std::string Preferences::GetString(const std::string& key, const std::string& defaultValue) {
  auto* v = Get(key, "string");
  return v && v->is_string() ? v->get<std::string>() : defaultValue;
}
bool Preferences::HasKey(const std::string& key) { return P().values.contains(key); }
void Preferences::DeleteKey(const std::string& key) {
  // Deleting an absent key leaves dirty alone and causes no write.
  if (P().values.erase(key)) P().dirty = true;
}
void Preferences::DeleteAll() {
  P().values = nlohmann::json::object();
  P().dirty = true;
}

// Either failure leaves dirty set, so a later Save tries again.
bool Preferences::Save() {
  Prefs& p = P();
  if (!p.dirty) return true;
  const std::string file = path();
  const std::string temp = file + ".tmp";
  {
    // The inner block closes the stream before the rename.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << p.values.dump();
    if (!out.flush()) {
      Log::Warning("Preferences: cannot write " + temp);
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, file, ec);
  if (ec) {
    Log::Warning("Preferences: cannot replace " + file + ": " + ec.message());
    // This call overwrites ec, so the message is logged first.
    std::filesystem::remove(temp, ec);
    return false;
  }
  p.dirty = false;
  return true;
}

}  // namespace eng
