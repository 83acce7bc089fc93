// zarvo-pack's verbs. Each verb lives in its own pack_<verb>.cpp and registers itself:
//
//   static int RunArchive(const std::vector<std::string>& args);
//   ZARVO_PACK_VERB(archive, "archive SRC_DIR -o OUT.qvx", "pack a folder into an archive",
//                   RunArchive);
//
// A verb gets the arguments after its name and returns the exit code (0 ok, 1 failure, 2 usage);
// it prints its own errors to stderr, starting with "zarvo-pack <verb>: ".
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pack {

using VerbFn = std::function<int(const std::vector<std::string>&)>;

struct Verb {
  std::string name, usage, summary;
  VerbFn run;
};

std::vector<Verb>& Verbs();

struct VerbRegistrar {
  VerbRegistrar(std::string name, std::string usage, std::string summary, VerbFn run) {
    Verbs().push_back({std::move(name), std::move(usage), std::move(summary), std::move(run)});
  }
};

}  // namespace pack

#define ZARVO_PACK_VERB(name, usage, summary, fn) \
  static ::pack::VerbRegistrar zarvo_pack_verb_##name(#name, usage, summary, fn)
