// The update's crash safety with real processes: zarvo-pack packs and serves the content,
// zarvo-host runs the check and is killed at chosen steps of an update (the crash
// point named by ZARVO_CRASH_POINT), then started again; the cache must end consistent.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/engine_fixture.h"
#include "manifest/manifest.h"

extern char** environ;

namespace {

using zarvo::test::ReadFile;
using zarvo::test::TempDir;
using zarvo::test::WriteFile;
namespace fs = std::filesystem;

// A child process; killed (SIGKILL) and reaped when dropped.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
          const fs::path& output) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      if (std::string(*e).rfind("ZARVO_", 0) != 0) env.push_back(*e);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&_pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) _pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Process() {
    if (_pid > 0 && !_reaped) {
      ::kill(_pid, SIGKILL);
      Wait();
    }
  }
  bool started() const { return _pid > 0; }
  // Whether it has ended (without waiting).
  bool Ended() {
    if (_reaped) return true;
    if (::waitpid(_pid, &_status, WNOHANG) == _pid) _reaped = true;
    return _reaped;
  }
  int Wait() {
    if (!_reaped && ::waitpid(_pid, &_status, 0) == _pid) _reaped = true;
    return _status;
  }
  void Kill(int sig) { ::kill(_pid, sig); }

 private:
  pid_t _pid = -1;
  int _status = 0;
  bool _reaped = false;
};

bool Contains(const fs::path& file, const std::string& part) {
  return ReadFile(file).find(part) != std::string::npos;
}

// Polls until `done` holds or the process ends. No time limit of its own: ctest's limit stops a
// test that hangs.
void WaitFor(Process& p, const std::function<bool()>& done) {
  while (!done() && !p.Ended()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

class VersionProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // v1: three archives and a plain file.
    WriteFile(src.path() / "res/keep/same.txt", "unchanged in v2");
    WriteFile(src.path() / "res/change/me.txt", "v1 text");
    WriteFile(src.path() / "res/drop/gone.txt", "dropped in v2");
    WriteFile(src.path() / "config.json", "{\"v\":1}");
    Pack("v1");
    WriteFile(assets.path() / "settings.json", "{\"channel_init\": \"success\"}");
    server = std::make_unique<Process>(
        std::vector<std::string>{ZARVO_PACK_BIN, "serve", content().string(), "--port", "0",
                                 "--port-file", (tmp.path() / "port").string()},
        std::vector<std::string>{}, tmp.path() / "serve.log");
    ASSERT_TRUE(server->started());
    WaitFor(*server, [&] { return fs::exists(tmp.path() / "port"); });
    port = std::stoi(ReadFile(tmp.path() / "port"));
  }

  fs::path content() const { return tmp.path() / "content"; }

  void Pack(const std::string& version) {
    const std::string cmd = std::string(ZARVO_PACK_BIN) + " content " + src.str() + " -o " +
                            content().string() + " --version " + version + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  // Runs the host on `dataDir` until it has entered the game (and finished removing stale
  // files, when `removal`), or until it ends by itself. Returns its wait status, or -1 when it
  // entered the game and was stopped.
  int RunHost(const fs::path& dataDir, const std::string& crashPoint) {
    const fs::path log = tmp.path() / ("host-" + std::to_string(++runs) + ".log");
    std::vector<std::string> env;
    if (!crashPoint.empty()) env.push_back("ZARVO_CRASH_POINT=" + crashPoint);
    Process host({ZARVO_HOST_BIN, "--assets", assets.str(), "--data", dataDir.string(), "--cdn",
                  "http://127.0.0.1:" + std::to_string(port) + "/res/", "--headless", "--no-draw",
                  "--log-file", log.string()},
                 env, tmp.path() / "host-out.log");
    EXPECT_TRUE(host.started());
    bool entered = false;
    // Entered, the removal done, and the version text cached again (the download's save lands
    // on a worker a little later).
    WaitFor(host, [&] {
      entered = Contains(log, "version check: entering the game") &&
                (!Contains(log, "stale files to remove") || Contains(log, "stale files removed")) &&
                fs::exists(dataDir / "version.txt");
      return entered;
    });
    if (host.Ended()) return host.Wait();
    host.Kill(SIGTERM);
    host.Wait();
    return -1;
  }

  TempDir tmp, src, assets;
  std::unique_ptr<Process> server;
  int port = 0;
  int runs = 0;
};

TEST_F(VersionProcessTest, AnUpdateKilledAtAnyStepEndsConsistentAfterTheNextStart) {
  // A first start caches v1's version files; the archives are then cached as downloads are.
  TempDir base;
  ASSERT_EQ(RunHost(base.path(), ""), -1);
  ASSERT_EQ(ReadFile(base.path() / "version.txt"), "v1");
  for (const char* a : {"res/keep/same.qvx", "res/change/me.qvx", "res/drop/gone.qvx"}) {
    fs::create_directories((base.path() / a).parent_path());
    fs::copy_file(content() / a, base.path() / a);
  }
  fs::copy_file(content() / "config.json", base.path() / "config.json");

  // v2: one archive changed, one dropped, one kept; the plain file changed.
  WriteFile(src.path() / "res/change/me.txt", "v2 text");
  fs::remove(src.path() / "res/drop/gone.txt");
  WriteFile(src.path() / "config.json", "{\"v\":2}");
  Pack("v2");

  struct Case {
    std::vector<const char*> kills;  // crash points of consecutive starts
  };
  const Case cases[] = {
      {{"update-started"}},
      {{"backup-written"}},
      {{"removal-started"}},
      {{"files-removed"}},
      {{"backup-removed"}},
      // killed again while restoring the backup of the first, unfinished update
      {{"backup-written", "backup-restored"}},
      {{"removal-started", "backup-restored", "removal-started"}},
  };
  for (const auto& c : cases) {
    std::string name;
    for (auto k : c.kills) name += std::string(k) + " ";
    SCOPED_TRACE(name);
    TempDir run;
    fs::remove_all(run.path());
    fs::copy(base.path(), run.path(), fs::copy_options::recursive);
    for (const char* point : c.kills) {
      const int status = RunHost(run.path(), point);
      ASSERT_NE(status, -1) << "the run went past " << point;
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << point;
    }
    ASSERT_EQ(RunHost(run.path(), ""), -1);
    EXPECT_TRUE(fs::exists(run.path() / "res/keep/same.qvx"));
    EXPECT_FALSE(fs::exists(run.path() / "res/change/me.qvx"));
    EXPECT_FALSE(fs::exists(run.path() / "res/drop/gone.qvx"));
    EXPECT_FALSE(fs::exists(run.path() / "config.json"));
    EXPECT_FALSE(fs::exists(run.path() / "vs1.bytes"));
    EXPECT_EQ(ReadFile(run.path() / "version.txt"), "v2");
    EXPECT_EQ(ReadFile(run.path() / "vs.bytes"), ReadFile(content() / "vs.bytes"));
    // And a start after that changes nothing more.
    ASSERT_EQ(RunHost(run.path(), ""), -1);
    EXPECT_TRUE(fs::exists(run.path() / "res/keep/same.qvx"));
    EXPECT_EQ(ReadFile(run.path() / "version.txt"), "v2");
  }
}

}  // namespace
