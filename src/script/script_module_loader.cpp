/*
 * Supplies script text by path and evaluates single scripts. ReadFile switches on loadNet between
 * the load manager's texts and the built-in folder, and answers with an empty string when it finds
 * nothing. LoadLocal passes what ReadFile gives to the environment that ScriptEnv looks up.
 */
#include "script/script_module_loader.h"

#include <stdexcept>

#include "platform/engine/engine.h"
#include "resources/file_utils.h"
#include "resources/load_manager.h"

namespace Zarvo {

jsb::Env& ScriptEnv() {
  const auto env = scriptEnv ? scriptEnv() : nullptr;
  if (!env) throw std::logic_error("no script environment");
  // The local shared_ptr ends here, so the reference is valid only while another owner keeps the
  // environment; fetch it anew for each use.
  return *env;
}

bool ScriptModuleLoader::FileExists(const std::string&) { return true; }

std::string ScriptModuleLoader::ReadFile(const std::string& filepath, std::string& debugpath) {
  debugpath.clear();
  return ReadFile(filepath);
}

std::string ScriptModuleLoader::ReadFile(const std::string& filepath) {
  if (loadNet) {
    // Exactly the text held for that path; any other payload kind reads as none.
    const Payload data = LoadManager::Inst().GetData(filepath);
    if (const auto* text = data.get<std::string>()) return *text;
    return {};
  }
  std::string path = PathToUse(filepath);
  // A built-in resource name never leaves the built-in assets folder.
  if (!FileUtils::IsSafeRelativePath(path)) return {};
  std::vector<uint8_t> bytes;
  if (!FileUtils::ReadAllBytes(eng::Application::builtinFolder() + "/" + path, bytes)) return {};
  return std::string(bytes.begin(), bytes.end());
}

std::string ScriptModuleLoader::PathToUse(const std::string& filepath) {
  static const std::string cjs = ".cjs";
  // The length test comes first because size() - cjs.size() would wrap around for a shorter path.
  // "ui/a.cjs" becomes "ui/a"; one suffix is removed at most.
  if (filepath.size() >= cjs.size() && filepath.compare(filepath.size() - cjs.size(), cjs.size(), cjs) == 0)
    return filepath.substr(0, filepath.size() - cjs.size());
  return filepath;
}

void ScriptModuleLoader::LoadLocal(const std::string& filepath) {
  std::string text = ReadFile(filepath);
  if (text.empty()) return;
  ScriptEnv().Eval(text, "chunk");
}

void ScriptModuleLoader::GetDebugPath(const std::string&, std::string& debugpath) { debugpath.clear(); }

}  // namespace Zarvo
