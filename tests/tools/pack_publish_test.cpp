// zarvo-pack publish and rollback against a folder origin, run as the real program: the plan,
// the dry run, the upload, the history, pruning, rollbacks, and kills at every step of the
// upload (the process killed itself there, as a machine that dies would stop it).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "support/engine_fixture.h"
#include "support/process.h"
#include "manifest/manifest.h"
#include "manifest/release_record.h"
#include "manifest/signature.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using zarvo::test::ReadFile;
using zarvo::test::RunProgram;
using zarvo::test::TempDir;
using zarvo::test::WriteFile;

std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (auto& f : fs::recursive_directory_iterator(root))
    if (f.is_regular_file()) files[fs::relative(f.path(), root).generic_string()] = ReadFile(f.path());
  return files;
}

class PublishTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Pack({"keygen", "-o", (tmp.path() / "key.pem").string(), "--json"}), 0) << output;
    publicHex = nlohmann::json::parse(output)["publicKey"];
  }
  int Pack(std::vector<std::string> args) {
    args.insert(args.begin(), ZARVO_PACK_BIN);
    return RunProgram(args, tmp.path() / "pack.log", output);
  }
  // Release 1: core, lander, a config; release 2: core changed, lander gone, a new map.
  void Sources(int release) {
    fs::remove_all(src);
    WriteFile(src / "res/js/core.js", release == 1 ? "console.log('core 1');" : "console.log('core 2');");
    if (release == 1) WriteFile(src / "res/js/lander.js", "console.log('lander');");
    if (release >= 2) WriteFile(src / "res/maps/moon.txt", std::string(3000, 'm'));
    if (release >= 3) WriteFile(src / "res/maps/mars.txt", "red");
    WriteFile(src / "config/servers.json", "{\"game\": 1}");
  }
  std::vector<std::string> Publish(int release, const fs::path& to, std::vector<std::string> extra = {}) {
    Sources(release);
    std::vector<std::string> args = {"publish", src.string(), "--to", to.string(), "--version",
                                     std::to_string(release), "--key", (tmp.path() / "key.pem").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  // The content root `content` makes of release `n` (signed release n), for comparison.
  std::map<std::string, std::string> Expected(int release) {
    Sources(release);
    const fs::path out = tmp.path() / ("expected" + std::to_string(release));
    EXPECT_EQ(Pack({"content", src.string(), "-o", out.string(), "--version", std::to_string(release), "--key",
                    (tmp.path() / "key.pem").string(), "--release", std::to_string(release)}),
              0)
        << output;
    auto files = Snapshot(out);
    files.erase(".zarvo-content");
    return files;
  }
  // The origin serves every file of `release` as `content` made it.
  ::testing::AssertionResult Serves(const fs::path& origin, const std::map<std::string, std::string>& release) {
    for (const auto& [path, bytes] : release) {
      if (!fs::exists(origin / path)) return ::testing::AssertionFailure() << path << " is missing";
      if (ReadFile(origin / path) != bytes) return ::testing::AssertionFailure() << path << " differs";
    }
    return ::testing::AssertionSuccess();
  }
  // What every app can rely on at any moment: each file the served manifest lists is there.
  ::testing::AssertionResult NoneMissing(const fs::path& origin) {
    const auto manifest = Zarvo::ReadManifest(ReadFile(origin / "vs.bytes"));
    if (!manifest.ok) return ::testing::AssertionFailure() << "no manifest: " << manifest.error;
    for (const auto& e : manifest.entries) {
      const std::string file = e.path.find("res/") != std::string::npos ? e.path + ".qvx" : e.path;
      if (!fs::exists(origin / file)) return ::testing::AssertionFailure() << file << " is listed but missing";
    }
    return ::testing::AssertionSuccess();
  }

  std::string key() const { return (tmp.path() / "key.pem").string(); }

  TempDir tmp;
  const fs::path src = tmp.path() / "src", origin = tmp.path() / "origin";
  std::string output, publicHex;
};

TEST_F(PublishTest, PlansDryRunsUploadsAndKeepsWhatPlayersOnThePreviousReleaseStillNeed) {
  const auto one = Expected(1), two = Expected(2);
  ASSERT_EQ(Pack(Publish(1, origin)), 0) << output;
  EXPECT_TRUE(Serves(origin, one));
  const auto before = Snapshot(origin);

  ASSERT_EQ(Pack(Publish(2, origin, {"--dry-run", "--json"})), 0) << output;
  const auto plan = nlohmann::json::parse(output);
  EXPECT_EQ(Snapshot(origin), before);  // a dry run writes nothing
  EXPECT_EQ(plan["dryRun"], true);
  EXPECT_EQ(plan["previous"]["version"], "1");
  EXPECT_EQ(plan["release"]["number"], 2);
  ASSERT_EQ(plan["added"].size(), 1u);
  EXPECT_EQ(plan["added"][0]["path"], "res/maps/moon.qvx");
  ASSERT_EQ(plan["changed"].size(), 1u);
  EXPECT_EQ(plan["changed"][0]["path"], "res/js/core.qvx");
  ASSERT_EQ(plan["removed"].size(), 1u);
  EXPECT_EQ(plan["removed"][0]["path"], "res/js/lander.qvx");
  EXPECT_EQ(plan["downloadBytes"], two.at("res/maps/moon.qvx").size() + two.at("res/js/core.qvx").size());

  ASSERT_EQ(Pack(Publish(2, origin)), 0) << output;
  EXPECT_NE(output.find("changed  res/js/core.qvx"), std::string::npos) << output;
  EXPECT_TRUE(Serves(origin, two));
  std::string error;
  EXPECT_TRUE(Zarvo::VerifySignature(publicHex, ReadFile(origin / "vs.bytes"), ReadFile(origin / "vs.bytes.sig"), error))
      << error;
  // The archive release 1 listed and 2 dropped stays for players still on 1.
  EXPECT_EQ(ReadFile(origin / "res/js/lander.qvx"), one.at("res/js/lander.qvx"));
  // The same publish again finds nothing to do.
  const auto published = Snapshot(origin);
  ASSERT_EQ(Pack(Publish(2, origin)), 0) << output;
  EXPECT_NE(output.find("nothing to publish"), std::string::npos) << output;
  EXPECT_EQ(Snapshot(origin), published);
  // A version text apps hold already, with other content, would never reach them.
  Sources(3);
  EXPECT_EQ(Pack({"publish", src.string(), "--to", origin.string(), "--version", "1"}), 2) << output;
  EXPECT_NE(output.find("would not update"), std::string::npos) << output;
  EXPECT_EQ(Snapshot(origin), published);
  // A refused input writes nothing either.
  EXPECT_EQ(Pack(Publish(3, origin, {"--app-version", "banana"})), 2) << output;
  EXPECT_EQ(Snapshot(origin), published);
}

TEST_F(PublishTest, RollbackPutsAnEarlierReleaseBackUnderANewVersionText) {
  const auto one = Expected(1), two = Expected(2);
  ASSERT_EQ(Pack(Publish(1, origin)), 0) << output;
  ASSERT_EQ(Pack(Publish(2, origin)), 0) << output;
  ASSERT_EQ(Pack({"rollback", "--to", origin.string(), "--json", "--key", key()}), 0) << output;
  const auto outcome = nlohmann::json::parse(output);
  EXPECT_EQ(outcome["rollbackOf"], 1);
  EXPECT_EQ(outcome["release"]["version"], "1-r3");
  EXPECT_EQ(ReadFile(origin / "version.txt"), "1-r3");
  for (const auto& [path, bytes] : one) {
    if (path == "version.txt" || path == "vs.release") continue;  // a new signed release, below
    EXPECT_EQ(ReadFile(origin / path), bytes) << path;
  }
  std::string error;
  EXPECT_TRUE(Zarvo::VerifySignature(publicHex, ReadFile(origin / "vs.bytes"), ReadFile(origin / "vs.bytes.sig"), error))
      << error;
  // Forward again by naming the version; an unknown one is refused with the kept ones.
  ASSERT_EQ(Pack({"rollback", "--to", origin.string(), "2", "--key", key()}), 0) << output;
  EXPECT_EQ(ReadFile(origin / "version.txt"), "2-r4");
  EXPECT_EQ(ReadFile(origin / "res/js/core.qvx"), two.at("res/js/core.qvx"));
  EXPECT_EQ(Pack({"rollback", "--to", origin.string(), "9", "--key", key()}), 1) << output;
  EXPECT_NE(output.find("kept: 1 2 1-r3 2-r4"), std::string::npos) << output;
  // A damaged copy in the history is found before anything is written.
  for (auto& f : fs::recursive_directory_iterator(origin / ".zarvo-releases/objects"))
    if (f.path().string().find("lander.qvx") != std::string::npos) WriteFile(f.path(), "damaged");
  const auto before = Snapshot(origin);
  EXPECT_EQ(Pack({"rollback", "--to", origin.string(), "1", "--key", key()}), 1) << output;
  EXPECT_NE(output.find("missing or damaged"), std::string::npos) << output;
  EXPECT_EQ(Snapshot(origin), before);
  // A record edited to name a file outside the origin is refused, and nothing leaves it.
  const fs::path record = origin / ".zarvo-releases/000002/release.json";
  auto doc = nlohmann::json::parse(ReadFile(record));
  doc["files"][0]["path"] = "../escaped.txt";
  WriteFile(record, doc.dump());
  EXPECT_EQ(Pack({"rollback", "--to", origin.string(), "2", "--key", key()}), 1) << output;
  EXPECT_NE(output.find("not a content file of the origin"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(tmp.path() / "escaped.txt"));
  doc["files"][0]["path"] = "res/../../escaped.txt";
  WriteFile(record, doc.dump());
  EXPECT_EQ(Pack({"rollback", "--to", origin.string(), "2", "--key", key()}), 1) << output;
  EXPECT_FALSE(fs::exists(tmp.path() / "escaped.txt"));
}

// The signed release number each publish and rollback gives the origin: hosts refuse a lower
// one than they hold and take an equal one as no news.
uint64_t SignedNumber(const fs::path& origin, const std::string& publicHex) {
  const auto read = Zarvo::ReadSignedRelease(ReadFile(origin / "vs.release"), publicHex);
  EXPECT_TRUE(read.ok) << read.error;
  return read.ok ? read.record.release : 0;
}

TEST_F(PublishTest, EachPublishTakesTheNextSignedReleaseNumberAndRefusesOneNotAboveIt) {
  ASSERT_EQ(Pack(Publish(1, origin)), 0) << output;
  EXPECT_EQ(SignedNumber(origin, publicHex), 1u);
  ASSERT_EQ(Pack(Publish(2, origin, {"--dry-run", "--json"})), 0) << output;
  EXPECT_EQ(nlohmann::json::parse(output)["release"]["signedRelease"], 2);
  ASSERT_EQ(Pack(Publish(2, origin)), 0) << output;
  EXPECT_EQ(SignedNumber(origin, publicHex), 2u);
  // The newest again keeps its number: nothing to publish.
  ASSERT_EQ(Pack(Publish(2, origin)), 0) << output;
  EXPECT_NE(output.find("nothing to publish"), std::string::npos) << output;
  EXPECT_EQ(SignedNumber(origin, publicHex), 2u);
  // A number that is not above the highest published is refused before anything is written.
  const auto before = Snapshot(origin);
  for (const char* given : {"1", "2"}) {
    SCOPED_TRACE(given);
    EXPECT_EQ(Pack(Publish(3, origin, {"--release", given})), 2) << output;
    EXPECT_NE(output.find("--release " + std::string(given) + " is not above signed release 2"), std::string::npos)
        << output;
    EXPECT_EQ(Snapshot(origin), before);
  }
  // A higher one is taken, and the next publish goes on from it.
  ASSERT_EQ(Pack(Publish(3, origin, {"--release", "40"})), 0) << output;
  EXPECT_EQ(SignedNumber(origin, publicHex), 40u);
  Sources(1);
  ASSERT_EQ(Pack({"publish", src.string(), "--to", origin.string(), "--version", "4", "--key", key()}), 0) << output;
  EXPECT_EQ(SignedNumber(origin, publicHex), 41u);
  // Every file the record lists is the one at the origin.
  const auto record = Zarvo::ReadSignedRelease(ReadFile(origin / "vs.release"), publicHex);
  ASSERT_TRUE(record.ok);
  for (const auto& f : record.record.files) {
    const std::string file = f.path.find("res/") != std::string::npos ? f.path + ".qvx" : f.path;
    EXPECT_EQ(Zarvo::Sha256Of(ReadFile(origin / file)), f.sha256) << file;
  }
}

TEST_F(PublishTest, ASignedRollbackIsANewSignedReleaseAboveTheCurrentOneAndNeedsTheKey) {
  const auto one = Expected(1);
  ASSERT_EQ(Pack(Publish(1, origin)), 0) << output;
  ASSERT_EQ(Pack(Publish(2, origin)), 0) << output;
  ASSERT_EQ(SignedNumber(origin, publicHex), 2u);
  const auto before = Snapshot(origin);
  // Without the key, or with another one, nothing changes.
  EXPECT_EQ(Pack({"rollback", "--to", origin.string()}), 2) << output;
  EXPECT_NE(output.find("serves signed releases"), std::string::npos) << output;
  EXPECT_NE(output.find("needs --key"), std::string::npos) << output;
  EXPECT_EQ(Snapshot(origin), before);
  ASSERT_EQ(Pack({"keygen", "-o", (tmp.path() / "other.pem").string()}), 0) << output;
  EXPECT_EQ(Pack({"rollback", "--to", origin.string(), "--key", (tmp.path() / "other.pem").string()}), 1) << output;
  EXPECT_NE(output.find("does not sign the releases of"), std::string::npos) << output;
  EXPECT_EQ(Snapshot(origin), before);
  EXPECT_EQ(Pack({"rollback", "--to", origin.string(), "--key", (tmp.path() / "key.pem.pub").string()}), 1) << output;
  EXPECT_EQ(Snapshot(origin), before);

  ASSERT_EQ(Pack({"rollback", "--to", origin.string(), "--key", key(), "--json"}), 0) << output;
  EXPECT_EQ(nlohmann::json::parse(output)["release"]["signedRelease"], 3);
  // Release 1's content under signed release 3: its record lists release 1's files.
  EXPECT_EQ(SignedNumber(origin, publicHex), 3u);
  const auto now = Zarvo::ReadSignedRelease(ReadFile(origin / "vs.release"), publicHex);
  const auto was = Zarvo::ReadSignedRelease(one.at("vs.release"), publicHex);
  ASSERT_TRUE(now.ok && was.ok);
  EXPECT_EQ(now.record.files, was.record.files);
  EXPECT_EQ(now.record.manifestSha256, was.record.manifestSha256);
  EXPECT_EQ(ReadFile(origin / "vs.bytes"), one.at("vs.bytes"));
  std::string error;
  EXPECT_TRUE(Zarvo::VerifySignature(publicHex, ReadFile(origin / "app_version.txt"),
                                     ReadFile(origin / "app_version.txt.sig"), error))
      << error;
  // A publish after it goes on above it.
  ASSERT_EQ(Pack(Publish(3, origin)), 0) << output;
  EXPECT_EQ(SignedNumber(origin, publicHex), 4u);
}

TEST_F(PublishTest, AnUnsignedOriginRollsBackWithoutAKey) {
  Sources(1);
  ASSERT_EQ(Pack({"publish", src.string(), "--to", origin.string(), "--version", "1"}), 0) << output;
  Sources(2);
  ASSERT_EQ(Pack({"publish", src.string(), "--to", origin.string(), "--version", "2"}), 0) << output;
  EXPECT_FALSE(fs::exists(origin / "vs.release"));
  ASSERT_EQ(Pack({"rollback", "--to", origin.string()}), 0) << output;
  EXPECT_EQ(ReadFile(origin / "version.txt"), "1-r3");
  EXPECT_FALSE(fs::exists(origin / "vs.release"));
  EXPECT_FALSE(fs::exists(origin / "app_version.txt.sig"));
}

TEST_F(PublishTest, KeepPrunesOlderReleasesAndOnlyTheFilesNoKeptReleaseLists) {
  WriteFile(origin / "crossdomain.xml", "not ours");  // a file this tool never published
  const auto one = Expected(1), three = Expected(3);
  ASSERT_EQ(Pack(Publish(1, origin, {"--keep", "2"})), 0) << output;
  ASSERT_EQ(Pack(Publish(2, origin, {"--keep", "2"})), 0) << output;
  EXPECT_TRUE(fs::exists(origin / "res/js/lander.qvx"));  // release 1 is still kept
  ASSERT_EQ(Pack(Publish(3, origin, {"--keep", "2"})), 0) << output;
  EXPECT_TRUE(Serves(origin, three));
  EXPECT_FALSE(fs::exists(origin / "res/js/lander.qvx"));  // only release 1 listed it
  EXPECT_FALSE(fs::exists(origin / ".zarvo-releases/000001"));
  EXPECT_TRUE(fs::exists(origin / ".zarvo-releases/000002/release.json"));
  EXPECT_EQ(ReadFile(origin / "crossdomain.xml"), "not ours");
  size_t objects = 0;
  for (auto& f : fs::recursive_directory_iterator(origin / ".zarvo-releases/objects")) {
    if (!f.is_regular_file()) continue;
    ++objects;
    EXPECT_EQ(f.path().string().find("lander"), std::string::npos) << f.path();
    EXPECT_NE(ReadFile(f.path()), one.at("res/js/core.qvx")) << f.path();
  }
  EXPECT_EQ(objects, 4u);  // core 2, moon, mars and servers.json (which all three share)
  // Release 2 can still be put back; release 1 cannot.
  EXPECT_EQ(Pack({"rollback", "--to", origin.string(), "1", "--key", key()}), 1) << output;
  ASSERT_EQ(Pack({"rollback", "--to", origin.string(), "--key", key()}), 0) << output;
  EXPECT_EQ(ReadFile(origin / "version.txt"), "2-r4");
}

// A kill at every step of an upload, and of its pruning: version.txt always names a release
// whose files are all at the origin; the new release, once version.txt names it, is whole; and
// the same publish run again finishes the job.
TEST_F(PublishTest, AKillAtAnyStepLeavesAWholeReleaseAndARerunFinishesIt) {
  const auto one = Expected(1), two = Expected(2);
  const fs::path base = tmp.path() / "base";
  ASSERT_EQ(Pack(Publish(1, base)), 0) << output;
  int kills = 0;
  for (const char* step : {"object", "record", "file", "release-record", "signature", "manifest",
                           "app-version-signature", "app-version", "version", "prune"}) {
    for (int n = 1;; ++n) {
      const fs::path at = tmp.path() / "kill";
      fs::remove_all(at);
      fs::copy(base, at, fs::copy_options::recursive);
      const std::string point = std::string(step) + "@" + std::to_string(n);
      setenv("ZARVO_PACK_CRASH_POINT", point.c_str(), 1);
      const int code = Pack(Publish(2, at, {"--keep", "1"}));
      unsetenv("ZARVO_PACK_CRASH_POINT");
      if (code == 0) break;  // the step came fewer than n times: the run went through
      ASSERT_EQ(code, -1) << point << ": " << output;  // killed
      ++kills;
      const std::string version = ReadFile(at / "version.txt");
      ASSERT_TRUE(version == "1" || version == "2") << point << ": " << version;
      EXPECT_TRUE(NoneMissing(at)) << point;
      if (version == "2") EXPECT_TRUE(Serves(at, two)) << point;
      if (version == "1") EXPECT_EQ(ReadFile(at / "app_version.txt"), one.at("app_version.txt")) << point;
      ASSERT_EQ(Pack(Publish(2, at, {"--keep", "1"})), 0) << point << ": " << output;
      EXPECT_TRUE(Serves(at, two)) << point;
      EXPECT_TRUE(NoneMissing(at)) << point;
      EXPECT_FALSE(fs::exists(at / ".zarvo-releases/000001")) << point;
      EXPECT_TRUE(fs::exists(at / ".zarvo-releases/000002/release.json")) << point;
    }
  }
  EXPECT_GE(kills, 10);
}

}  // namespace

namespace {

// The same publish and rollback to a remote of rclone: a WebDAV server on loopback (rclone's
// own), named by the environment as a studio's rclone configuration would name its bucket.
TEST_F(PublishTest, PublishesAndRollsBackOnARemoteOfRclone) {
  if (!fs::exists("/usr/bin/rclone")) GTEST_SKIP() << "rclone is not installed (./run setup installs it)";
  const fs::path served = tmp.path() / "served";
  fs::create_directories(served);
  const int port = zarvo::test::FreeLoopbackPort();
  ASSERT_GT(port, 0);
  const std::string addr = "127.0.0.1:" + std::to_string(port);
  std::vector<std::string> argv = {"/usr/bin/rclone", "serve", "webdav", served.string(), "--addr", addr};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log = (tmp.path() / "webdav.log").string();
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  struct Stop {
    pid_t pid;
    ~Stop() {
      ::kill(pid, SIGTERM);
      int status = 0;
      waitpid(pid, &status, 0);
    }
  } stop{pid};
  setenv("RCLONE_CONFIG_ZARVOTEST_TYPE", "webdav", 1);
  setenv("RCLONE_CONFIG_ZARVOTEST_URL", ("http://" + addr + "/").c_str(), 1);
  setenv("RCLONE_CONFIG_ZARVOTEST_VENDOR", "other", 1);
  struct Unset {
    ~Unset() {
      unsetenv("RCLONE_CONFIG_ZARVOTEST_TYPE");
      unsetenv("RCLONE_CONFIG_ZARVOTEST_URL");
      unsetenv("RCLONE_CONFIG_ZARVOTEST_VENDOR");
    }
  } unset;
  // Until the server answers.
  for (int i = 0; i < 500; ++i) {
    std::string out;
    if (RunProgram({"/usr/bin/rclone", "lsf", "zarvotest:"}, tmp.path() / "probe.log", out) == 0) break;
    ASSERT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << ReadFile(log);
    ::usleep(20000);
  }
  const auto one = Expected(1), two = Expected(2);
  const std::string remote = "zarvotest:cdn/origin";
  ASSERT_EQ(Pack(Publish(1, remote)), 0) << output;
  ASSERT_EQ(Pack(Publish(2, remote, {"--json"})), 0) << output;
  const auto outcome = nlohmann::json::parse(output);
  EXPECT_EQ(outcome["previous"]["version"], "1");
  EXPECT_EQ(outcome["changed"][0]["path"], "res/js/core.qvx");
  const fs::path origin = served / "cdn/origin";
  EXPECT_TRUE(Serves(origin, two));
  EXPECT_TRUE(NoneMissing(origin));
  for (auto& f : fs::recursive_directory_iterator(origin))
    EXPECT_EQ(f.path().string().find(".part-"), std::string::npos) << f.path();
  ASSERT_EQ(Pack({"rollback", "--to", remote, "--key", key()}), 0) << output;
  EXPECT_EQ(ReadFile(origin / "version.txt"), "1-r3");
  EXPECT_EQ(ReadFile(origin / "res/js/core.qvx"), one.at("res/js/core.qvx"));
  // A remote rclone does not know is refused with rclone's reason, before anything else.
  EXPECT_EQ(Pack(Publish(3, "nosuchremote:origin")), 1) << output;
  EXPECT_NE(output.find("rclone cannot list nosuchremote:origin"), std::string::npos) << output;
}

}  // namespace
