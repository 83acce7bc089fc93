// zarvo-pack sign: the Ed25519 signature of a file (the 64 raw bytes), written as FILE.sig.
#include <iostream>

#include "pack_files.h"
#include "verb.h"
#include "version/signature.h"

namespace {

int RunSign(const std::vector<std::string>& args) {
  std::string file, key, out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--key" && i + 1 < args.size()) key = args[++i];
    else if (args[i] == "-o" && i + 1 < args.size()) out = args[++i];
    else if (file.empty() && args[i].rfind("-", 0) != 0) file = args[i];
    else {
      std::cerr << "zarvo-pack sign: unexpected argument " << args[i] << "\n";
      return 2;
    }
  }
  if (file.empty() || key.empty()) {
    std::cerr << "zarvo-pack sign: FILE and --key KEY are required\n";
    return 2;
  }
  if (out.empty()) out = file + ".sig";
  std::string bytes, pem, signature, error;
  if (!pack::ReadWhole(file, bytes)) {
    std::cerr << "zarvo-pack sign: cannot read " << file << "\n";
    return 1;
  }
  if (!pack::ReadWhole(key, pem)) {
    std::cerr << "zarvo-pack sign: cannot read the key " << key << "\n";
    return 1;
  }
  if (!Zarvo::SignBytes(pem, bytes, signature, error)) {
    std::cerr << "zarvo-pack sign: " << key << ": " << error << "\n";
    return 1;
  }
  if (!pack::WriteWhole(out, signature)) {
    std::cerr << "zarvo-pack sign: cannot write " << out << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

ZARVO_PACK_VERB(sign, "sign FILE --key KEY.pem [-o FILE.sig]",
                "Ed25519 signature of FILE (64 raw bytes), by default into FILE.sig", RunSign);
