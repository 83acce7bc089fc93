// Two releases of the demo, for the crash and fault tests: the first boots and caches its
// archives, the second changes a script and a text and drops an archive.
#pragma once

#include <gtest/gtest.h>

#include "faults/host_process.h"

namespace zarvo::faults {

// The archives and plain files the second release leaves as they were.
inline const char* const kUnchanged[] = {"res/js/core.qvx", "res/js/util.qvx", "res/img/logo.qvx",
                                         "config/demo.json"};

class TwoReleases {
 public:
  DemoSite site;
  fs::path data() const { return site.dir.path() / "data"; }
  fs::path v1() const { return site.dir.path() / "content-v1"; }
  std::map<std::string, fs::file_time_type> kept;  // modification times after the first run
  size_t servedBefore = 0;                         // the server log's size before the second release

  // The first release packed and served, an empty data folder.
  void Prepare() {
    ASSERT_TRUE(site.Prepare());
    WriteFile(site.src() / "res" / "txt" / "extra.txt", "only in the first release\n");
    ASSERT_TRUE(site.Pack("1.0.1"));
    fs::copy(site.content(), v1(), fs::copy_options::recursive);
    ASSERT_TRUE(site.Serve());
    fs::create_directories(data());
  }

  // The first release boots and caches what the game loads, and the archive the second drops.
  void BootFirstRelease() {
    const auto first = site.Run(data(), "3");
    ASSERT_TRUE(first.Exited()) << first.log;
    ASSERT_TRUE(Has(first.log, "lander: the game is running")) << first.log;
    for (auto name : kUnchanged) {
      ASSERT_TRUE(fs::exists(data() / name)) << name;
      kept[name] = fs::last_write_time(data() / name);
    }
    // The game loads extra.qvx nowhere: cached by hand, as an earlier game would have.
    fs::copy_file(v1() / "res/txt/extra.qvx", data() / "res/txt/extra.qvx", fs::copy_options::overwrite_existing);
    servedBefore = ReadFile(site.serveLog()).size();
  }

  void PublishSecondRelease() {
    auto lander = ReadFile(site.lander());
    lander += "\nconsole.log('lander: the second release is here');\n";
    WriteFile(site.lander(), lander);
    WriteFile(site.src() / "res" / "txt" / "notice.txt", "Version two of the notice.\n");
    fs::remove(site.src() / "res" / "txt" / "extra.txt");
    ASSERT_TRUE(site.Pack("1.0.2"));
  }

  // Every file the data folder holds under its own name is a whole, good copy: byte for byte
  // one that a release published (the backup: the first release's manifest). Unfinished writes
  // sit under temporary names only. `besides`: a file a test put there.
  void ExpectOnlyWholeFiles(const std::string& when, const std::string& besides = "") const {
    for (const auto& [path, bytes] : FilesUnder(data())) {
      if (Has(path, ".part-") || path == besides) continue;
      const std::string name = path == "vs1.bytes" ? "vs.bytes" : path;
      const bool isV1 = fs::is_regular_file(v1() / name) && ReadFile(v1() / name) == bytes;
      const bool isV2 =
          fs::is_regular_file(site.content() / name) && ReadFile(site.content() / name) == bytes;
      EXPECT_TRUE(isV1 || isV2) << path << " is not a published copy " << when << " (" << bytes.size()
                                << " bytes)";
    }
  }

  // The run played the second release.
  static void ExpectSecondReleaseRan(const HostRun& run) {
    EXPECT_TRUE(Has(run.log, "version check: entering the game with resource version 1.0.2")) << run.log;
    EXPECT_TRUE(Has(run.log, "lander: the second release is here")) << run.log;
    EXPECT_TRUE(Has(run.log, "lander: notice says \"Version two of the notice.\"")) << run.log;
    EXPECT_TRUE(Has(run.log, "lander: logo loaded (64x32)")) << run.log;
    EXPECT_TRUE(Has(run.log, "core: helper modules ready")) << run.log;
    EXPECT_EQ(UnexpectedErrors(run.log), 0u) << run.log;
  }

  // The cache is exactly the second release's: the dropped archive gone, the changed ones
  // fetched afresh, the manifest and version text the server's, no backup, no unfinished write;
  // with `keptSinceFirst`, the unchanged files are the very files of the first run, never
  // fetched again.
  void ExpectSecondReleaseCached(bool keptSinceFirst) const {
    ExpectOnlyWholeFiles("with the second release cached");
    EXPECT_FALSE(fs::exists(data() / "res/txt/extra.qvx"));
    for (auto name : {"res/js/lander.qvx", "res/txt/notice.qvx", "res/js/core.qvx", "vs.bytes"}) {
      ASSERT_TRUE(fs::exists(data() / name)) << name;
      EXPECT_EQ(ReadFile(data() / name), ReadFile(site.content() / name)) << name;
    }
    EXPECT_EQ(ReadFile(data() / "version.txt"), ReadFile(site.content() / "version.txt"));
    EXPECT_FALSE(fs::exists(data() / "vs1.bytes"));
    EXPECT_TRUE(TempFilesUnder(data()).empty());
    if (!keptSinceFirst) return;
    for (auto name : kUnchanged) {
      ASSERT_TRUE(fs::exists(data() / name)) << name;
      EXPECT_EQ(fs::last_write_time(data() / name), kept.at(name)) << name << " was written again";
    }
    const auto served = ReadFile(site.serveLog()).substr(servedBefore);
    for (auto name : kUnchanged) EXPECT_EQ(Count(served, std::string("GET /res/") + name), 0u) << served;
  }
};

}  // namespace zarvo::faults
