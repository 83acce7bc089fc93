// zarvo-pack sign: the Ed25519 signature of a file (the 64 raw bytes), written as FILE.sig.
#include <iostream>

#include "pack_files.h"
#include "verb.h"
#include "manifest/signature.h"

namespace {

// Holds the option values between the two functions below: DefineSign hands out the addresses,
// RunSign reads the results. The unnamed namespace keeps this "a" separate from the one that other
// verbs declare.
struct {
  std::string file, key, out;
} a;

void DefineSign(pack::Options& o) {
  o.Positional("FILE", &a.file, "the file to sign");
  o.Text("--key", &a.key, "the private key (KEY.pem)", true);
  o.Text("-o,--out", &a.out, "where the signature goes (default FILE.sig)");
}

int RunSign() {
  const std::string& file = a.file;
  const std::string& key = a.key;
  std::string out = a.out;
  // Appends to the whole name, so game.bin gives game.bin.sig and the original extension stays
  // visible.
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
  // The signature is complete in memory before the output is opened, so an unreadable input or a
  // rejected key leaves an existing signature file as it was.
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

ZARVO_PACK_VERB(sign, "Ed25519 signature of a file (64 raw bytes), by default into FILE.sig", DefineSign, RunSign);
