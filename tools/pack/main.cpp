// zarvo-pack: the project's content tool (archives, manifests, version files, UI packages,
// inspection, a development content server).
#include <algorithm>
#include <iostream>

#include "verb.h"

namespace pack {
std::vector<Verb>& Verbs() {
  static std::vector<Verb> verbs;
  return verbs;
}
}  // namespace pack

static void Usage() {
  auto verbs = pack::Verbs();
  std::sort(verbs.begin(), verbs.end(), [](auto& a, auto& b) { return a.name < b.name; });
  std::cerr << "usage: zarvo-pack VERB ARGS...\n";
  for (auto& v : verbs) std::cerr << "  " << v.usage << "\n      " << v.summary << "\n";
}

int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
    Usage();
    return argc < 2 ? 2 : 0;
  }
  const std::string name = argv[1];
  for (auto& v : pack::Verbs()) {
    if (v.name == name) return v.run(std::vector<std::string>(argv + 2, argv + argc));
  }
  std::cerr << "zarvo-pack: unknown verb " << name << "\n";
  Usage();
  return 2;
}
