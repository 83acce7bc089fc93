// zarvo-pack manifest: the version manifest "vs.bytes" over every file of a content root.
#include <iostream>

#include "pack_files.h"
#include "pack_manifest_io.h"
#include "verb.h"

namespace {

int RunManifest(const std::vector<std::string>& args) {
  std::string dir, out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size()) out = args[++i];
    else if (dir.empty() && args[i].rfind("-", 0) != 0) dir = args[i];
    else {
      std::cerr << "zarvo-pack manifest: unexpected argument " << args[i] << "\n";
      return 2;
    }
  }
  if (dir.empty() || out.empty()) {
    std::cerr << "zarvo-pack manifest: DIR and -o vs.bytes are required\n";
    return 2;
  }
  std::vector<Zarvo::ManifestEntry> entries;
  std::string error;
  if (!pack::CollectEntries(dir, entries, error)) {
    std::cerr << "zarvo-pack manifest: " << error << "\n";
    return 1;
  }
  if (!pack::WriteWhole(out, Zarvo::WriteManifest(entries))) {
    std::cerr << "zarvo-pack manifest: cannot write " << out << "\n";
    return 1;
  }
  std::cout << out << ": " << entries.size() << " entries\n";
  return 0;
}

}  // namespace

ZARVO_PACK_VERB(manifest, "manifest DIR -o vs.bytes",
                "version manifest over a content root (archives by their header checksum, "
                "plain files by their CRC-32)",
                RunManifest);
