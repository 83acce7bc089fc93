/*
 * Turns key text into OpenSSL key objects and uses them to sign, verify, generate and export
 * Ed25519 keys. Each public function first obtains a key, then works on it through the EVP
 * interface; the two readers return a null key for unusable text, which their callers turn into an
 * error or an empty string. Smart pointers own the OpenSSL objects, so every early return frees
 * what was made before it. Nothing is kept from one call to the next.
 */
#include "manifest/signature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cctype>
#include <memory>

namespace Zarvo {

namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Gives 0 to 15, or -1 for any other character, so a caller must test the sign before shifting the
// value into a byte.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes the high half of each byte first, the order ReadPublicKey expects: the byte 167 (0xa7)
// becomes "a7".
std::string ToHex(const unsigned char* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out.push_back(digits[p[i] >> 4]);
    out.push_back(digits[p[i] & 15]);
  }
  return out;
}

// The trimmed length alone picks the form: 64 characters are read as hex, anything else as PEM. A
// 64-character text with one bad digit is therefore refused, not tried as PEM. Trimming first lets
// a key read from a file keep its final newline.
Pkey ReadPublicKey(std::string_view text) {
  text = Trim(text);
  if (text.size() == 64) {
    unsigned char raw[32];
    for (size_t i = 0; i < 32; ++i) {
      const int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
      if (hi < 0 || lo < 0) return nullptr;
      // For the digits "3f", hi is 3 and lo is 15, which gives 3 * 16 + 15 = 63.
      raw[i] = static_cast<unsigned char>(hi << 4 | lo);
    }
    return Pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw, sizeof raw));
  }
  // The BIO reads the caller's memory in place, and the length is passed because a string_view
  // need not end in a zero byte.
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(text.data(), int(text.size())));
  if (!bio) return nullptr;
  Pkey key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  // PEM can carry other key types, such as RSA; those parse without error and are turned away
  // here.
  if (key && EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
  return key;
}

Pkey ReadPrivateKey(std::string_view pem) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
  if (!bio) return nullptr;
  Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  if (key && EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
  return key;
}

// Gives an empty string on failure, which GenerateKeyPair tests for. The private form is written
// without a cipher, so ReadPrivateKey can load it with no passphrase.
std::string PemOf(EVP_PKEY* key, bool isPrivate) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  const int ok = isPrivate
                     ? PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr)
                     : PEM_write_bio_PUBKEY(bio.get(), key);
  if (ok != 1) return {};
  char* data = nullptr;
  // The data pointer refers to memory the BIO owns, so the text is copied out before the BIO is
  // freed on return.
  const long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, size_t(n));
}

std::string RawPublicHex(EVP_PKEY* key) {
  unsigned char raw[32];
  size_t len = sizeof raw;
  if (EVP_PKEY_get_raw_public_key(key, raw, &len) != 1 || len != 32) return {};
  return ToHex(raw, len);
}

}  // namespace

bool VerifySignature(std::string_view publicKey, std::string_view data,
                     std::string_view signature, std::string& error) {
  Pkey key = ReadPublicKey(publicKey);
  if (!key) {
    error = "the manifest public key is not an Ed25519 key (PEM or 64 hex digits)";
    return false;
  }
  if (signature.size() != 64) {
    error = "the signature is " + std::to_string(signature.size()) + " bytes, not 64";
    return false;
  }
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // The digest argument stays null because Ed25519 does its own hashing; OpenSSL refuses a
  // separate digest for it. The whole message must also go in one call, not in pieces.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    error = "the signature check could not start";
    return false;
  }
  const int rc = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                  signature.size(),
                                  reinterpret_cast<const unsigned char*>(data.data()), data.size());
  // OpenSSL returns 1 for a match, 0 for a mismatch and possibly a negative value for other
  // errors, so a plain truth test would accept an error as a match.
  if (rc != 1) {
    error = "the signature does not match";
    return false;
  }
  return true;
}

bool SignBytes(std::string_view privateKeyPem, std::string_view data, std::string& signature,
               std::string& error) {
  Pkey key = ReadPrivateKey(privateKeyPem);
  if (!key) {
    error = "not an Ed25519 private key in PEM form";
    return false;
  }
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // Goes in as the room available and comes back as the bytes written; the buffer must already
  // have its full size when signing starts.
  size_t len = 64;
  signature.assign(64, '\0');
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &len,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1 ||
      len != 64) {
    error = "signing failed";
    signature.clear();
    return false;
  }
  return true;
}

bool GenerateKeyPair(KeyPair& out, std::string& error) {
  EVP_PKEY* raw = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  if (!raw) {
    error = "key generation failed";
    return false;
  }
  Pkey key(raw);
  out.privatePem = PemOf(key.get(), true);
  out.publicPem = PemOf(key.get(), false);
  out.publicHex = RawPublicHex(key.get());
  // On this failure `out` may be partly filled, so its fields count only after a true result.
  if (out.privatePem.empty() || out.publicPem.empty() || out.publicHex.empty()) {
    error = "the new key could not be written";
    return false;
  }
  return true;
}

std::string PublicKeyHexOf(std::string_view privateKeyPem) {
  Pkey key = ReadPrivateKey(privateKeyPem);
  return key ? RawPublicHex(key.get()) : std::string();
}

}  // namespace Zarvo
