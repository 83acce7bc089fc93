// The host's static settings. Deployment values (server addresses) come from the settings at
// start; scripts may read and change StreamPath, LocalRoot, LogUrl and CdnRoot.
#pragma once

#include <cstdint>
#include <string>

namespace Zarvo {

class Global {
 public:
  static constexpr const char* FullName = "Zarvo.Global";
  static inline std::string StreamPath;  // built-in assets + "/" (set by App::Run)
  static inline std::string LocalRoot;   // writable data folder + "/"
  static inline std::string LogUrl;      // error-report endpoint (port 9001, path /report)
  static inline std::string Webhost;     // the game's web server (not read by the host)
  static inline bool IsDebugLogin = false;
  static inline int32_t pid = 100;
  static inline std::string CdnRoot;     // content server's resource folder, ending in "/res/"

  // The device's battery level from 0 to 1 (-1 when it has none).
  static float GetBatteryLevel();
  // Asks the platform side to restart the app; quits when it refuses.
  static void RefreshGame();

  // Back to the values of a fresh process.
  static void Reset();
};

class Config {
 public:
  static constexpr const char* FullName = "Zarvo.Config";
  static inline int16_t LoadCallbackLimit = 1;
  static inline bool DecryptTs = false;
};

class Enum {
 public:
  static constexpr const char* FullName = "Zarvo.Enum";
  static inline const std::string SuffixAB = ".qvx";
  static inline const std::string SuffixPng = ".png";
  static inline const std::string SuffixTxt = ".txt";
  static inline const std::string PrefixFile = "file://";
};

enum class Env : int32_t { Android = 0, Win = 1, Ios = 2, Editor = 3 };

// Sorting orders of the host's screens, above the game's own UI.
class BeforeLayer {
 public:
  static constexpr int Update = 1000;
  static constexpr int Loading = 1001;
  static constexpr int CreateRole = 1002;
  static constexpr int MsgBox = 1003;
  static constexpr int MsgText = 1004;
};

}  // namespace Zarvo
