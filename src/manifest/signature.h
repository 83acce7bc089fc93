// Ed25519 signatures of the version manifest ("vs.bytes.sig": the 64 raw signature bytes over
// the exact bytes of "vs.bytes"). Keys: a private key as PEM (PKCS#8); a public key as PEM
// (SubjectPublicKeyInfo) or as 64 hex digits (the raw 32-byte key). Any thread: no state.
#pragma once

#include <string>
#include <string_view>

namespace Zarvo {

// True when `signature` is a valid Ed25519 signature of `data` under `publicKey`. Otherwise
// false with `error` saying why (unreadable key, wrong length, no match).
bool VerifySignature(std::string_view publicKey, std::string_view data,
                     std::string_view signature, std::string& error);

// Signs `data` with the PEM private key. False with `error` set when the key is unusable.
bool SignBytes(std::string_view privateKeyPem, std::string_view data, std::string& signature,
               std::string& error);

struct KeyPair {
  std::string privatePem;
  std::string publicPem;
  std::string publicHex;  // the form for the setting manifest_public_key
};
bool GenerateKeyPair(KeyPair& out, std::string& error);

// The public key of a PEM private key, as 64 hex digits; empty when the key is unusable.
std::string PublicKeyHexOf(std::string_view privateKeyPem);

}  // namespace Zarvo
