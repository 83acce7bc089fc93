// The manifest format, its signatures and the app version file.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>

#include "manifest/app_version.h"
#include "manifest/manifest.h"
#include "manifest/signature.h"

namespace {

using namespace Zarvo;

// A body as the format lays it out, written by hand.
std::string Body(const std::vector<ManifestEntry>& entries, uint32_t count) {
  std::string b;
  auto u16 = [&](uint16_t v) { b.push_back(char(v)); b.push_back(char(v >> 8)); };
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(char(v >> (8 * i))); };
  u32(count);
  for (auto& e : entries) {
    u16(uint16_t(e.path.size()));
    b += e.path;
    u32(e.crc);
    u32(e.size);
  }
  return b;
}

// Two arbitrary header bytes, then a bare deflate stream of the body.
std::string Deflated(const std::string& body) {
  z_stream zs{};
  deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, uLong(body.size())) + 2, '\0');
  out[0] = 'Z';
  out[1] = 'V';
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  zs.avail_in = uInt(body.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data() + 2);
  zs.avail_out = uInt(out.size() - 2);
  deflate(&zs, Z_FINISH);
  out.resize(2 + zs.total_out);
  deflateEnd(&zs);
  return out;
}

TEST(ManifestTest, WrittenManifestReadsBackInFileOrder) {
  const std::vector<ManifestEntry> entries = {
      {"res/ui/main", 0x89abcdef, 1000}, {"config.json", 1, 2}, {"res/js/core", 0xffffffff, 0}};
  const std::string bytes = WriteManifest(entries);
  EXPECT_EQ(uint8_t(bytes[0]), 0x78);  // a zlib stream: header, deflate, Adler-32
  const auto r = ReadManifest(bytes);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.entries, entries);
  EXPECT_EQ(WriteManifest(entries), bytes);  // same entries, same bytes
}

TEST(ManifestTest, ReadsAManifestMadeByAnotherWriter) {
  // Made with Python's zlib: level 1, a full flush every 7 bytes (many blocks), header 78 01,
  // bytes after the last entry in the body and after the stream's Adler-32.
  static const unsigned char other[] = {
    0x78, 0x01, 0x62, 0x66, 0x60, 0x60, 0xe0, 0x66, 0x28, 0x02, 0x00, 0x00, 0x00, 0xff,
    0xff, 0x4a, 0x2d, 0xd6, 0xcf, 0x2a, 0xd6, 0x4f, 0x06, 0x00, 0x00, 0x00, 0xff, 0xff,
    0xca, 0x2f, 0x4a, 0x7d, 0xbf, 0x6f, 0xed, 0x3d, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff,
    0xba, 0xc4, 0xc2, 0xc0, 0xc0, 0xcb, 0x50, 0x04, 0x00, 0x00, 0x00, 0xff, 0xff, 0x4a,
    0x2d, 0xd6, 0x2f, 0xcd, 0xd4, 0x7f, 0x0e, 0x00, 0x00, 0x00, 0xff, 0xff, 0x9a, 0xb9,
    0xfb, 0xe9, 0xde, 0xa9, 0xec, 0x0c, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0x62, 0x60,
    0xe0, 0x60, 0x60, 0x60, 0xe0, 0x06, 0x00, 0x00, 0x00, 0xff, 0xff, 0x62, 0x48, 0xce,
    0xcf, 0x4b, 0xcb, 0x4c, 0x07, 0x00, 0x00, 0x00, 0xff, 0xff, 0xd2, 0xcb, 0x2a, 0xce,
    0xcf, 0xfb, 0xff, 0x1f, 0x00, 0x00, 0x00, 0xff, 0xff, 0xfa, 0xff, 0x9f, 0x01, 0x08,
    0x4a, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0x2a, 0x4a, 0xcc, 0xcc, 0xc9, 0xcc, 0x4b,
    0x07, 0x00, 0x00, 0x00, 0xff, 0xff, 0x52, 0x48, 0xaa, 0x2c, 0x49, 0x2d, 0x56, 0x00,
    0x00, 0x00, 0x00, 0xff, 0xff, 0x4a, 0x4c, 0x2b, 0x49, 0x2d, 0x52, 0x28, 0x01, 0x00,
    0x00, 0x00, 0xff, 0xff, 0xca, 0x48, 0x55, 0xc8, 0x49, 0x2c, 0x2e, 0x01, 0x00, 0x00,
    0x00, 0xff, 0xff, 0x52, 0x48, 0xcd, 0x2b, 0x29, 0xaa, 0x04, 0x00, 0x00, 0x00, 0xff,
    0xff, 0x03, 0x00, 0x42, 0xac, 0x25, 0x1e, 0x4a, 0x55, 0x4e, 0x4b,
  };
  const auto r = ReadManifest(std::string(reinterpret_cast<const char*>(other), sizeof other));
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.entries.size(), 3u);
  EXPECT_EQ(r.entries[0], (ManifestEntry{"res/js/core", 0xDEADBEEF, 1234}));
  EXPECT_EQ(r.entries[1], (ManifestEntry{"res/ui/登录", 7, 8}));
  EXPECT_EQ(r.entries[2], (ManifestEntry{"config.json", 0xFFFFFFFF, 0}));
}

TEST(ManifestTest, CountZeroIsAnEmptyManifest) {
  const auto r = ReadManifest(Deflated(Body({}, 0)));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.entries.empty());
}

TEST(ManifestTest, HeaderBytesAreSkippedWithoutValidation) {
  const auto r = ReadManifest(Deflated(Body({{"a.txt", 5, 6}}, 1)));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.entries[0], (ManifestEntry{"a.txt", 5, 6}));
}

struct Refused {
  const char* name;
  std::string bytes;
  const char* errorPart;
};

TEST(ManifestTest, RefusesBadManifestsWholeAndSaysWhy) {
  const std::string good = Deflated(Body({{"res/a", 1, 1}, {"b.txt", 2, 2}}, 2));
  const std::vector<Refused> cases = {
      {"empty", "", "header"},
      {"not deflate", std::string("\x78\x9c\xff\xff\xff\xff\xff\xff garbage", 16), "not a deflate"},
      {"cut stream", good.substr(0, good.size() - 3), "cut short"},
      {"count beyond entries", Deflated(Body({{"res/a", 1, 1}}, 3)), "truncated"},
      {"no count", Deflated("\x01\x00"), "truncated"},
      {"entry cut", Deflated(Body({{"res/a", 1, 1}}, 1).substr(0, 10)), "truncated"},
      {"path twice", Deflated(Body({{"res/a", 1, 1}, {"res/a", 2, 2}}, 2)), "twice"},
      {"app version listed", Deflated(Body({{"app_version.txt", 1, 1}}, 1)), "app_version.txt"},
      {"parent segment", Deflated(Body({{"res/../../etc/passwd", 1, 1}}, 1)), "safe"},
      {"absolute", Deflated(Body({{"/etc/passwd", 1, 1}}, 1)), "safe"},
      {"backslash", Deflated(Body({{"res\\..\\x", 1, 1}}, 1)), "safe"},
      {"empty segment", Deflated(Body({{"res//a", 1, 1}}, 1)), "safe"},
      {"dot segment", Deflated(Body({{"res/./a", 1, 1}}, 1)), "safe"},
      {"empty path", Deflated(Body({{"", 1, 1}}, 1)), "safe"},
      {"NUL", Deflated(Body({{std::string("res/a\0b", 7), 1, 1}}, 1)), "safe"},
  };
  for (const auto& c : cases) {
    const auto r = ReadManifest(c.bytes);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_TRUE(r.entries.empty()) << c.name;
    EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << c.name << ": " << r.error;
  }
}

TEST(ManifestTest, AHugeCountInATinyBodyIsRefusedNotAllocated) {
  const auto r = ReadManifest(Deflated(Body({}, 0xffffffffu)));
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("truncated"), std::string::npos);
}

TEST(SignatureTest, SignedBytesVerifyWithThePublicKeyInBothForms) {
  KeyPair pair;
  std::string error, sig;
  ASSERT_TRUE(GenerateKeyPair(pair, error)) << error;
  EXPECT_EQ(pair.publicHex.size(), 64u);
  EXPECT_EQ(PublicKeyHexOf(pair.privatePem), pair.publicHex);
  const std::string data = WriteManifest({{"res/a", 1, 2}});
  ASSERT_TRUE(SignBytes(pair.privatePem, data, sig, error)) << error;
  EXPECT_EQ(sig.size(), 64u);
  EXPECT_TRUE(VerifySignature(pair.publicHex, data, sig, error)) << error;
  EXPECT_TRUE(VerifySignature(pair.publicPem, data, sig, error)) << error;
  EXPECT_TRUE(VerifySignature("  " + pair.publicHex + "\n", data, sig, error)) << error;
}

TEST(SignatureTest, RefusesWrongSignaturesDataAndKeys) {
  KeyPair pair, other;
  std::string error, sig;
  ASSERT_TRUE(GenerateKeyPair(pair, error));
  ASSERT_TRUE(GenerateKeyPair(other, error));
  const std::string data = "manifest bytes";
  ASSERT_TRUE(SignBytes(pair.privatePem, data, sig, error));
  std::string flipped = sig;
  flipped[10] ^= 1;
  EXPECT_FALSE(VerifySignature(pair.publicHex, data, flipped, error));
  EXPECT_NE(error.find("does not match"), std::string::npos);
  EXPECT_FALSE(VerifySignature(pair.publicHex, data + "!", sig, error));
  EXPECT_FALSE(VerifySignature(other.publicHex, data, sig, error));
  EXPECT_FALSE(VerifySignature(pair.publicHex, data, sig.substr(0, 63), error));
  EXPECT_NE(error.find("not 64"), std::string::npos);
  EXPECT_FALSE(VerifySignature("not a key", data, sig, error));
  EXPECT_NE(error.find("not an Ed25519 key"), std::string::npos);
  EXPECT_FALSE(SignBytes("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", data, sig, error));
}

TEST(AppVersionTest, ParsesTheThreeFields) {
  std::string error;
  const std::string sha(64, 'A');
  auto f = ParseAppVersionFile("1.2.3|1048576|" + sha + "\n", error);
  ASSERT_TRUE(f) << error;
  EXPECT_EQ(f->appVersion, "1.2.3");
  EXPECT_EQ(f->packageSize, 1048576u);
  EXPECT_EQ(f->packageSha256, std::string(64, 'a'));
  f = ParseAppVersionFile("2.0", error);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->packageSize, 0u);
  EXPECT_TRUE(f->packageSha256.empty());
  for (const char* bad : {"", "abc", "1..2", "1.2|x", "1.2|5|abc", "1|2|3|4", "-1"}) {
    EXPECT_FALSE(ParseAppVersionFile(bad, error)) << bad;
  }
}

TEST(AppVersionTest, ComparesDottedNumbers) {
  struct Case { const char* a; const char* b; int sign; };
  for (const Case c : {Case{"1.0.0", "1.0.1", -1}, Case{"1.10", "1.9", 1}, Case{"1.2", "1.2.0", 0},
                       Case{"2", "10", -1}, Case{"1.0.0", "1.0.0", 0}}) {
    const int got = CompareVersions(c.a, c.b);
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
  }
}

// Hostile manifests that inflate far past what they declare: each is refused as soon as the
// body passes its bound, never inflated whole.
TEST(ManifestTest, ABodyInflatingPastItsEntryCountOrTheSettingIsRefused) {
  auto zlibOf = [](const std::string& body) {
    uLongf size = compressBound(uLong(body.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(body.data()),
                        uLong(body.size()), 9), Z_OK);
    out.resize(size);
    return out;
  };
  auto withCount = [](uint32_t count, size_t fill) {
    std::string body(4, '\0');
    for (int i = 0; i < 4; ++i) body[i] = char((count >> (8 * i)) & 0xff);
    return body + std::string(fill, '\0');
  };
  std::vector<ManifestEntry> many;
  for (int i = 0; i < 100; ++i) many.push_back({"res/file" + std::to_string(i), uint32_t(i), 1});
  const struct {
    const char* name;
    std::string bytes;
    size_t setting;  // 0: the default
    const char* errorPart;
  } cases[] = {
      {"1 MiB of zeros (count 0)", zlibOf(std::string(1 << 20, '\0')), 0, "past 4 bytes, more than 0 entries can hold"},
      {"one entry, 8 MiB of body", zlibOf(withCount(1, 8 << 20)), 0, "past 65549 bytes, more than 1 entries can hold"},
      {"a huge count, 80 MiB of zeros", zlibOf(withCount(0xffffffff, 80 << 20)), 0, "manifest_max_bytes allows"},
      {"100 entries over a 1000-byte setting", WriteManifest(many), 1000, "past 1000 bytes, more than manifest_max_bytes"},
  };
  for (const auto& c : cases) {
    SetManifestBodyLimit(c.setting);
    const auto r = ReadManifest(c.bytes);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << c.name << ": " << r.error;
  }
  SetManifestBodyLimit(0);
  EXPECT_TRUE(ReadManifest(WriteManifest(many)).ok);
  EXPECT_EQ(ManifestBodyLimit(), DefaultManifestBodyLimit);
}

}  // namespace
