// zarvo-host as a program: flags, folders, a clean end.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <regex>
#include <sstream>
#include <cstdio>
#include <string>

#include "support/engine_fixture.h"

namespace {

using zarvo::test::ReadFile;
using zarvo::test::TempDir;
using zarvo::test::WriteFile;

// Runs the zarvo-host binary through a shell and judges it only from outside: by exit code,
// printed text and log file. RunHost turns a string of flags into a Result, and the fixture
// supplies the two folders that a normal start needs. The tests expect 0 from a run that reaches
// its limit or only prints information, and 2 from a start that is refused.
struct Result {
  int code;
  std::string output;
};

// The arguments are pasted into the shell command unquoted, so the shell splits them at blanks: a
// path passed here must hold no spaces or shell characters.
Result RunHost(const std::string& args) {
  // Both display variables are removed so that the outcome does not depend on the desktop the
  // tests run on. Standard error is folded into standard output, which lets the tests find error
  // messages in the same text.
  const std::string cmd = std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + ZARVO_HOST_BIN +
                          " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  // The pipe is read to its end before this wait; a host still writing into a full pipe would
  // otherwise never finish.
  const int status = pclose(p);
  // Real exit codes run from 0 to 255, so -1 for an abnormal end matches no code a test expects.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

class HostCliTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string assets() { return (dir.path() / "assets").string(); }
  std::string data() { return (dir.path() / "data").string(); }
  // Both folders must exist before the host starts, since it refuses a missing one with exit code
  // 2.
  void SetUp() override {
    std::filesystem::create_directories(assets());
    std::filesystem::create_directories(data());
  }
};

TEST_F(HostCliTest, RunsHeadlessForTheGivenFramesAndEndsCleanly) {
  const auto log = (dir.path() / "host.log").string();
  auto r = RunHost("--headless --assets " + assets() + " --data " + data() +
                   " --frames 20 --log-file " + log);
  EXPECT_EQ(r.code, 0) << r.output;
  const auto text = ReadFile(log);
  // The exit code alone would not show that the shutdown got as far as logging its farewell line.
  EXPECT_NE(text.find("游戏退出了！！"), std::string::npos) << text;
}

TEST_F(HostCliTest, SecondsLimitUsesGameTimeWithAFixedDelta) {
  // Two seconds at 0.5 a frame is about four steps of game time. Only the exit code is checked,
  // not the number of frames.
  auto r = RunHost("--headless --assets " + assets() + " --data " + data() +
                   " --seconds 2 --fixed-dt 0.5");
  EXPECT_EQ(r.code, 0) << r.output;
}

TEST_F(HostCliTest, RefusesBadFlagsAndUnusableFolders) {
  struct Case {
    std::string args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"--no-such-flag", "no-such-flag"},
      {"--frames -3", "frames"},
      {"--frames 0", "above 0"},
      {"--seconds x", "seconds"},
      {"--frames 3 --seconds 1", "excludes"},
      {"--no-draw --screenshot shot.png", "excludes"},
      {"--assets " + assets() + "/missing --data " + data(), "is not a folder"},
      {"--assets " + assets() + " --data " + data() + "/missing", "is not a folder"},
      {"--assets " + assets() + " --data " + data() + " --settings " + assets() + "/none.json",
       "cannot read"},
  };
  for (auto& c : cases) {
    // Every case gets --headless, so that the --no-draw one is refused for its clash with
    // --screenshot and not for the missing flag checked after the loop.
    auto r = RunHost("--headless " + c.args);
    EXPECT_EQ(r.code, 2) << c.args << "\n" << r.output;
    // One short line, not a page of ranges.
    EXPECT_LT(r.output.size(), 200u) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
  }
  // Frames go undrawn only where nobody could see them.
  auto r = RunHost("--no-draw --frames 1");
  EXPECT_EQ(r.code, 2) << r.output;
  EXPECT_NE(r.output.find("requires --headless"), std::string::npos) << r.output;
}

TEST_F(HostCliTest, VersionAndHelpEndAtOnceWithExitCodeZero) {
  auto r = RunHost("--version");
  EXPECT_EQ(r.code, 0) << r.output;
  // Comparing the whole output also fails on any extra line, on either stream.
  EXPECT_EQ(r.output, "zarvo-host 1.0.0\n");
  r = RunHost("--help");
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("--frames"), std::string::npos) << r.output;
}

TEST_F(HostCliTest, RefusesABrokenSettingsFile) {
  // No --settings flag is passed below: the host has to pick this file up from the assets folder
  // by itself.
  WriteFile(dir.path() / "assets" / "settings.json", "{ not json");
  auto r = RunHost("--headless --assets " + assets() + " --data " + data() + " --frames 2");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.output.find("settings.json is not a JSON object"), std::string::npos) << r.output;
}

TEST_F(HostCliTest, ABadSettingStopsTheStartWithItsNameAndAnUnknownOneIsWarnedAbout) {
  WriteFile(dir.path() / "bad.json", "{\"manifest_public_key\": \"not a key\"}");
  auto r = RunHost("--headless --assets " + assets() + " --data " + data() + " --frames 2 --settings " +
                   (dir.path() / "bad.json").string());
  EXPECT_EQ(r.code, 2) << r.output;
  EXPECT_NE(r.output.find("setting manifest_public_key"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("not an Ed25519 public key"), std::string::npos) << r.output;
  // Here the key is unknown, whereas above a known key had a bad value: the run must warn and
  // still finish with 0.
  WriteFile(dir.path() / "typo.json", "{\"cnd_root\": \"http://127.0.0.1:1/res/\"}");
  r = RunHost("--headless --assets " + assets() + " --data " + data() + " --frames 2 --settings " +
              (dir.path() / "typo.json").string());
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("unknown setting \"cnd_root\""), std::string::npos) << r.output;
}

TEST_F(HostCliTest, LogFileLinesCarryTheirUtcTimeAndTheLogLevelHoldsBackLowerOnes) {
  const auto all = (dir.path() / "all.log").string(), errors = (dir.path() / "errors.log").string();
  auto r = RunHost("--headless --assets " + assets() + " --data " + data() + " --frames 5 --log-file " + all);
  ASSERT_EQ(r.code, 0) << r.output;
  const std::string text = ReadFile(all);
  ASSERT_NE(text.find("[Log]"), std::string::npos) << text;
  std::istringstream lines(text);
  int stamped = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" [Log] ") == std::string::npos && line.find(" [Warning] ") == std::string::npos) continue;
    EXPECT_TRUE(std::regex_search(line, std::regex(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z \[)"))) << line;
    ++stamped;
  }
  // The loop looks for the level with a blank before it. If the times vanished and lines began
  // with "[Log]", every line would be skipped, and only this count would fail.
  EXPECT_GT(stamped, 0);
  r = RunHost("--headless --assets " + assets() + " --data " + data() + " --frames 5 --log-level error --log-file " +
              errors);
  ASSERT_EQ(r.code, 0) << r.output;
  // This proves something because the same run without the level flag did write "[Log]" lines.
  EXPECT_EQ(ReadFile(errors).find("[Log]"), std::string::npos) << ReadFile(errors);
  EXPECT_EQ(RunHost("--log-level loud").code, 2);
}

}  // namespace
