// zarvo-pack manifest: the version manifest "vs.bytes" over every file of a content root, and a
// new version text beside it, so that apps see the hand-edited root as a new release.
#include <filesystem>
#include <iostream>

#include "pack_files.h"
#include "pack_manifest_io.h"
#include "verb.h"
#include "version/signature.h"

namespace {

int RunManifest(const std::vector<std::string>& args) {
  std::string dir, out, key, version;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size()) out = args[++i];
    else if (args[i] == "--key" && i + 1 < args.size()) key = args[++i];
    else if (args[i] == "--version" && i + 1 < args.size()) version = args[++i];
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
  if (!version.empty() && !pack::UsableVersionText(version)) {
    std::cerr << "zarvo-pack manifest: --version takes one word of printable ASCII (at most 64 "
                 "characters), not \"" << version << "\"\n";
    return 2;
  }
  std::error_code ec;
  if (key.empty() && std::filesystem::exists(out + ".sig", ec)) {
    std::cerr << "zarvo-pack manifest: " << out << ".sig exists and would no longer match; give --key "
              << "KEY.pem to sign the new manifest\n";
    return 2;
  }
  std::vector<Zarvo::ManifestEntry> entries;
  std::string error, pem, signature;
  if (!pack::CollectEntries(dir, entries, error)) {
    std::cerr << "zarvo-pack manifest: " << error << "\n";
    return 1;
  }
  const std::string manifest = Zarvo::WriteManifest(entries);
  if (!key.empty() && (!pack::ReadWhole(key, pem) || !Zarvo::SignBytes(pem, manifest, signature, error))) {
    std::cerr << "zarvo-pack manifest: " << key << ": " << (pem.empty() ? "cannot read the key" : error) << "\n";
    return 1;
  }
  if (version.empty()) version = pack::ManifestVersion(manifest);
  // The order apps need: the signature before the manifest it signs, version.txt last (an app
  // starts an update only when the version text changes).
  const std::filesystem::path folder = std::filesystem::path(out).parent_path();
  const std::string sigFile = out + ".sig", versionFile = (folder / "version.txt").string();
  if ((!signature.empty() && !pack::WriteWhole(sigFile, signature)) || !pack::WriteWhole(out, manifest) ||
      !pack::WriteWhole(versionFile, version)) {
    std::cerr << "zarvo-pack manifest: cannot write " << out << "\n";
    return 1;
  }
  std::cout << out << ": " << entries.size() << " entries" << (signature.empty() ? "" : ", signed")
            << "; " << versionFile << ": " << version << "\n";
  return 0;
}

}  // namespace

ZARVO_PACK_VERB(manifest, "manifest DIR -o vs.bytes [--key KEY.pem] [--version TEXT]",
                "version manifest over a content root (archives by their header checksum, "
                "plain files by their CRC-32), with --key its signature, and a new version.txt "
                "beside it (by default the manifest's checksum) so apps take the change",
                RunManifest);
