/*
 * Turns hex text back into the script text it encrypts. Init must have loaded the key before
 * AESDecryptTs runs. The overloads end in the byte-vector AESDecrypt, which decodes the hex, picks
 * the AES variant by key length and has OpenSSL decrypt and strip the padding.
 */
#include "script/crypto_utils.h"

#include <openssl/evp.h>

#include <memory>

#include "base/settings.h"

namespace Zarvo {

void CryptoUtils::Init() {
  std::string key = Settings::Get("ts_key");
  TsKey.assign(key.begin(), key.end());
}

std::string CryptoUtils::AESDecryptTs(const std::string& data) {
  // AESDecrypt would also take 24 or 32 bytes; script texts are held to AES-128 here, and a key
  // not yet loaded stops at this check.
  if (TsKey.size() != 16) throw std::runtime_error("script key (ts_key) is not set to 16 characters");
  return AESDecrypt(data, TsKey);
}

std::string CryptoUtils::AESDecrypt(const std::string& data, const std::string& key) {
  return AESDecrypt(data, std::vector<uint8_t>(key.begin(), key.end()));
}

std::string CryptoUtils::AESDecrypt(const std::string& data, const std::vector<uint8_t>& key) {
  const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_ecb()
                             : key.size() == 24 ? EVP_aes_192_ecb()
                             : key.size() == 32 ? EVP_aes_256_ecb()
                                                : nullptr;
  if (!cipher) throw std::runtime_error("AES key must be 16, 24 or 32 bytes");
  std::vector<uint8_t> in = HexStringToBinary(data);
  // PKCS#7 adds at least one byte, so even an empty plaintext fills one block and empty input
  // cannot be valid.
  if (in.empty() || in.size() % 16 != 0)
    throw std::runtime_error("AES ciphertext is not a whole number of blocks");
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                     &EVP_CIPHER_CTX_free);
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, key.data(), nullptr) != 1)
    throw std::runtime_error("AES decryption could not start");
  EVP_CIPHER_CTX_set_padding(ctx.get(), 1);  // PKCS#7
  // Update may write up to a block more than its input, hence the spare 16 bytes.
  std::string out(in.size() + 16, '\0');
  int n1 = 0, n2 = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_DecryptUpdate(ctx.get(), o, &n1, in.data(), static_cast<int>(in.size())) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), o + n1, &n2) != 1)
    throw std::runtime_error("AES decryption failed (wrong key or padding)");
  // For 32 input bytes Update gives 16, holding back the last block, and Final adds 0 to 15.
  out.resize(static_cast<size_t>(n1 + n2));
  return out;
}

std::vector<uint8_t> CryptoUtils::HexStringToBinary(const std::string& hexstring) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument("not a hex digit in the script text");
  };
  std::vector<uint8_t> out(hexstring.size() / 2);
  // "4f" becomes 4 * 16 + 15 = 79.
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<uint8_t>(digit(hexstring[2 * i]) * 16 + digit(hexstring[2 * i + 1]));
  return out;
}

}  // namespace Zarvo
