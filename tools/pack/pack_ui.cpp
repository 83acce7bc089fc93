// zarvo-pack ui SOURCE -o OUT: compiles a UI package source into a package.
#include <fstream>
#include <iostream>
#include <sstream>

#include "pack_ui_compiler.h"
#include "verb.h"

namespace {

// Filled through the addresses given in DefineUi and read by RunUi.
struct {
  std::string source, out;
} a;

void DefineUi(pack::Options& o) {
  o.Positional("SOURCE", &a.source, "the package source (SOURCE.ui.json; pictures relative to it)");
  o.Text("-o,--out", &a.out, "the package to write (OUT.bytes, or OUT.qvx for an archive)", true);
}

int RunUi() {
  const std::string& source = a.source;
  const std::string& out = a.out;
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    std::cerr << "zarvo-pack ui: cannot read " << source << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  pack::CompiledPackage pkg;
  std::string error;
  // Made absolute first, because a bare name such as menu.ui.json has an empty parent path. The
  // result is the folder against which picture and font paths are resolved.
  std::filesystem::path base = std::filesystem::absolute(source).parent_path();
  // Compiling happens wholly in memory, so an error in the source stops here before an output file
  // is created or replaced.
  if (!pack::CompileUiPackage(text.str(), base, pkg, error)) {
    std::cerr << "zarvo-pack ui: " << source << ": " << error << "\n";
    return 1;
  }
  if (!pack::WriteUiPackage(pkg, out, error)) {
    std::cerr << "zarvo-pack ui: " << error << "\n";
    return 1;
  }
  // Printed after the write has succeeded, so the line also confirms that the package is on disk.
  std::cout << "zarvo-pack ui: " << pkg.name << " (" << pkg.id << ") -> " << out << ", "
            << pkg.files.size() - 1 << " atlas(es)\n";
  return 0;
}

}  // namespace

ZARVO_PACK_VERB(ui, "compile a UI package source into a package", DefineUi, RunUi);
