// Encrypted script texts: hex decoding and AES-128-ECB decryption of any text with a fixed key
// give bytes or a clear exception, never a crash; decoding and decrypting are total functions of
// their input bytes.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "script/crypto_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const std::vector<uint8_t> bin = Zarvo::CryptoUtils::HexStringToBinary(text);
    if (bin.size() != size / 2) std::abort();
  } catch (const std::invalid_argument&) {
  }
  try {
    const std::string plain = Zarvo::CryptoUtils::AESDecrypt(text, std::string("0123456789abcdef"));
    if (plain.size() + 1 > size / 2 + 16) std::abort();  // PKCS#7 removes at least one byte
  } catch (const std::runtime_error&) {
  } catch (const std::invalid_argument&) {
  }
  try {
    // A key of the wrong size is refused, never read past.
    Zarvo::CryptoUtils::AESDecrypt(text, std::string("short"));
    std::abort();
  } catch (const std::runtime_error&) {
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
