// Preferences: small named settings a game keeps between runs (integers, numbers and texts),
// in one file of the writable data folder ("preferences.json"). Read on first use; Save()
// writes the file (through a temporary file, so a crash leaves the old one); the engine's
// shutdown saves too. A key holds one kind: reading it as another kind gives the default.
// Main thread only.
#pragma once

#include <string>

namespace eng {

class Preferences {
 public:
  static void SetInt(const std::string& key, int value);
  static int GetInt(const std::string& key, int defaultValue = 0);
  static void SetFloat(const std::string& key, float value);
  static float GetFloat(const std::string& key, float defaultValue = 0);
  static void SetString(const std::string& key, const std::string& value);
  static std::string GetString(const std::string& key, const std::string& defaultValue = "");
  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();
  // Writes the settings when they changed; false (logged) when the file cannot be written.
  static bool Save();
  // The file, under the data folder.
  static std::string path();
};

}  // namespace eng
