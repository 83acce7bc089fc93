// ScriptModuleLoader: where the script environment reads every script it needs. Before the game
// modules load (loadNet false) it reads the app's built-in assets; afterwards (loadNet true)
// the texts the load manager holds. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/jsbridge/env.h"

namespace Zarvo {

// The app's script environment (App::jsEnv), in which script chunks are evaluated; set by the
// app's start-up. Unset, or answering null, there is none.
inline std::function<std::shared_ptr<jsb::Env>()> scriptEnv;
// The app's script environment; a std::logic_error when there is none.
jsb::Env& ScriptEnv();

class ScriptModuleLoader : public jsb::ModuleLoader {
 public:
  static constexpr const char* FullName = "Zarvo.ScriptModuleLoader";

  bool loadNet = false;

  // Always true: module resolution takes the first path it asks for.
  bool FileExists(const std::string& filepath) override;
  // debugpath := empty; then ReadFile(filepath).
  std::string ReadFile(const std::string& filepath, std::string& debugpath) override;
  // The script text, or empty when there is none (never an error).
  std::string ReadFile(const std::string& filepath);
  // `filepath` without a trailing ".cjs".
  static std::string PathToUse(const std::string& filepath);
  // Reads one script and evaluates it in App's environment under "chunk"; a missing script is
  // skipped. A script error propagates (jsb::ScriptError).
  void LoadLocal(const std::string& filepath);
  static void GetDebugPath(const std::string& filepath, std::string& debugpath);
};

}  // namespace Zarvo
