// Script text decryption against ciphertext made by the openssl command line.
#include "script/crypto_utils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/engine_fixture.h"

namespace zarvo::test {
namespace {

using Zarvo::CryptoUtils;

// Hex text of `plain` encrypted with AES-128-ECB / PKCS#7 by `openssl enc` (key in hex).
std::string OpensslEncryptHex(const std::string& plain, const std::string& keyHex) {
  // The text goes through a file rather than the command line, so quotes, line ends and multi-byte
  // characters in it never meet the shell.
  TempDir dir;
  auto in = dir.path() / "plain.txt";
  WriteFile(in, plain);
  // The -An option drops od's offsets, whose digits would pass the filter below as ciphertext, and
  // -v stops od from folding repeated lines into an asterisk, which would lose bytes.
  std::string cmd = "openssl enc -aes-128-ecb -K " + keyHex + " -in '" + in.string() + "' | od -An -v -tx1";
  std::string hex;
  FILE* p = popen(cmd.c_str(), "r");
  // A shell that starts but gets no output from openssl also ends in an empty string, so callers
  // have to check for it.
  if (!p) return {};
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) hex.append(buf, n);
  pclose(p);
  std::string out;
  for (char c : hex)
    if (std::isxdigit(static_cast<unsigned char>(c))) out += c;
  return out;
}

std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  // Unsigned, because a negative char from UTF-8 text would index in front of the digit table.
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

const std::string kKey = "0123456789abcdef";  // a test key, not a deployment one

TEST(CryptoUtils, DecryptsWhatOpensslEncrypted) {
  std::string plain = "globalThis.x = '加密的脚本';\n";
  std::string hex = OpensslEncryptHex(plain, Hex(kKey));
  ASSERT_FALSE(hex.empty());
  EXPECT_EQ(CryptoUtils::AESDecrypt(hex, kKey), plain);
  // Upper-case hex is accepted as well.
  std::string upper = hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(CryptoUtils::AESDecrypt(upper, kKey), plain);
}

TEST(CryptoUtils, TwoBlocksWithFiveBytesOfPaddingGiveTwentySevenBytes) {
  std::string plain(27, 'a');
  std::string hex = OpensslEncryptHex(plain, Hex(kKey));
  // PKCS#7 fills 27 bytes up to 32 with five bytes of value 5, and each byte takes two hex digits,
  // hence 64.
  ASSERT_EQ(hex.size(), 64u);  // 32 bytes of ciphertext
  std::string out = CryptoUtils::AESDecrypt(hex, kKey);
  EXPECT_EQ(out.size(), 27u);
  EXPECT_EQ(out, plain);
}

TEST(CryptoUtils, TsKeyComesFromTheSettingAndDecryptsTs) {
  // TsKey is static and outlives the test; the clear below both sets up the missing-key case and
  // leaves no key behind.
  CryptoUtils::TsKey.assign(kKey.begin(), kKey.end());
  EXPECT_EQ(CryptoUtils::AESDecryptTs(OpensslEncryptHex("ok", Hex(kKey))), "ok");
  CryptoUtils::TsKey.clear();
  EXPECT_THROW(CryptoUtils::AESDecryptTs(OpensslEncryptHex("ok", Hex(kKey))), std::runtime_error);
}

TEST(CryptoUtils, WrongKeyBadHexOrTruncationThrowsWithoutNamingTheKey) {
  std::string hex = OpensslEncryptHex("some script", Hex(kKey));
  const std::string wrong = "fedcba9876543210";
  // The inputs fail in different ways: 30 digits are 15 bytes and no whole block, "zz" is not hex,
  // and the last keeps none of the 32 digits of the single block, which leaves one zero byte.
  for (const std::string& bad : {hex.substr(0, 30), std::string("zz") + hex.substr(2), hex.substr(0, hex.size() - 32) + "00"}) {
    try {
      CryptoUtils::AESDecrypt(bad, kKey);
      ADD_FAILURE() << "decrypted " << bad;
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()).find(kKey), std::string::npos);
    }
  }
  try {
    std::string out = CryptoUtils::AESDecrypt(hex, wrong);
    // A wrong key may by chance leave valid padding; it never gives the text back.
    EXPECT_NE(out, "some script");
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).find(wrong), std::string::npos);
  }
  EXPECT_THROW(CryptoUtils::AESDecrypt(hex, std::string("short")), std::runtime_error);
}

TEST(CryptoUtils, HexStringToBinary) {
  EXPECT_EQ(CryptoUtils::HexStringToBinary("0aFF"), (std::vector<uint8_t>{0x0A, 0xFF}));
  // Digits are taken in pairs and a last unpaired one is dropped, so "abc" gives AB and "f" gives
  // nothing.
  EXPECT_EQ(CryptoUtils::HexStringToBinary("abc"), (std::vector<uint8_t>{0xAB}));
  EXPECT_TRUE(CryptoUtils::HexStringToBinary("").empty());
  EXPECT_TRUE(CryptoUtils::HexStringToBinary("f").empty());
  EXPECT_THROW(CryptoUtils::HexStringToBinary("0g"), std::invalid_argument);
}

}  // namespace
}  // namespace zarvo::test
