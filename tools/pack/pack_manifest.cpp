// zarvo-pack manifest: the version manifest "vs.bytes" over every file of a content root, and a
// new version text beside it, so that apps see the hand-edited root as a new release.
#include <filesystem>
#include <iostream>

#include "pack_files.h"
#include "pack_manifest_io.h"
#include "verb.h"
#include "manifest/signature.h"

namespace {

struct {
  std::string dir, out, key, version;
} a;

void DefineManifest(pack::Options& o) {
  o.Positional("DIR", &a.dir, "the content root");
  o.Text("-o,--out", &a.out, "the manifest to write (DIR/vs.bytes); version.txt goes beside it", true);
  o.Text("--key", &a.key, "the private key that signs the manifest (KEY.pem)");
  o.Text("--version", &a.version, "the new version text (default: the manifest's checksum)");
}

int RunManifest() {
  const std::string& dir = a.dir;
  const std::string& out = a.out;
  const std::string& key = a.key;
  std::string version = a.version;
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

ZARVO_PACK_VERB(manifest, "redo the manifest (and signature) of a content root and give it a new version.txt",
                DefineManifest, RunManifest);
