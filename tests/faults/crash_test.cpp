// The host killed (SIGKILL, by the crash point ZARVO_CRASH_POINT names) at every write point of
// a content update and of a cache save, then started again on the same data folder: the cache
// must be consistent each time. No file under its own name is ever partly written, the stale
// archives go, the unchanged ones stay (never fetched again), and the game boots the new release.
#include <gtest/gtest.h>

#include "faults/releases.h"

namespace {

using namespace zarvo::faults;

struct CrashCase {
  const char* name;                // the test's name
  bool fromEmpty;                  // killed during a first start, not during an update
  std::vector<std::string> kills;  // the crash point of each start, killed in turn
  bool startAgain = false;         // one more start must change nothing
};

std::ostream& operator<<(std::ostream& os, const CrashCase& c) { return os << c.name; }

const CrashCase kCases[] = {
    // The steps of the update itself.
    {"UpdateStarted", false, {"update-started"}, true},
    {"BackupWritten", false, {"backup-written"}, true},
    {"RemovalStarted", false, {"removal-started"}, true},
    {"FilesRemoved", false, {"files-removed"}, true},
    {"BackupRemoved", false, {"backup-removed"}, true},
    {"BackupRestored", false, {"backup-written", "backup-restored"}, true},
    {"RemovalTwiceAndRestored", false, {"removal-started", "backup-restored", "removal-started"}, true},
    // The writes of the update: the manifest and the version text (the backup is a rename).
    {"ManifestPartlyWritten", false, {"partly-written@vs.bytes"}},
    {"ManifestTempWritten", false, {"temp-written@vs.bytes"}},
    {"ManifestTempSynced", false, {"temp-synced@vs.bytes"}},
    {"ManifestRenamed", false, {"renamed@vs.bytes"}},
    {"VersionPartlyWritten", false, {"partly-written@version.txt"}},
    {"VersionTempWritten", false, {"temp-written@version.txt"}},
    {"VersionTempSynced", false, {"temp-synced@version.txt"}},
    {"VersionRenamed", false, {"renamed@version.txt"}},
    // The cache save of a changed archive the game loads after the update.
    {"ArchivePartlyWritten", false, {"partly-written@res/js/lander.qvx"}},
    {"ArchiveTempWritten", false, {"temp-written@res/js/lander.qvx"}},
    {"ArchiveTempSynced", false, {"temp-synced@res/js/lander.qvx"}},
    {"ArchiveRenamed", false, {"renamed@res/js/lander.qvx"}},
    {"TwoArchivesInTurn", false, {"temp-written@res/js/lander.qvx", "temp-synced@res/txt/notice.qvx"}},
    // A first start, from an empty data folder.
    {"FirstManifestRenamed", true, {"renamed@vs.bytes"}},
    {"FirstVersionRenamed", true, {"renamed@version.txt"}},
    {"FirstArchivePartlyWritten", true, {"partly-written@res/js/core.qvx"}},
    {"FirstArchiveTempWritten", true, {"temp-written@res/js/core.qvx"}},
    {"FirstArchiveRenamed", true, {"renamed@res/js/core.qvx"}},
    {"FirstPlainFileTempWritten", true, {"temp-written@config/demo.json"}},
    {"FirstPlainFileRenamed", true, {"renamed@config/demo.json"}},
};

class CrashTest : public ::testing::TestWithParam<CrashCase>, public TwoReleases {
 protected:
  void SetUp() override { Prepare(); }
};

TEST_P(CrashTest, KilledAtTheWritePointTheNextStartFindsAConsistentCache) {
  const CrashCase& c = GetParam();
  if (!c.fromEmpty) {
    BootFirstRelease();
    if (HasFatalFailure()) return;
  }
  PublishSecondRelease();

  for (const auto& point : c.kills) {
    SCOPED_TRACE(point);
    const auto run = site.Run(data(), "3", {{"ZARVO_CRASH_POINT=" + point}});
    ASSERT_TRUE(run.Killed()) << "the run did not reach " << point << "\n" << run.log;
    const std::string at = point.substr(0, point.find('@'));
    EXPECT_TRUE(Has(run.log, "crash test: killed at " + at)) << run.log;
    ExpectOnlyWholeFiles("after a kill at " + point);
    if (at == "partly-written" || at == "temp-written" || at == "temp-synced") {
      // Killed between writing and renaming: the unfinished write is there, under its own name.
      EXPECT_FALSE(TempFilesUnder(data()).empty()) << point;
    }
  }

  // A clean start finishes the update and boots the second release.
  const auto run = site.Run(data(), "3");
  ASSERT_TRUE(run.Exited()) << run.log;
  ExpectSecondReleaseRan(run);
  ExpectSecondReleaseCached(!c.fromEmpty);

  // And, after the steps of the update, a start after that fetches no archive and changes
  // nothing.
  if (!c.startAgain) return;
  const size_t servedNow = ReadFile(site.serveLog()).size();
  const auto before = FilesUnder(data());
  const auto again = site.Run(data(), "3");
  ASSERT_TRUE(again.Exited()) << again.log;
  EXPECT_TRUE(Has(again.log, "lander: the second release is here")) << again.log;
  EXPECT_EQ(Count(ReadFile(site.serveLog()).substr(servedNow), ".qvx"), 0u);
  EXPECT_EQ(FilesUnder(data()), before);
}

// A crash point fires only when the environment names one exactly: a misspelt name arms
// nothing, and a settings file (the app's own, or one given to it) cannot arm one at all.
TEST(CrashPointSetting, OnlyAnExactNameInTheEnvironmentArmsAPoint) {
  DemoSite site;
  ASSERT_TRUE(site.Prepare());
  ASSERT_TRUE(site.Pack("1.0.1"));
  ASSERT_TRUE(site.Serve());
  auto settings = ReadFile(site.assets() / "settings.json");
  const size_t brace = settings.find('{');
  ASSERT_NE(brace, std::string::npos);
  settings.insert(brace + 1, "\"crash_point\": \"update-started\", ");
  WriteFile(site.assets() / "settings.json", settings);
  const fs::path data = site.dir.path() / "data";
  fs::create_directories(data);
  for (const char* value : {"update-startedx", "update-started@", ""}) {
    SCOPED_TRACE(value);
    fs::remove_all(data);
    fs::create_directories(data);
    const auto run = site.Run(data, "1.5", {{std::string("ZARVO_CRASH_POINT=") + value}});
    ASSERT_TRUE(run.Exited()) << run.log << run.out;
    // Past every step of a first start.
    EXPECT_TRUE(Has(run.log, "core: the game scripts start")) << run.log;
    EXPECT_FALSE(Has(run.log, "crash test: killed")) << run.log;
    if (*value) {
      EXPECT_TRUE(Has(run.log, "names no crash point; nothing is armed")) << run.log;
    }
  }
  // The same first start with the exact name is killed where it says.
  fs::remove_all(data);
  fs::create_directories(data);
  const auto run = site.Run(data, "1.5", {{"ZARVO_CRASH_POINT=update-started"}});
  EXPECT_TRUE(run.Killed()) << run.log;
}

INSTANTIATE_TEST_SUITE_P(EveryWritePoint, CrashTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
