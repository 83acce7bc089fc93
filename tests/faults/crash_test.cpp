// The host killed (SIGKILL, by the crash point ZARVO_CRASH_POINT names) at every write point of
// a content update and of a cache save, then started again on the same data folder: the cache
// must be consistent each time. No file under its own name is ever partly written, the stale
// archives go, the unchanged ones stay (never fetched again), and the game boots the new release.
#include <gtest/gtest.h>

#include "faults/host_process.h"

namespace {

using namespace zarvo::faults;

struct CrashCase {
  const char* name;                // the test's name
  bool fromEmpty;                  // killed during a first start, not during an update
  std::vector<std::string> kills;  // the crash point of each start, killed in turn
};

std::ostream& operator<<(std::ostream& os, const CrashCase& c) { return os << c.name; }

const CrashCase kCases[] = {
    // The steps of the update itself.
    {"UpdateStarted", false, {"update-started"}},
    {"BackupWritten", false, {"backup-written"}},
    {"RemovalStarted", false, {"removal-started"}},
    {"FilesRemoved", false, {"files-removed"}},
    {"BackupRemoved", false, {"backup-removed"}},
    {"BackupRestored", false, {"backup-written", "backup-restored"}},
    {"RemovalTwiceAndRestored", false, {"removal-started", "backup-restored", "removal-started"}},
    // The writes of the update: the manifest's backup, the manifest, the version text.
    {"BackupTempWritten", false, {"temp-written@vs1.bytes"}},
    {"BackupRenamed", false, {"renamed@vs1.bytes"}},
    {"ManifestPartlyWritten", false, {"partly-written@vs.bytes"}},
    {"ManifestTempWritten", false, {"temp-written@vs.bytes"}},
    {"ManifestTempSynced", false, {"temp-synced@vs.bytes"}},
    {"ManifestRenamed", false, {"renamed@vs.bytes"}},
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
};

const char* kUnchanged[] = {"res/js/core.qvx", "res/js/util.qvx", "res/img/logo.qvx", "config/demo.json"};

class CrashTest : public ::testing::TestWithParam<CrashCase> {
 protected:
  DemoSite site;
  fs::path data() const { return site.dir.path() / "data"; }
  fs::path v1() const { return site.dir.path() / "content-v1"; }

  void SetUp() override {
    ASSERT_TRUE(site.Prepare());
    // v1 has an archive that v2 drops.
    WriteFile(site.src() / "res" / "txt" / "extra.txt", "only in the first release\n");
    ASSERT_TRUE(site.Pack("1.0.1"));
    fs::copy(site.content(), v1(), fs::copy_options::recursive);
    ASSERT_TRUE(site.Serve());
    fs::create_directories(data());
  }

  // The second release: one script and one text changed, one archive dropped.
  void PublishV2() {
    auto lander = ReadFile(site.lander());
    lander += "\nconsole.log('lander: the second release is here');\n";
    WriteFile(site.lander(), lander);
    WriteFile(site.src() / "res" / "txt" / "notice.txt", "Version two of the notice.\n");
    fs::remove(site.src() / "res" / "txt" / "extra.txt");
    ASSERT_TRUE(site.Pack("1.0.2"));
  }

  // Every file the data folder holds under its own name is a whole, good copy: byte for byte
  // one that a release published. Unfinished writes sit under temporary names only.
  void ExpectOnlyWholeFiles(const std::string& when) {
    for (const auto& [path, bytes] : FilesUnder(data())) {
      if (Has(path, ".part-")) continue;
      const std::string name = path == "vs1.bytes" ? "vs.bytes" : path;
      const bool isV1 = fs::exists(v1() / name) && ReadFile(v1() / name) == bytes;
      const bool isV2 = fs::exists(site.content() / name) && ReadFile(site.content() / name) == bytes;
      EXPECT_TRUE(isV1 || isV2) << path << " is not a published copy " << when << " (" << bytes.size()
                                << " bytes)";
    }
  }
};

TEST_P(CrashTest, KilledAtTheWritePointTheNextStartFindsAConsistentCache) {
  const CrashCase& c = GetParam();
  std::map<std::string, fs::file_time_type> kept;
  size_t servedBefore = 0;
  if (!c.fromEmpty) {
    // v1 boots and caches its archives as the game loads them.
    const auto first = site.Run(data(), "3");
    ASSERT_TRUE(first.Exited()) << first.log;
    ASSERT_TRUE(Has(first.log, "lander: the game is running")) << first.log;
    for (auto name : kUnchanged) {
      ASSERT_TRUE(fs::exists(data() / name)) << name;
      kept[name] = fs::last_write_time(data() / name);
    }
    // The game loads extra.qvx nowhere: cache it by hand, as an earlier release's game would.
    fs::copy_file(v1() / "res/txt/extra.qvx", data() / "res/txt/extra.qvx",
                  fs::copy_options::overwrite_existing);
    servedBefore = ReadFile(site.serveLog()).size();
    PublishV2();
  } else {
    PublishV2();
  }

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
  EXPECT_TRUE(Has(run.log, "version check: entering the game with resource version 1.0.2")) << run.log;
  EXPECT_TRUE(Has(run.log, "lander: the second release is here")) << run.log;
  EXPECT_TRUE(Has(run.log, "lander: notice says \"Version two of the notice.\"")) << run.log;
  EXPECT_TRUE(Has(run.log, "lander: logo loaded (64x32)")) << run.log;
  EXPECT_TRUE(Has(run.log, "core: helper modules ready")) << run.log;
  EXPECT_EQ(UnexpectedErrors(run.log), 0u) << run.log;
  ExpectOnlyWholeFiles("after the clean start");

  // The cache now is exactly the second release's: stale archives gone, changed ones fetched
  // afresh, no backup, no unfinished write.
  EXPECT_FALSE(fs::exists(data() / "res/txt/extra.qvx"));
  for (auto name : {"res/js/lander.qvx", "res/txt/notice.qvx", "res/js/core.qvx", "vs.bytes"}) {
    ASSERT_TRUE(fs::exists(data() / name)) << name;
    EXPECT_EQ(ReadFile(data() / name), ReadFile(site.content() / name)) << name;
  }
  EXPECT_EQ(ReadFile(data() / "version.txt"), ReadFile(site.content() / "version.txt"));
  EXPECT_FALSE(fs::exists(data() / "vs1.bytes"));
  EXPECT_TRUE(TempFilesUnder(data()).empty());

  if (!c.fromEmpty) {
    // The archives that did not change are the very files of the first release's run: never
    // deleted, never fetched again.
    for (auto name : kUnchanged) {
      ASSERT_TRUE(fs::exists(data() / name)) << name;
      EXPECT_EQ(fs::last_write_time(data() / name), kept[name]) << name << " was written again";
    }
    const auto served = ReadFile(site.serveLog()).substr(servedBefore);
    for (auto name : kUnchanged) EXPECT_EQ(Count(served, std::string("GET /res/") + name), 0u) << served;
  }

  // And a start after that fetches no archive and changes nothing.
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
  for (const char* value : {"update-startedx", "Update-Started", "update-started@", "@version.txt", ""}) {
    SCOPED_TRACE(value);
    fs::remove_all(data);
    fs::create_directories(data);
    const auto run = site.Run(data, "3", {{std::string("ZARVO_CRASH_POINT=") + value}});
    ASSERT_TRUE(run.Exited()) << run.log << run.out;
    EXPECT_TRUE(Has(run.log, "lander: the game is running")) << run.log;
    EXPECT_FALSE(Has(run.log, "crash test: killed")) << run.log;
    if (*value) {
      EXPECT_TRUE(Has(run.log, "names no crash point; nothing is armed")) << run.log;
    }
  }
  // The same first start with the exact name is killed where it says.
  fs::remove_all(data);
  fs::create_directories(data);
  const auto run = site.Run(data, "3", {{"ZARVO_CRASH_POINT=update-started"}});
  EXPECT_TRUE(run.Killed()) << run.log;
}

INSTANTIATE_TEST_SUITE_P(EveryWritePoint, CrashTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
