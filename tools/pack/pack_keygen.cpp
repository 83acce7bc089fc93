// zarvo-pack keygen: a new Ed25519 key pair for signing the version manifest.
#include <filesystem>
#include <iostream>

#include <nlohmann/json.hpp>

#include "pack_files.h"
#include "verb.h"
#include "manifest/signature.h"

namespace {

struct {
  std::string out;
  bool force = false, json = false;
} a;

void DefineKeygen(pack::Options& o) {
  o.Text("-o,--out", &a.out, "the private key to write (KEY.pem, owner-only); the public one goes to KEY.pem.pub",
         true);
  o.Flag("--force", &a.force, "replace an existing key (apps that hold the old public key refuse every later update)");
  o.Flag("--json", &a.json, "print {\"publicKey\", \"privateKeyFile\", \"publicKeyFile\"} as JSON");
}

int RunKeygen() {
  const std::string& out = a.out;
  const bool force = a.force;
  // Apps in the field hold the public half of the key there: replacing it locks them out of
  // every later update, so only an explicit --force does.
  std::error_code ec;
  for (const std::string& file : {out, out + ".pub"}) {
    if (!force && (std::filesystem::exists(file, ec) || std::filesystem::is_symlink(file, ec))) {
      std::cerr << "zarvo-pack keygen: " << file << " exists; apps that hold its public key would refuse "
                << "every manifest signed with a new one (--force replaces it)\n";
      return 1;
    }
  }
  Zarvo::KeyPair pair;
  std::string error;
  if (!Zarvo::GenerateKeyPair(pair, error)) {
    std::cerr << "zarvo-pack keygen: " << error << "\n";
    return 1;
  }
  if (!pack::WriteWhole(out, pair.privatePem, pack::FileMode::Private) ||
      !pack::WriteWhole(out + ".pub", pair.publicPem)) {
    std::cerr << "zarvo-pack keygen: cannot write " << out << "\n";
    return 1;
  }
  // The public half only: it goes into the app's settings as manifest_public_key.
  if (a.json) {
    std::cout << nlohmann::ordered_json{{"publicKey", pair.publicHex}, {"privateKeyFile", out},
                                        {"publicKeyFile", out + ".pub"}}
                     .dump(2)
              << "\n";
  } else {
    std::cout << pair.publicHex << "\n";
  }
  return 0;
}

}  // namespace

ZARVO_PACK_VERB(keygen, "new Ed25519 signing key; prints the public key for manifest_public_key",
                DefineKeygen, RunKeygen);
