// zarvo-pack ui SOURCE -o OUT: compiles a UI package source into a package.
#include <fstream>
#include <iostream>
#include <sstream>

#include "pack_ui_compiler.h"
#include "verb.h"

static int RunUi(const std::vector<std::string>& args) {
  std::string source, out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size()) out = args[++i];
    else if (source.empty()) source = args[i];
    else {
      std::cerr << "zarvo-pack ui: unexpected argument " << args[i] << "\n";
      return 2;
    }
  }
  if (source.empty() || out.empty()) {
    std::cerr << "zarvo-pack ui: usage: zarvo-pack ui SOURCE.json -o OUT(.bytes|.qvx)\n";
    return 2;
  }
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    std::cerr << "zarvo-pack ui: cannot read " << source << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  pack::CompiledPackage pkg;
  std::string error;
  std::filesystem::path base = std::filesystem::absolute(source).parent_path();
  if (!pack::CompileUiPackage(text.str(), base, pkg, error)) {
    std::cerr << "zarvo-pack ui: " << source << ": " << error << "\n";
    return 1;
  }
  if (!pack::WriteUiPackage(pkg, out, error)) {
    std::cerr << "zarvo-pack ui: " << error << "\n";
    return 1;
  }
  std::cout << "zarvo-pack ui: " << pkg.name << " (" << pkg.id << ") -> " << out << ", "
            << pkg.files.size() - 1 << " atlas(es)\n";
  return 0;
}

ZARVO_PACK_VERB(ui, "ui SOURCE.json -o OUT(.bytes|.qvx)", "compile a UI package source into a package", RunUi);
