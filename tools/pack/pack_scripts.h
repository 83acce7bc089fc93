// The game's TypeScript, compiled for `zarvo-pack content --scripts DIR`.
//
// DIR is a TypeScript project (DIR/tsconfig.json). npm's TypeScript compiler checks it strictly
// against the host's declarations (`zarvo-host --emit-dts`, given as `--types FILE`) and writes
// plain JavaScript; each output file, by its path under the project's output root, becomes a
// source file under res/js/ (src/core.ts -> res/js/core.js, the module "res/js/core"). Nothing
// is written when the compiler reports an error: its messages are the error.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pack {

struct ScriptOptions {
  std::filesystem::path project;  // the folder holding tsconfig.json
  std::filesystem::path types;    // the host's declarations; empty: only the project's own
  std::filesystem::path tsc;      // typescript/bin/tsc; empty: found next to the project or the program
  std::string node = "node";      // the Node.js program (a name is looked up on PATH)
};

// One compiled file: its path as a content source ("res/js/core.js") and its file.
struct CompiledSource {
  std::string rel;
  std::filesystem::path file;
};

// A folder that removes itself.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return _path; }
  bool ok() const { return !_path.empty(); }

 private:
  std::filesystem::path _path;
};

// Compiles the project into `scratch`; the outputs stay there for as long as `scratch` lives.
// False with `error` (the compiler's messages on a type error) when nothing may be packed.
// `sourceMaps` (when given) gets each output's source map by its path beside the output
// ("res/js/lobby.js.map"), its sources named from the project's folder ("src/lobby.ts"); the
// outputs themselves carry no reference to a map (the maps are kept, never shipped).
bool CompileScripts(const ScriptOptions& options, const ScratchDir& scratch,
                    std::vector<CompiledSource>& out, std::string& error,
                    std::map<std::string, std::string>* sourceMaps = nullptr);

// The UI package sources of `folder` (each `*.ui.json`, compiled like `zarvo-pack ui`) into
// `scratch`, as content sources: the package NAME becomes the archive res/ui/<name>.qvx (its
// description and atlases; LoadManager.LoadFui("res/ui/<name>")). The atlases of the
// background package "bg" also become archives of their own, res/ui/bg/<atlas file>.qvx, where
// the host's background images load them from. False with `error` on the first fault.
bool CompileUiSources(const std::filesystem::path& folder, const ScratchDir& scratch,
                      std::vector<CompiledSource>& out, std::string& error);

}  // namespace pack
