// zarvo-pack keygen: a new Ed25519 key pair for signing the version manifest.
#include <filesystem>
#include <iostream>

#include "pack_files.h"
#include "verb.h"
#include "version/signature.h"

namespace {

int RunKeygen(const std::vector<std::string>& args) {
  std::string out;
  bool force = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size()) {
      out = args[++i];
    } else if (args[i] == "--force") {
      force = true;
    } else {
      std::cerr << "zarvo-pack keygen: unexpected argument " << args[i] << "\n";
      return 2;
    }
  }
  if (out.empty()) {
    std::cerr << "zarvo-pack keygen: -o KEY.pem is required\n";
    return 2;
  }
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
  std::cout << pair.publicHex << "\n";
  return 0;
}

}  // namespace

ZARVO_PACK_VERB(keygen, "keygen -o KEY.pem [--force]",
                "new Ed25519 signing key (KEY.pem, owner-only) and KEY.pem.pub; prints the "
                "public key in hex for the setting manifest_public_key; an existing key is kept unless --force",
                RunKeygen);
