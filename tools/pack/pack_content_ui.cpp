/*
 * Compiles the *.ui.json files lying directly in a folder into UI packages and appends the results
 * to the caller's list of compiled sources, which Plan then archives like files of the source
 * tree. Each source is read, compiled, checked for a usable package name and written to its own
 * scratch folder. The ".qvx" folder in each listed path decides which archive the file joins. The
 * first failure stops the run with a message in `error`, leaving earlier entries in `out`. The
 * list holds paths into the scratch folder, so those files must exist until the caller has read
 * them.
 */
#include <algorithm>

#include "pack_files.h"
#include "pack_scripts.h"
#include "pack_ui_compiler.h"

namespace fs = std::filesystem;

namespace pack {

namespace {

constexpr const char* kSourceSuffix = ".ui.json";

std::string Lower(std::string s) {
  for (auto& c : s) if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// A package name that can be a file name of its own.
bool PlainName(const std::string& name) {
  // "." and ".." would pass the character test below, so they are refused here. That test has no
  // slash, which keeps a name from adding folders to the path.
  if (name.empty() || name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
  });
}

}  // namespace

bool CompileUiSources(const fs::path& folder, const ScratchDir& scratch, std::vector<CompiledSource>& out,
                      std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    error = "the UI sources folder " + folder.string() + " does not exist";
    return false;
  }
  if (!scratch.ok()) {
    error = "cannot make a temporary folder for the UI packages";
    return false;
  }
  std::vector<fs::path> sources;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::end(it); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The 8 is the length of kSourceSuffix and must change with it: a file named just ".ui.json"
    // is skipped, "a.ui.json" is taken.
    if (it->is_regular_file() && name.size() > 8 && name.ends_with(kSourceSuffix)) sources.push_back(it->path());
  }
  // Directory order is unspecified; sorting fixes the processing order and the position that names
  // each scratch folder.
  std::sort(sources.begin(), sources.end());
  if (sources.empty()) {
    error = "no *.ui.json in " + folder.string();
    return false;
  }
  // `source` must stay a reference: its address minus the start of the vector gives its index, 0
  // for the first.
  for (const auto& source : sources) {
    std::string text;
    if (!ReadWhole(source, text)) {
      error = "cannot read " + source.string();
      return false;
    }
    CompiledPackage pkg;
    if (!CompileUiPackage(text, fs::absolute(source, ec).parent_path(), pkg, error)) {
      error = source.string() + ": " + error;
      return false;
    }
    if (!PlainName(pkg.name)) {
      error = source.string() + ": the package name \"" + pkg.name + "\" cannot name an archive";
      return false;
    }
    // A folder of its own per source, named by its position: ids and names come from the source.
    const fs::path dir = scratch.path() / "ui" / std::to_string(&source - sources.data());
    fs::create_directories(dir, ec);
    // A package "Lobby" gives "res/ui/lobby.qvx/", which Plan turns into the archive res/ui/lobby.
    // Two sources with the same package name are not caught here; their equal description paths
    // make Plan refuse them.
    const std::string archive = "res/ui/" + Lower(pkg.name) + ".qvx/";
    for (const auto& file : pkg.files) {
      const fs::path written = dir / file.name;
      if (!WriteWhole(written, std::string(file.bytes.begin(), file.bytes.end()))) {
        error = "cannot write " + written.string();
        return false;
      }
      // The description's asset kind comes from its name: ".ui" is a UI package.
      out.push_back({archive + (file.isDescription ? Lower(pkg.name) + ".ui" : file.name), written});
      // The comparison is case-sensitive, so "BG" gets no extra archives. For "bg", a file "a.png"
      // is also listed as res/ui/bg/a.png.qvx/a.png, an archive of its own made from the same
      // written file.
      if (!file.isDescription && pkg.name == "bg")
        out.push_back({"res/ui/bg/" + file.name + ".qvx/" + file.name, written});
    }
  }
  return true;
}

}  // namespace pack
