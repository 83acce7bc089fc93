/*
 * Turns a TypeScript project into a sorted list of JavaScript sources for packing, by running the
 * tsc compiler under Node in a child process. CompileScripts checks its inputs, writes a derived
 * tsconfig.json into the scratch folder, runs the compiler with its output going to a log there,
 * then walks the emitted files. Source maps are rewritten and handed over separately, while
 * scripts lose their map reference and are listed by content path. The listed files live in the
 * ScratchDir, so it must outlive every use of the list.
 */
#include "pack_scripts.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include <nlohmann/json.hpp>

#include "pack_files.h"

extern char** environ;

namespace fs = std::filesystem;

namespace pack {

namespace {

constexpr const char* kTscInPackages = "node_modules/typescript/bin/tsc";

// The first `node_modules/typescript/bin/tsc` in `from` or one of the folders above it.
fs::path FindUpwards(fs::path from) {
  std::error_code ec;
  // Resolves symlinks and ".." first, so that parent_path climbs real folders. On an error the
  // path comes back empty and the loop below does not run.
  from = fs::weakly_canonical(from, ec);
  for (fs::path dir = from; !dir.empty(); dir = dir.parent_path()) {
    const fs::path candidate = dir / kTscInPackages;
    if (fs::is_regular_file(candidate, ec)) return candidate;
    // The root is its own parent, so without this stop the loop would never end: /a/b tries /a/b,
    // /a, / and then leaves.
    if (dir == dir.parent_path()) break;
  }
  return {};
}

// An explicit option wins, then a non-empty ZARVO_TSC, then a search up from the project, then one
// up from the running program. The first two are returned unchecked; CompileScripts tests that the
// result is a regular file.
fs::path FindTsc(const ScriptOptions& options) {
  if (!options.tsc.empty()) return options.tsc;
  if (const char* set = std::getenv("ZARVO_TSC"); set && *set) return set;
  if (auto found = FindUpwards(options.project); !found.empty()) return found;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) return FindUpwards(self.parent_path());
  return {};
}

// Runs `argv` in `cwd` with its output (both streams) going to `log`. The exit status, or -1
// when the program could not be started.
int Run(const std::vector<std::string>& argv, const fs::path& cwd, const fs::path& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // File actions run in the order they were added, so this must follow the open of the log. Both
  // streams then share one file offset and do not overwrite each other.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  // A signal can interrupt the wait while the child still runs, so EINTR means wait again.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Death by a signal is reported as 128 plus its number, as shells do: SIGKILL (9) gives 137.
  // Real results are never negative, which keeps -1 distinct.
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

ScratchDir::ScratchDir() {
  std::error_code ec;
  std::string pattern = (fs::temp_directory_path(ec) / "zarvo-pack-XXXXXX").string();
  if (ec) return;
  // mkdtemp replaces the X's in the buffer itself. On failure _path stays empty, which is what
  // ok() reports.
  if (mkdtemp(pattern.data())) _path = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  if (!_path.empty()) fs::remove_all(_path, ec);
}

bool CompileScripts(const ScriptOptions& options, const ScratchDir& scratch,
                    std::vector<CompiledSource>& out, std::string& error,
                    std::map<std::string, std::string>* sourceMaps) {
  std::error_code ec;
  const fs::path project = fs::absolute(options.project, ec);
  const fs::path config = project / "tsconfig.json";
  if (!fs::is_regular_file(config, ec)) {
    error = "the scripts folder " + options.project.string() + " has no tsconfig.json";
    return false;
  }
  fs::path types;
  if (!options.types.empty()) {
    types = fs::absolute(options.types, ec);
    if (!fs::is_regular_file(types, ec)) {
      error = "the declarations " + options.types.string() + " do not exist (zarvo-host --emit-dts FILE writes them)";
      return false;
    }
  }
  const fs::path tsc = FindTsc(options);
  if (tsc.empty() || !fs::is_regular_file(tsc, ec)) {
    error = "npm's TypeScript compiler was not found (" + std::string(kTscInPackages) +
            " next to the scripts or the program; --tsc FILE names it)";
    return false;
  }
  if (!scratch.ok()) {
    error = "cannot make a temporary folder for the compiler's output";
    return false;
  }

  // The project's own settings, with what packing needs on top: strict checks, no output on an
  // error, plain JavaScript into the scratch folder, and the host's declarations.
  const fs::path outDir = scratch.path() / "js";
  // Values here override those inherited through "extends", so a project that sets noEmit for its
  // editor still yields JavaScript. Maps must be separate files, since the loop below looks for
  // ".map" outputs.
  nlohmann::json derived = {
      {"extends", config.string()},
      {"compilerOptions",
       {{"outDir", outDir.string()},
        {"strict", true},
        {"noEmitOnError", true},
        {"noEmit", false},
        {"declaration", false},
        {"emitDeclarationOnly", false},
        {"sourceMap", true},
        {"inlineSourceMap", false},
        {"composite", false},
        {"incremental", false}}},
  };
  // This replaces a "files" list inherited from the project, while an inherited "include" still
  // applies.
  if (!types.empty()) derived["files"] = nlohmann::json::array({types.string()});
  const fs::path derivedConfig = scratch.path() / "tsconfig.json";
  if (!WriteWhole(derivedConfig, derived.dump(2))) {
    error = "cannot write " + derivedConfig.string();
    return false;
  }
  const fs::path log = scratch.path() / "tsc.log";
  const int rc = Run({options.node, tsc.string(), "-p", derivedConfig.string(), "--pretty", "false"}, project, log);
  std::string messages;
  ReadWhole(log, messages);
  messages = Trimmed(messages);
  if (rc == -1) {
    error = "cannot start " + options.node + " to run " + tsc.string();
    return false;
  }
  if (rc != 0) {
    error = "the scripts in " + options.project.string() + " do not compile (tsc exit " + std::to_string(rc) +
            "), nothing was packed:\n" + (messages.empty() ? std::string("(no messages)") : messages);
    return false;
  }
  std::vector<CompiledSource> compiled;
  const fs::path projectDir = fs::absolute(options.project).lexically_normal();
  // The walk finishes before any output is rewritten. Its error stays in `ec` until the check
  // after the loop, so nothing between may reuse `ec`.
  std::vector<fs::path> outputs;
  for (auto it = fs::recursive_directory_iterator(outDir, ec); !ec && it != fs::end(it); it.increment(ec))
    if (it->is_regular_file()) outputs.push_back(it->path());
  for (const fs::path& file : outputs) {
    const std::string rel = "res/js/" + fs::relative(file, outDir).generic_string();
    if (file.extension() == ".map") {
      // Sources named from the project's folder, whatever the scratch folder was.
      std::string text;
      ReadWhole(file, text);
      auto map = nlohmann::json::parse(text, nullptr, false);
      if (!map.is_object()) continue;
      if (map.contains("sources")) {
        for (auto& source : map["sources"]) {
          // For example, "../../../home/u/game/src/lobby.ts" seen from /tmp/zarvo-pack-X/js
          // becomes /home/u/game/src/lobby.ts, then "src/lobby.ts" for the project /home/u/game.
          const fs::path full = (file.parent_path() / source.get<std::string>()).lexically_normal();
          source = full.lexically_relative(projectDir).generic_string();
        }
      }
      // The sources are now relative to the project, and a remaining sourceRoot would be prefixed
      // to them.
      map.erase("sourceRoot");
      map["file"] = fs::path(rel).stem().generic_string();
      // Under the module's name as the host has it (archive paths are lower case).
      std::string key = rel;
      for (auto& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
      if (sourceMaps) (*sourceMaps)[key] = map.dump();
      continue;
    }
    if (file.extension() != ".js") continue;
    // The output without its "//# sourceMappingURL=" line: players get the same bytes as without maps.
    std::string js;
    ReadWhole(file, js);
    // Only a marker at the start of a line counts, and the last one is taken. Testing for 0 first
    // avoids reading before the string.
    if (const size_t at = js.rfind("//# sourceMappingURL="); at != std::string::npos && (at == 0 || js[at - 1] == '\n')) {
      js.erase(at);
      WriteWhole(file, js);
    }
    compiled.push_back({rel, file});
  }
  if (ec || compiled.empty()) {
    error = "the scripts in " + options.project.string() + " gave no JavaScript";
    return false;
  }
  // Directory order is unspecified; sorting makes the list the same on every run.
  std::sort(compiled.begin(), compiled.end(), [](auto& a, auto& b) { return a.rel < b.rel; });
  out = std::move(compiled);
  return true;
}

}  // namespace pack
