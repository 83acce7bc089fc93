// The loader pipeline under a signed release: every listed file, archive or plain, is taken
// only with the SHA-256 the release gives it, whatever its CRC-32 says; cached copies are
// hashed once and then known by the verified state.
#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "platform/engine/thread_pool.h"
#include "resources/content_hash.h"
#include "resources/file_utils.h"
#include "resources/resources_fixture.h"
#include "manifest/manifest.h"
#include "manifest/release_record.h"
#include "version/version_manager.h"

namespace {

using namespace Zarvo;
using namespace zarvo::test;
namespace fs = std::filesystem;

uint32_t Crc(const std::string& bytes, size_t from) {
  return eng::Crc32(std::span(reinterpret_cast<const uint8_t*>(bytes.data()) + from, bytes.size() - from));
}

// Changes the four bytes at `at` so that the CRC-32 of bytes[from..] is `target` again. CRC-32
// is affine in the message bits: each of the 32 bits flips the CRC by a fixed pattern, so a
// 32 x 32 system over GF(2) gives the bits to flip. This is all it takes to forge an archive
// that passes a CRC check.
void ForceCrc(std::string& bytes, size_t from, size_t at, uint32_t target) {
  const uint32_t base = Crc(bytes, from);
  std::array<uint32_t, 32> columns{};
  for (int bit = 0; bit < 32; ++bit) {
    std::string flipped = bytes;
    flipped[at + bit / 8] = char(flipped[at + bit / 8] ^ (1 << (bit % 8)));
    columns[bit] = Crc(flipped, from) ^ base;
  }
  // Solve sum(x_bit * columns[bit]) = base ^ target by elimination on the augmented rows.
  std::array<uint64_t, 32> rows{};  // bit b of row r: column b's bit r; bit 32: the wanted bit r
  const uint32_t want = base ^ target;
  for (int r = 0; r < 32; ++r) {
    for (int b = 0; b < 32; ++b) rows[r] |= uint64_t((columns[b] >> r) & 1) << b;
    rows[r] |= uint64_t((want >> r) & 1) << 32;
  }
  for (int col = 0, row = 0; col < 32; ++col, ++row) {
    int pivot = row;
    while (pivot < 32 && !((rows[pivot] >> col) & 1)) ++pivot;
    ASSERT_LT(pivot, 32) << "the 32 bits do not span the CRC";
    std::swap(rows[row], rows[pivot]);
    for (int r = 0; r < 32; ++r)
      if (r != row && ((rows[r] >> col) & 1)) rows[r] ^= rows[row];
  }
  for (int bit = 0; bit < 32; ++bit)
    if ((rows[bit] >> 32) & 1) bytes[at + bit / 8] = char(bytes[at + bit / 8] ^ (1 << (bit % 8)));
  ASSERT_EQ(Crc(bytes, from), target);
}

class ReleaseContentTest : public ResourcesTest {
 protected:
  static uint32_t CrcOf(const std::string& archive) {
    auto h = eng::Archive::ReadHeader(std::span(reinterpret_cast<const uint8_t*>(archive.data()), archive.size()));
    return h ? h->crc : 0;
  }
  // Puts the files in force as a signed release would: manifest entries and release digests.
  void Release(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<ManifestEntry> entries;
    ReleaseRecord record;
    record.release = 7;
    for (const auto& [path, bytes] : files) {
      const bool archive = path.find("res/") != std::string::npos;
      entries.push_back({path, archive ? CrcOf(bytes) : 0u, uint32_t(bytes.size())});
      record.files.push_back({path, bytes.size(), Sha256Of(bytes)});
    }
    VersionManager::Inst().ApplyManifest(entries, nullptr);
    ContentHash::Inst().Use(record, data().string() + "/");
  }
  void TearDown() override {
    ContentHash::Inst().Clear();
    ResourcesTest::TearDown();
  }

  // A script archive, and a forgery of it: other code, the same CRC-32.
  const std::string genuine = ArchiveBytes({TextInput("main", "log('genuine build');    //XXXX")});
  std::string Forged() const {
    std::string forged = genuine;
    const size_t code = forged.find("log('genuine build');");
    forged.replace(code, 21, "run('attacker code');");
    ForceCrc(forged, 16, forged.find("XXXX"), Crc(genuine, 16));
    return forged;
  }
  const std::string config = R"({"server":"127.0.0.1:8702"})";
  const std::string hostileConfig = R"({"server":"127.0.0.1:6666"})";
};

TEST_F(ReleaseContentTest, AForgedArchiveWithTheRightCrcIsRefusedAndNeverCached) {
  const std::string forged = Forged();
  ASSERT_NE(forged, genuine);
  // The forgery passes the archive's own checksum test against the manifest's CRC.
  ASSERT_EQ(CrcOf(forged), CrcOf(genuine));
  ASSERT_TRUE(eng::Archive::LoadFromMemory(std::vector<uint8_t>(forged.begin(), forged.end()), CrcOf(genuine)));

  Release({{"res/js/main", genuine}});
  server.Put("res/js/main.qvx", forged);
  lm().LoadTxt("res/js/main");
  ASSERT_TRUE(StepUntil([&] { return server.Hits("res/js/main.qvx") >= 2; }, 6000));
  EXPECT_FALSE(lm().GetAsset("res/js/main")->IsFinish());
  EXPECT_TRUE(Logged(eng::LogType::Warning, "is not the file release 7 signed"));
  eng::ThreadPool::Drain();
  Step(2);
  EXPECT_FALSE(LocalExists("res/js/main.qvx"));

  // The genuine archive, once served, is taken (the listed url is retried) and cached.
  server.Put("res/js/main.qvx", genuine);
  ASSERT_TRUE(StepUntilFinished("res/js/main", 6000));
  EXPECT_EQ(lm().GetData<std::string>("res/js/main"), "log('genuine build');    //XXXX");
  eng::ThreadPool::Drain();
  Step(2);
  EXPECT_EQ(Local("res/js/main.qvx"), genuine);
}

TEST_F(ReleaseContentTest, AnAlteredPlainFileIsRefusedAndTheSignedOneTaken) {
  Release({{"config/demo.json", config}});
  server.Put("config/demo.json", hostileConfig);
  lm().LoadTxt("config/demo.json");
  ASSERT_TRUE(StepUntil([&] { return server.Hits("config/demo.json") >= 2; }, 6000));
  EXPECT_FALSE(lm().GetAsset("config/demo.json")->IsFinish());
  eng::ThreadPool::Drain();
  Step(2);
  EXPECT_FALSE(LocalExists("config/demo.json"));
  server.Put("config/demo.json", config);
  ASSERT_TRUE(StepUntilFinished("config/demo.json", 6000));
  EXPECT_EQ(lm().GetData<std::string>("config/demo.json"), config);
}

TEST_F(ReleaseContentTest, ACachedCopyIsHashedOnceThenKnownByTheVerifiedState) {
  Release({{"config/demo.json", config}, {"res/js/main", genuine}});
  PutLocal("config/demo.json", config);
  PutLocal("res/js/main.qvx", genuine);
  const std::string root = data().string() + "/";
  EXPECT_FALSE(ContentHash::Inst().IsVerified("config/demo.json", root + "config/demo.json"));
  lm().LoadTxt("config/demo.json");
  lm().LoadTxt("res/js/main");
  ASSERT_TRUE(StepUntilFinished("config/demo.json"));
  ASSERT_TRUE(StepUntilFinished("res/js/main"));
  EXPECT_EQ(lm().GetData<std::string>("config/demo.json"), config);
  EXPECT_EQ(server.Hits("config/demo.json") + server.Hits("res/js/main.qvx"), 0);
  // A later start reads the state back: nothing is hashed again.
  Release({{"config/demo.json", config}, {"res/js/main", genuine}});
  EXPECT_TRUE(ContentHash::Inst().IsVerified("config/demo.json", root + "config/demo.json"));
  EXPECT_TRUE(ContentHash::Inst().IsVerified("res/js/main", root + "res/js/main.qvx"));
  // A release that changes a file's digest drops its entry.
  Release({{"config/demo.json", hostileConfig}, {"res/js/main", genuine}});
  EXPECT_FALSE(ContentHash::Inst().IsVerified("config/demo.json", root + "config/demo.json"));
  EXPECT_TRUE(ContentHash::Inst().IsVerified("res/js/main", root + "res/js/main.qvx"));
}

TEST_F(ReleaseContentTest, ACachedCopyChangedAfterItsCheckIsHashedAgainAndReplaced) {
  Release({{"config/demo.json", config}});
  server.Put("config/demo.json", config);
  lm().LoadTxt("config/demo.json");
  ASSERT_TRUE(StepUntilFinished("config/demo.json"));
  eng::ThreadPool::Drain();
  Step(2);
  const std::string root = data().string() + "/";
  ASSERT_TRUE(ContentHash::Inst().IsVerified("config/demo.json", root + "config/demo.json"));
  // Same size, other bytes, later time.
  ASSERT_EQ(hostileConfig.size(), config.size());
  const auto before = fs::last_write_time(data() / "config/demo.json");
  PutLocal("config/demo.json", hostileConfig);
  fs::last_write_time(data() / "config/demo.json", before + std::chrono::seconds(1));
  EXPECT_FALSE(ContentHash::Inst().IsVerified("config/demo.json", root + "config/demo.json"));
  lm().ClearAsset("config/demo.json");
  lm().LoadTxt("config/demo.json");
  ASSERT_TRUE(StepUntilFinished("config/demo.json"));
  EXPECT_EQ(lm().GetData<std::string>("config/demo.json"), config);
  EXPECT_EQ(server.Hits("config/demo.json"), 2);
  EXPECT_TRUE(Logged(eng::LogType::Warning, "is not the file release 7 signed; it is deleted"));
  eng::ThreadPool::Drain();
  Step(2);
  EXPECT_EQ(Local("config/demo.json"), config);
}

TEST_F(ReleaseContentTest, AFileTheReleaseDoesNotListIsRefusedOnce) {
  Release({{"config/demo.json", config}});
  server.Put("config/other.json", config);
  Deliveries got;
  lm().LoadTxt("config/other.json", got.handler());
  ASSERT_TRUE(StepUntilFinished("config/other.json"));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(Logged(eng::LogType::Error, "signed release 7 does not list it"));
  EXPECT_EQ(server.Hits("config/other.json"), 1);
}

}  // namespace
