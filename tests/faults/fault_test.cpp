// The host against a data folder it cannot fully use: a full disk, a read-only folder, a file
// where a folder should be, garbage in place of cached files. Each must give a clear log line,
// a game that runs (from the server where the cache fails), and no good file lost or replaced.
#include <gtest/gtest.h>

#include <random>

#include "faults/releases.h"

namespace {

using namespace zarvo::faults;

class FaultTest : public ::testing::Test, public TwoReleases {
 protected:
  void SetUp() override { Prepare(); }
};

// Every folder and file under root (root included) made read-only, or writable again.
void SetWritable(const fs::path& root, bool writable) {
  const auto dirMode = writable ? fs::perms(0755) : fs::perms(0555);
  const auto fileMode = writable ? fs::perms(0644) : fs::perms(0444);
  fs::permissions(root, dirMode);
  for (auto& e : fs::recursive_directory_iterator(root))
    fs::permissions(e.path(), e.is_directory() ? dirMode : fileMode);
}

// A full disk as the host's writes meet it: every write past the limit fails ("File too
// large"), while deletes and renames still work.
TEST_F(FaultTest, AFullDiskKeepsTheGoodFilesAndTheGameRunsTheUpdateFromTheServer) {
  BootFirstRelease();
  PublishSecondRelease();
  for (long limit : {0L, 200L}) {
    SCOPED_TRACE(limit);
    ChildSetup full;
    full.fileSizeLimit = limit;
    const auto run = site.Run(data(), "3", full);
    ASSERT_TRUE(run.Exited()) << run.log;
    ExpectSecondReleaseRan(run);
    EXPECT_TRUE(Has(run.log, "cache save failed: ")) << run.log;
    EXPECT_TRUE(Has(run.log, "File too large")) << run.log;
    ExpectOnlyWholeFiles("on a full disk");
    EXPECT_TRUE(TempFilesUnder(data()).empty());
    // The stale archive went (a delete needs no space); the unchanged ones stayed as they were.
    EXPECT_FALSE(fs::exists(data() / "res/txt/extra.qvx"));
    for (auto name : kUnchanged) {
      ASSERT_TRUE(fs::exists(data() / name)) << name;
      EXPECT_EQ(fs::last_write_time(data() / name), kept.at(name)) << name;
    }
  }
  // With room again, the next start records the update and caches what was missing.
  const auto run = site.Run(data(), "3");
  ASSERT_TRUE(run.Exited()) << run.log;
  ExpectSecondReleaseRan(run);
  ExpectSecondReleaseCached(true);
}

TEST_F(FaultTest, AReadOnlyDataFolderIsLeftAsItWasAndTheGameRunsTheUpdateFromTheServer) {
  BootFirstRelease();
  PublishSecondRelease();
  const auto before = FilesUnder(data());
  SetWritable(data(), false);
  ChildSetup readOnly;
  readOnly.permissionsHold = true;
  const auto run = site.Run(data(), "3", readOnly);
  SetWritable(data(), true);
  ASSERT_TRUE(run.Exited()) << run.status << run.log << run.out;
  ExpectSecondReleaseRan(run);
  EXPECT_TRUE(Has(run.log, "the manifest backup vs1.bytes cannot be written")) << run.log;
  EXPECT_TRUE(Has(run.log, "cache save failed: ")) << run.log;
  EXPECT_TRUE(Has(run.log, "Permission denied")) << run.log;
  // Nothing in the folder changed: not a file lost, not a byte written.
  EXPECT_EQ(FilesUnder(data()), before);

  // Writable again: the next start makes the update for good.
  const auto next = site.Run(data(), "3");
  ASSERT_TRUE(next.Exited()) << next.log;
  ExpectSecondReleaseRan(next);
  ExpectSecondReleaseCached(true);
}

// The backup's name taken by a folder: the update goes on without a backup.
TEST_F(FaultTest, AFolderInTheBackupsPlaceLetsTheUpdateGoOnWithoutIt) {
  BootFirstRelease();
  PublishSecondRelease();
  fs::create_directories(data() / "vs1.bytes" / "inside");
  const auto run = site.Run(data(), "3");
  ASSERT_TRUE(run.Exited()) << run.log;
  ExpectSecondReleaseRan(run);
  EXPECT_TRUE(Has(run.log, "the manifest backup vs1.bytes cannot be written")) << run.log;
  fs::remove_all(data() / "vs1.bytes");
  ExpectSecondReleaseCached(true);
}

struct BlockerCase {
  const char* name;
  const char* file;       // a regular file where the cache needs a folder
  const char* blockedSave;  // a save that must fail because of it
};
std::ostream& operator<<(std::ostream& os, const BlockerCase& c) { return os << c.name; }

class BlockerTest : public FaultTest, public ::testing::WithParamInterface<BlockerCase> {};

TEST_P(BlockerTest, AFileWhereAFolderShouldBeLeavesTheGameRunningFromTheServer) {
  const auto& c = GetParam();
  // A cache in use (a first start clears the whole res folder, blockers included).
  BootFirstRelease();
  fs::remove_all(data() / c.file);
  WriteFile(data() / c.file, "a file, not a folder");
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    const auto run = site.Run(data(), "3");
    ASSERT_TRUE(run.Exited()) << run.log;
    EXPECT_TRUE(Has(run.log, "lander: the game is running")) << run.log;
    EXPECT_TRUE(Has(run.log, "core: helper modules ready")) << run.log;
    EXPECT_TRUE(Has(run.log, "lander: logo loaded (64x32)")) << run.log;
    EXPECT_EQ(UnexpectedErrors(run.log), 0u) << run.log;
    EXPECT_TRUE(Has(run.log, std::string("cache save failed: ") + (data() / c.blockedSave).string() + ": "))
        << run.log;
    ExpectOnlyWholeFiles("beside a blocking file", c.file);
    // What could be cached was; the blocking file is left alone.
    EXPECT_EQ(ReadFile(data() / "vs.bytes"), ReadFile(site.content() / "vs.bytes"));
    EXPECT_EQ(ReadFile(data() / c.file), "a file, not a folder");
  }
}

INSTANTIATE_TEST_SUITE_P(Blockers, BlockerTest,
                         ::testing::Values(BlockerCase{"Res", "res", "res/js/core.qvx"},
                                           BlockerCase{"ResImg", "res/img", "res/img/logo.qvx"},
                                           BlockerCase{"Config", "config", "config/demo.json"}),
                         [](const auto& info) { return std::string(info.param.name); });

enum class Garbage { Random, FirstHalf, Empty, OtherArchive };

struct GarbageCase {
  const char* name;
  const char* file;
  Garbage garbage;
  const char* logLine;  // what the log says about it
};
std::ostream& operator<<(std::ostream& os, const GarbageCase& c) { return os << c.name; }

class GarbageTest : public FaultTest, public ::testing::WithParamInterface<GarbageCase> {};

TEST_P(GarbageTest, ACachedFileReplacedByGarbageIsRefusedAndFetchedAgain) {
  const auto& c = GetParam();
  BootFirstRelease();
  const std::string good = ReadFile(data() / c.file);
  std::string bad;
  switch (c.garbage) {
    case Garbage::Random: {
      std::mt19937 random(7);
      bad.resize(good.size());
      for (auto& ch : bad) ch = char(random());
      break;
    }
    case Garbage::FirstHalf: bad = good.substr(0, good.size() / 2); break;
    case Garbage::Empty: break;
    case Garbage::OtherArchive: bad = ReadFile(data() / "res/js/util.qvx"); break;
  }
  ASSERT_NE(bad, good);
  WriteFile(data() / c.file, bad);
  const size_t served = ReadFile(site.serveLog()).size();

  const auto run = site.Run(data(), "3");
  ASSERT_TRUE(run.Exited()) << run.log;
  EXPECT_TRUE(Has(run.log, "lander: the game is running")) << run.log;
  EXPECT_TRUE(Has(run.log, "core: helper modules ready")) << run.log;
  EXPECT_TRUE(Has(run.log, "lander: logo loaded (64x32)")) << run.log;
  EXPECT_TRUE(Has(run.log, c.logLine)) << run.log;
  // The good copy is back, fetched once; nothing else was fetched.
  EXPECT_EQ(ReadFile(data() / c.file), good);
  const auto requests = ReadFile(site.serveLog()).substr(served);
  EXPECT_EQ(Count(requests, std::string("GET /res/") + c.file), 1u) << requests;
  EXPECT_EQ(Count(requests, ".qvx"), Has(c.file, ".qvx") ? 1u : 0u) << requests;
  ExpectOnlyWholeFiles("after the garbage was refused");
}

const char* kArchiveRefused = "fails its checksum; it is deleted and downloaded again";

INSTANTIATE_TEST_SUITE_P(
    Garbage, GarbageTest,
    ::testing::Values(GarbageCase{"ScriptRandom", "res/js/core.qvx", Garbage::Random, kArchiveRefused},
                      GarbageCase{"ScriptCut", "res/js/core.qvx", Garbage::FirstHalf, kArchiveRefused},
                      GarbageCase{"ScriptEmpty", "res/js/core.qvx", Garbage::Empty, kArchiveRefused},
                      GarbageCase{"ScriptOtherArchive", "res/js/core.qvx", Garbage::OtherArchive, kArchiveRefused},
                      GarbageCase{"ImageRandom", "res/img/logo.qvx", Garbage::Random, kArchiveRefused},
                      GarbageCase{"ManifestRandom", "vs.bytes", Garbage::Random,
                                  "the cached vs.bytes is refused"},
                      GarbageCase{"ManifestCut", "vs.bytes", Garbage::FirstHalf,
                                  "the cached vs.bytes is refused"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
