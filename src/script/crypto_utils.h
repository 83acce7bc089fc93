// CryptoUtils: decryption of encrypted script texts (hex text of AES-128-ECB ciphertext with
// PKCS#7 padding). The key comes from the setting "ts_key" and is never logged.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace Zarvo {

class CryptoUtils {
 public:
  static constexpr const char* FullName = "Zarvo.CryptoUtils";

  // The script key: the UTF-8 bytes of the 16-character setting "ts_key" (empty when unset).
  static inline std::vector<uint8_t> TsKey;
  // Reads TsKey from the settings.
  static void Init();

  // Each throws std::runtime_error (naming no key material) when the text cannot be decrypted:
  // bad hex, a key of the wrong size, wrong key or padding.
  static std::string AESDecryptTs(const std::string& data);
  static std::string AESDecrypt(const std::string& data, const std::string& key);
  static std::string AESDecrypt(const std::string& data, const std::vector<uint8_t>& key);
  // Two hex digits per byte (either case); a last odd character is ignored. Throws
  // std::invalid_argument for a character that is not a hex digit.
  static std::vector<uint8_t> HexStringToBinary(const std::string& hexstring);
};

}  // namespace Zarvo
