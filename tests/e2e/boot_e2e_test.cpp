// The whole road as a studio uses it: the demo content packed by zarvo-pack, served over
// loopback HTTP by zarvo-pack serve, and zarvo-host booting it headless from a fresh data folder.
#include <gtest/gtest.h>

#include <sstream>
#include <stb_image.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/engine_fixture.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using zarvo::test::ReadFile;
using zarvo::test::TempDir;
using zarvo::test::WriteFile;

// A child process with its output in a file; stopped (SIGTERM, then SIGKILL) at destruction.
class Process {
 public:
  Process() = default;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() { Stop(); }

  bool Start(const std::vector<std::string>& argv, const fs::path& output) {
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      FILE* out = fopen(output.c_str(), "w");
      if (out) {
        dup2(fileno(out), 1);
        dup2(fileno(out), 2);
      }
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    _pid = pid;
    return true;
  }

  // Waits for the process to end by itself, at most `limit`; returns its exit code, or -1 when
  // it had to be killed or died of a signal.
  int Wait(std::chrono::seconds limit) {
    if (_pid <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (true) {
      const pid_t r = waitpid(_pid, &status, WNOHANG);
      if (r == _pid) break;
      if (r < 0 || std::chrono::steady_clock::now() > deadline) {
        Stop();
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    _pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void Stop() {
    if (_pid <= 0) return;
    kill(_pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(_pid, nullptr, WNOHANG) == _pid) {
        _pid = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(_pid, SIGKILL);
    waitpid(_pid, nullptr, 0);
    _pid = -1;
  }

 private:
  pid_t _pid = -1;
};

// Polls `pred` until it holds, at most ten seconds.
template <class Pred>
bool WaitFor(Pred pred) {
  for (int i = 0; i < 500; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return pred();
}

int RunToEnd(const std::vector<std::string>& argv, const fs::path& output) {
  Process p;
  if (!p.Start(argv, output)) return -1;
  return p.Wait(std::chrono::seconds(120));
}

size_t Count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// Position of `needle` in `text`, npos when absent.
size_t At(const std::string& text, const std::string& needle) { return text.find(needle); }

class BootE2eTest : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path src() { return dir.path() / "src"; }
  // The game's TypeScript sources (a copy of demo/game), compiled by every Pack.
  fs::path game() { return dir.path() / "game"; }
  fs::path lander() { return game() / "src" / "lander.ts"; }
  fs::path content() { return dir.path() / "content"; }
  fs::path assets() { return dir.path() / "assets"; }
  fs::path data() { return dir.path() / "data"; }
  fs::path serveLog() { return dir.path() / "serve.log"; }
  Process server;
  std::string port;
  std::string logUrl = "http://127.0.0.1:9/report";
  fs::path settings;
  int runs = 0;

  void SetUp() override {
    // The built-in assets as an app ships them: the demo's, the host's boot package, gsap.
    fs::copy(fs::path(ZARVO_DEMO_DIR) / "builtin", assets(), fs::copy_options::recursive);
    fs::copy(ZARVO_BUILTIN_DIR, assets(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    if (fs::exists(ZARVO_GSAP_JS)) {
      fs::create_directories(assets() / "js");
      fs::copy_file(ZARVO_GSAP_JS, assets() / "js" / "gsap.js");
    }
    ASSERT_TRUE(fs::exists(assets() / "ui" / "a_qvx.bytes"));
    fs::copy(fs::path(ZARVO_DEMO_DIR) / "content", src(), fs::copy_options::recursive);
    fs::copy(fs::path(ZARVO_DEMO_DIR) / "game", game(), fs::copy_options::recursive);
    ASSERT_EQ(RunToEnd({ZARVO_HOST_BIN, "--emit-dts", (dir.path() / "zarvo.d.ts").string()},
                       dir.path() / "dts.out"), 0);
    // Unless a case starts them, the game runs without its game and web servers.
    GameSettings("", "");
    fs::create_directories(data());
  }

  // The game's settings (config/demo.json): its game server and web server on loopback ports;
  // an empty port leaves that server out. With a tour, the scripts click the chat's first link
  // that many milliseconds after the lobby is up.
  void GameSettings(const std::string& gamePort, const std::string& webPort, int tourClickLinkAfterMs = -1) {
    nlohmann::json config = {{"title", "Zarvo demo"}, {"servers", nlohmann::json::array()}, {"web", ""}};
    if (tourClickLinkAfterMs >= 0) config["tour"] = {{"clickLinkAfter", tourClickLinkAfterMs}};
    if (!gamePort.empty())
      config["servers"].push_back({{"name", "local"}, {"host", "127.0.0.1"}, {"port", std::stoi(gamePort)}});
    if (!webPort.empty()) config["web"] = "http://127.0.0.1:" + webPort + "/";
    WriteFile(src() / "config" / "demo.json", config.dump(2));
  }

  void Pack(const std::string& version, const std::string& key = "") {
    std::vector<std::string> args = {ZARVO_PACK_BIN, "content", src().string(),
                                     "-o", content().string(), "--version", version,
                                     "--scripts", game().string(),
                                     "--types", (dir.path() / "zarvo.d.ts").string(),
                                     "--tsc", ZARVO_TSC, "--ui", (game() / "ui").string()};
    if (!key.empty()) {
      args.push_back("--key");
      args.push_back(key);
    }
    const int rc = RunToEnd(args, dir.path() / "pack.out");
    ASSERT_EQ(rc, 0) << ReadFile(dir.path() / "pack.out");
  }

  void Serve(const std::string& at = "0") {
    const auto portFile = dir.path() / "port";
    fs::remove(portFile);
    ASSERT_TRUE(server.Start({ZARVO_PACK_BIN, "serve", content().string(), "--port", at,
                              "--port-file", portFile.string()},
                             serveLog()));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(portFile) && !ReadFile(portFile).empty(); }));
    port = ReadFile(portFile);
    while (!port.empty() && (port.back() == '\n' || port.back() == ' ')) port.pop_back();
  }

  std::string cdn() { return "http://127.0.0.1:" + port + "/res/"; }

  std::vector<std::string> HostArgs(const std::string& seconds, const fs::path& log) {
    std::vector<std::string> args = {ZARVO_HOST_BIN, "--headless", "--assets", assets().string(), "--data",
                             data().string(), "--cdn", cdn(), "--log-url", logUrl, "--fixed-dt", "0.016", "--seconds",
                             seconds, "--log-file", log.string()};
    if (!settings.empty()) {
      args.push_back("--settings");
      args.push_back(settings.string());
    }
    return args;
  }

  // One headless run of the host on the shared data folder; returns its log file's text.
  std::string RunHost(const std::string& seconds, int* code = nullptr) {
    const auto log = dir.path() / ("host" + std::to_string(++runs) + ".log");
    const int rc = RunToEnd(HostArgs(seconds, log),
                            dir.path() / ("host" + std::to_string(runs) + ".out"));
    if (code) *code = rc;
    return fs::exists(log) ? ReadFile(log) : std::string();
  }

  std::map<std::string, fs::file_time_type> CachedArchives() {
    std::map<std::string, fs::file_time_type> out;
    if (!fs::exists(data() / "res")) return out;
    for (auto& e : fs::recursive_directory_iterator(data() / "res"))
      if (e.is_regular_file())
        out[fs::relative(e.path(), data()).generic_string()] = e.last_write_time();
    return out;
  }
};

// A loopback port that was free a moment ago (defined below).
std::string FreePort(const fs::path& work);

// The archives the demo game loads on its way to the lobby.
const std::vector<std::string> kGameArchives = {"js/core",   "js/lander",   "js/util", "js/framing",
                                                "js/net",    "js/chat",     "js/lobby", "txt/notice",
                                                "img/logo",  "ui/bg",       "ui/lobby", "ui/bg/bg_atlas0.png",
                                                "sk/critter"};

// The whole road of the demo game from a fresh data folder: the boot's stages, the game's
// modules in order, the lobby, the login and role report through the channel, the framed
// conversation with the game server, the web server's JSON, and the demo's deliberate script
// error arriving at the report collector as JSON.
TEST_F(BootE2eTest, BootsTheDemoFromAFreshDataFolderToTheRunningGame) {
  const auto gamePort = FreePort(dir.path());
  const auto webPort = FreePort(dir.path());
  const auto reportPort = FreePort(dir.path());
  ASSERT_FALSE(gamePort.empty() || webPort.empty() || reportPort.empty());
  ASSERT_TRUE(gamePort != webPort && webPort != reportPort && gamePort != reportPort);
  GameSettings(gamePort, webPort);
  Pack("1.0.1");
  Serve();

  Process gameServer, collector;
  const auto gameLog = dir.path() / "game.log", collectorLog = dir.path() / "collector.log";
  const auto reports = dir.path() / "reports.jsonl";
  ASSERT_TRUE(gameServer.Start({ZARVO_DEMO_SERVER_BIN, "game", "--port", gamePort, "--http-port", webPort,
                                "--chat-every", "0.5"},
                               gameLog));
  ASSERT_TRUE(collector.Start({ZARVO_DEMO_SERVER_BIN, "reports", "--port", reportPort, "--out", reports.string()},
                              collectorLog));
  ASSERT_TRUE(WaitFor([&] {
    return RunToEnd({"/usr/bin/curl", "-sf", "-o", "/dev/null", "http://127.0.0.1:" + webPort + "/api/notice"},
                    dir.path() / "curl.out") == 0 &&
           ReadFile(collectorLog).find("report collector on") != std::string::npos;
  })) << ReadFile(gameLog) << ReadFile(collectorLog);
  logUrl = "http://127.0.0.1:" + reportPort + "/report";

  int code = -1;
  const auto log = RunHost("4", &code);
  EXPECT_EQ(code, 0) << log;

  // The boot's stages in order: the SDK, the version check, then the game scripts, core before
  // lander, and the lobby ending the update screen.
  // The update screen's ceilings mark the stages; the scripts' 150 ends it once the lobby is up.
  const std::vector<std::string> order = {
      "update screen: ceiling 5 (",
      "sdk init success",
      "update screen: ceiling 10 (",
      "version check: start",
      "update screen: ceiling 15 (",
      "update screen: ceiling 75 (",
      "update screen: ceiling 80 (",
      "version check: entering the game with resource version 1.0.1",
      "update screen: ceiling 85 (",
      "update screen: ceiling 90 (",
      "core: the game scripts start",
      "lander: loading the notice and the logo",
      "core: helper modules ready (util, framing, net, chat, lobby)",
      "lobby: 10 missions in a scrolling list",
      "lander: the lobby is on the stage",
      "update screen: ceiling 150 (",
      "lander: the lobby is ready; the update screen is closed",
      "lander: the game is running",
      "update screen: removed",
      "游戏退出了！！",
  };
  size_t last = 0;
  for (auto& line : order) {
    const size_t at = At(log, line);
    ASSERT_NE(at, std::string::npos) << line << "\n" << log;
    EXPECT_GE(at, last) << line << " is out of order\n" << log;
    last = at;
  }
  // What the scripts load through the load manager arrived and was read.
  EXPECT_NE(At(log, "lander: notice says \"欢迎来到 Zarvo 演示。\""), std::string::npos) << log;
  EXPECT_NE(At(log, "lander: logo loaded (64x32)"), std::string::npos) << log;
  if (fs::exists(ZARVO_GSAP_JS)) {
    EXPECT_NE(At(log, "lander: touched down, y = 0"), std::string::npos) << log;
  }
  EXPECT_NE(At(log, "sound: music \"bgm\" requested on a channel"), std::string::npos) << log;

  // The login through the desktop channel plug-in, then the role report (its create and enter
  // records, written by the plug-in).
  const size_t login = At(log, "core: logged in through the desktop channel as desktop (uid 10001)");
  ASSERT_NE(login, std::string::npos) << log;
  const size_t create = At(log, "channel: role report create {");
  const size_t enter = At(log, "channel: role report enter {");
  ASSERT_NE(create, std::string::npos) << log;
  ASSERT_NE(enter, std::string::npos) << log;
  EXPECT_LT(login, create) << log;
  EXPECT_LT(create, enter) << log;
  const auto role = nlohmann::json::parse(log.substr(enter + 27, log.find('\n', enter) - enter - 27), nullptr, false);
  ASSERT_TRUE(role.is_object()) << log.substr(enter, 300);
  EXPECT_EQ(role.value("gameRoleName", ""), "desktop-pilot");
  EXPECT_EQ(role.value("gameRoleID", ""), "r10001");

  // The framed conversation with the game server, as the scripts and the server saw it.
  const std::vector<std::string> talk = {"net: connecting to 127.0.0.1:" + gamePort, "net: connected (first connection)",
                                         "net: welcome \"Zarvo demo server\"", "net: pong 1"};
  last = 0;
  for (auto& line : talk) {
    const size_t at = log.find(line, last);
    ASSERT_NE(at, std::string::npos) << line << " (in order)\n" << log;
    last = at;
  }
  // The server's chat lines reach the lobby's rich-text chat panel; their emotes get a face.
  EXPECT_NE(At(log, "chat: server: "), std::string::npos) << "no chat line\n" << log;
  EXPECT_NE(At(log, "lobby: emote \"smile\" shown"), std::string::npos) << log;
  // The skeleton animation from its archive.
  EXPECT_NE(At(log, "lobby: Pip the skeleton is on the stage, playing \"idle\""), std::string::npos) << log;
  EXPECT_EQ(Count(log, "net: the connection closed"), 0u) << log;
  const auto served = ReadFile(gameLog);
  EXPECT_NE(served.find("game: player 1 connected"), std::string::npos) << served;
  EXPECT_NE(served.find("game: player 1 ping 1 -> pong"), std::string::npos) << served;

  // The web server's JSON endpoint over HTTP.
  EXPECT_NE(At(log, "http: notice \"Zarvo demo\", 2 lines, 1 players online: Welcome, pilot."), std::string::npos)
      << log;

  // The deliberate script error: in the log, and at the collector as one JSON object carrying
  // the logged-in player's uid and the resource version.
  EXPECT_NE(At(log, "[Exception] timer: Error: demo: the deliberate script error"), std::string::npos) << log;
  ASSERT_TRUE(WaitFor([&] { return fs::exists(reports) && ReadFile(reports).find("deliberate") != std::string::npos; }))
      << ReadFile(collectorLog);
  const auto lines = ReadFile(reports);
  const auto first = lines.find("deliberate");
  const size_t lineStart = lines.rfind('\n', first) == std::string::npos ? 0 : lines.rfind('\n', first) + 1;
  const auto report = nlohmann::json::parse(lines.substr(lineStart, lines.find('\n', first) - lineStart), nullptr, false);
  ASSERT_TRUE(report.is_object()) << lines;
  EXPECT_EQ(report.value("msg", "").rfind("[Exception]timer: Error: demo: the deliberate script error", 0), 0u) << report;
  EXPECT_NE(report.value("msg", "").find("\n[Stack]Error: demo: the deliberate script error"), std::string::npos) << report;
  EXPECT_EQ(report.value("uid", ""), "10001") << report;
  EXPECT_EQ(report.value("resVersion", ""), "1.0.1") << report;
  EXPECT_EQ(Count(lines, "[Exception]timer: Error: demo: the deliberate script error"), 1u) << "reported once\n" << lines;
  EXPECT_EQ(Count(log, "[Error]"), 0u) << log;

  // Every archive was fetched once and is now in the cache.
  const auto requests = ReadFile(serveLog());
  for (auto& name : kGameArchives) {
    const std::string request = "GET /res/res/" + name + ".qvx 200";
    EXPECT_EQ(Count(requests, request), 1u) << request << "\n" << requests;
    EXPECT_TRUE(fs::exists(data() / "res" / (name + ".qvx"))) << name;
  }
  EXPECT_EQ(ReadFile(data() / "version.txt").substr(0, 5), "1.0.1");
}

// The update screen's ceilings as the log gives them, in order, with where each line is.
std::vector<std::pair<int, size_t>> Ceilings(const std::string& log) {
  std::vector<std::pair<int, size_t>> out;
  const std::string needle = "update screen: ceiling ";
  for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1))
    out.emplace_back(std::atoi(log.c_str() + at + needle.size()), at);
  return out;
}

TEST_F(BootE2eTest, TheUpdateScreensCeilingsRiseStageByStageUntilTheScriptsCloseIt) {
  Pack("1.0.1");
  Serve();
  for (const char* start : {"a fresh data folder", "a warm cache"}) {
    SCOPED_TRACE(start);
    int code = -1;
    const auto log = RunHost("3", &code);
    ASSERT_EQ(code, 0) << log;
    const auto ceilings = Ceilings(log);
    std::vector<int> values;
    for (auto& [value, at] : ceilings) values.push_back(value);
    // Every stage once, in the boot's order: the bar's ceiling never goes back.
    EXPECT_EQ(values, (std::vector<int>{5, 10, 15, 75, 80, 85, 90, 150})) << log;
    for (size_t i = 1; i < ceilings.size(); ++i) EXPECT_GT(ceilings[i].first, ceilings[i - 1].first);
    if (ceilings.size() != 8) continue;
    // Each where its stage is: 10 once the channel is ready, 85 as the game is entered, 90
    // before the game's first script line, 150 from the scripts, then the screen goes.
    EXPECT_GT(ceilings[1].second, At(log, "sdk init success")) << log;
    EXPECT_LT(ceilings[1].second, At(log, "version check: start")) << log;
    EXPECT_GT(ceilings[5].second, At(log, "version check: entering the game")) << log;
    EXPECT_LT(ceilings[6].second, At(log, "core: the game scripts start")) << log;
    EXPECT_GT(ceilings[7].second, At(log, "core: the game scripts start")) << log;
    const size_t removed = At(log, "update screen: removed");
    ASSERT_NE(removed, std::string::npos) << log;
    EXPECT_GT(removed, ceilings[7].second) << log;
  }
}

TEST_F(BootE2eTest, AContentUpdateReplacesExactlyTheStaleArchivesAndRunsTheNewScript) {
  Pack("1.0.1");
  Serve();
  int code = -1;
  auto log = RunHost("3", &code);
  ASSERT_EQ(code, 0) << log;
  ASSERT_NE(At(log, "lander: the game is running"), std::string::npos) << log;
  const auto before = CachedArchives();
  ASSERT_EQ(before.size(), kGameArchives.size());
  const size_t servedBefore = ReadFile(serveLog()).size();

  // The studio changes one script and one text, and publishes a new version.
  auto lander = ReadFile(this->lander());
  lander += "\nconsole.log('lander: the second release is here');\n";
  WriteFile(this->lander(), lander);
  WriteFile(src() / "res" / "txt" / "notice.txt", "Version two of the notice.\n");
  // File times of the cache have a coarse grain on some file systems: make a change visible.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Pack("1.0.2");

  log = RunHost("3", &code);
  EXPECT_EQ(code, 0) << log;
  EXPECT_NE(At(log, "version check: entering the game with resource version 1.0.2"),
            std::string::npos)
      << log;
  EXPECT_NE(At(log, "lander: the second release is here"), std::string::npos) << log;
  EXPECT_NE(At(log, "lander: notice says \"Version two of the notice.\""), std::string::npos)
      << log;
  EXPECT_NE(At(log, "core: helper modules ready"), std::string::npos) << log;
  EXPECT_NE(At(log, "lander: logo loaded (64x32)"), std::string::npos) << log;

  // Only the two changed archives went over the wire again.
  const auto served = ReadFile(serveLog()).substr(servedBefore);
  EXPECT_EQ(Count(served, "GET /res/res/js/lander.qvx 200"), 1u) << served;
  EXPECT_EQ(Count(served, "GET /res/res/txt/notice.qvx 200"), 1u) << served;
  EXPECT_EQ(Count(served, ".qvx"), 2u) << served;

  // The unchanged archives are the very files of the first run; the changed ones are new.
  const auto after = CachedArchives();
  ASSERT_EQ(after.size(), kGameArchives.size());
  for (auto name : {"res/js/core.qvx", "res/js/util.qvx", "res/img/logo.qvx"}) {
    ASSERT_TRUE(after.count(name)) << name;
    EXPECT_EQ(after.at(name), before.at(name)) << name << " was written again";
  }
  EXPECT_NE(ReadFile(data() / "res" / "txt" / "notice.qvx").find("Version two"), std::string::npos);
  EXPECT_EQ(ReadFile(data() / "version.txt").substr(0, 5), "1.0.2");
}

TEST_F(BootE2eTest, AContentServerDownAtStartIsRetriedThenARestartIsOfferedWithTheCacheEmpty) {
  Pack("1.0.1");
  // A port that was free a moment ago and has nobody listening now.
  Serve();
  server.Stop();
  // Three attempts a quarter, then half a second apart, so that the offer comes within the run.
  settings = dir.path() / "settings.json";
  WriteFile(settings, "{\"version_check_attempts\": 3, \"version_check_retry_delay\": 0.25}");
  int code = -1;
  auto log = RunHost("3", &code);
  EXPECT_EQ(code, 0) << log;
  // The retries, each said, then the restart offer.
  const std::vector<std::string> order = {
      "version check: start",
      "app_version.txt could not be had (attempt 1 of 3); trying again in 0.25 s",
      "app_version.txt could not be had (attempt 2 of 3); trying again in 0.5 s",
      "version check stopped (load app version fail: app_version.txt could not be had in 3 "
      "attempts); a restart is the way on",
      "游戏退出了！！",
  };
  size_t last = 0;
  for (auto& line : order) {
    const size_t at = At(log, line);
    ASSERT_NE(at, std::string::npos) << line << "\n" << log;
    EXPECT_GE(at, last) << line << " is out of order\n" << log;
    last = at;
  }
  EXPECT_EQ(Count(log, "could not be had (attempt"), 2u) << log;
  EXPECT_EQ(At(log, "entering the game"), std::string::npos) << log;
  EXPECT_EQ(At(log, "core:"), std::string::npos) << log;
  EXPECT_TRUE(CachedArchives().empty());
  for (auto name : {"app_version.txt", "version.txt", "vs.bytes", "vs1.bytes"})
    EXPECT_FALSE(fs::exists(data() / name)) << name;
  settings.clear();

  // With the server back, the next start on the same data folder boots the game.
  Serve();
  log = RunHost("3", &code);
  EXPECT_EQ(code, 0) << log;
  EXPECT_NE(At(log, "version check: entering the game with resource version 1.0.1"),
            std::string::npos)
      << log;
  EXPECT_NE(At(log, "lander: the game is running"), std::string::npos) << log;
  EXPECT_EQ(CachedArchives().size(), kGameArchives.size());
}

TEST_F(BootE2eTest, AContentServerThatComesUpDuringTheBootIsReachedByTheRetries) {
  Pack("1.0.1");
  Serve();
  const std::string was = port;
  server.Stop();

  const auto logFile = dir.path() / "host.log";
  Process host;
  ASSERT_TRUE(host.Start(HostArgs("8", logFile), dir.path() / "host.out"));
  // The first attempt has failed against nobody: the host waits for its first retry.
  const std::string firstRetry = "app_version.txt could not be had (attempt 1 of 6); trying again in 1 s";
  ASSERT_TRUE(WaitFor([&] {
    return fs::exists(logFile) && ReadFile(logFile).find(firstRetry) != std::string::npos;
  })) << (fs::exists(logFile) ? ReadFile(logFile) : std::string());
  // The server comes up on the same port, well within the attempts.
  Serve(was);
  ASSERT_EQ(port, was);
  EXPECT_EQ(host.Wait(std::chrono::seconds(120)), 0);
  const auto log = ReadFile(logFile);
  EXPECT_NE(At(log, "version check: entering the game with resource version 1.0.1"),
            std::string::npos)
      << log;
  EXPECT_LT(At(log, firstRetry), At(log, "version check: entering the game")) << log;
  EXPECT_EQ(At(log, "a restart is the way on"), std::string::npos) << log;
  EXPECT_NE(At(log, "lander: the game is running"), std::string::npos) << log;
  EXPECT_EQ(CachedArchives().size(), kGameArchives.size());
}

TEST_F(BootE2eTest, ATruncatedArchiveOnTheServerIsRefusedAndNeverCached) {
  Pack("1.0.1");
  // The server's logo archive loses its tail; the manifest still lists the whole one.
  const auto logo = content() / "res" / "img" / "logo.qvx";
  const auto whole = fs::file_size(logo);
  fs::resize_file(logo, whole / 2);
  Serve();
  int code = -1;
  const auto log = RunHost("3", &code);
  EXPECT_EQ(code, 0) << log;
  EXPECT_NE(At(log, "[Error] archive memory: body size"), std::string::npos) << log;
  EXPECT_EQ(At(log, "lander: logo loaded"), std::string::npos) << log;
  // The rest of the game goes on, and nothing of the broken archive is kept.
  EXPECT_NE(At(log, "lander: notice says"), std::string::npos) << log;
  EXPECT_NE(At(log, "lander: the game is running"), std::string::npos) << log;
  const auto served = ReadFile(serveLog());
  EXPECT_GE(Count(served, "GET /res/res/img/logo.qvx"), 2u) << "no retry\n" << served;
  EXPECT_FALSE(fs::exists(data() / "res" / "img" / "logo.qvx"));
  EXPECT_EQ(CachedArchives().size(), kGameArchives.size() - 1);
}

TEST_F(BootE2eTest, AScriptErrorReachesTheReportCollectorAsJson) {
  // The game's scripts throw from a timer once the game runs.
  auto lander = ReadFile(this->lander());
  lander += "\nsetTimeout(function () { throw new Error('lander: a deliberate error'); }, 200);\n";
  WriteFile(this->lander(), lander);
  Pack("1.0.1");
  Serve();
  // A free port for the collector (which has no port file of its own).
  const std::string reportPort = FreePort(dir.path());
  ASSERT_FALSE(reportPort.empty());

  const auto reports = dir.path() / "reports.jsonl";
  const auto collectorLog = dir.path() / "collector.log";
  Process collector;
  ASSERT_TRUE(collector.Start({ZARVO_DEMO_SERVER_BIN, "reports", "--port", reportPort, "--out",
                               reports.string()},
                              collectorLog));
  ASSERT_TRUE(WaitFor([&] {
    return fs::exists(collectorLog) &&
           ReadFile(collectorLog).find("report collector on") != std::string::npos;
  })) << ReadFile(collectorLog);
  logUrl = "http://127.0.0.1:" + reportPort + "/report";

  int code = -1;
  const auto log = RunHost("3", &code);
  EXPECT_EQ(code, 0) << log;
  EXPECT_NE(At(log, "[Exception] timer: Error: lander: a deliberate error"), std::string::npos)
      << log;
  ASSERT_TRUE(WaitFor([&] {
    return fs::exists(reports) && ReadFile(reports).find("deliberate") != std::string::npos;
  })) << ReadFile(collectorLog);
  collector.Stop();

  // One JSON object a line; the script error's is there with its stack and the versions.
  const auto text = ReadFile(reports);
  bool found = false;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    const auto line = text.substr(begin, end - begin);
    begin = end + 1;
    if (line.empty()) continue;
    const auto report = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << line;
    const auto msg = report.value("msg", std::string());
    if (msg.find("lander: a deliberate error") == std::string::npos) continue;
    found = true;
    EXPECT_EQ(msg.rfind("[Exception]", 0), 0u) << msg;
    EXPECT_NE(msg.find("[Stack]Error: lander: a deliberate error"), std::string::npos) << msg;
    EXPECT_EQ(report.value("resVersion", std::string()), "1.0.1") << line;
    EXPECT_FALSE(report.value("version", std::string()).empty()) << line;
    EXPECT_FALSE(report.value("time", std::string()).empty()) << line;
  }
  EXPECT_TRUE(found) << text;
}

// A new signing key; returns its public key in hex, as the setting manifest_public_key takes it.
std::string Keygen(const fs::path& pem) {
  const auto out = pem.string() + ".out";
  if (RunToEnd({ZARVO_PACK_BIN, "keygen", "-o", pem.string()}, out) != 0) return "";
  std::string hex = ReadFile(out);
  while (!hex.empty() && (hex.back() == '\n' || hex.back() == ' ')) hex.pop_back();
  return hex;
}

TEST_F(BootE2eTest, AManifestSignedByAnotherKeyStopsTheVersionCheck) {
  const auto studio = Keygen(dir.path() / "studio.pem");
  const auto other = Keygen(dir.path() / "other.pem");
  ASSERT_EQ(studio.size(), 64u) << studio;
  ASSERT_EQ(other.size(), 64u) << other;
  Pack("1.0.1", (dir.path() / "studio.pem").string());
  ASSERT_TRUE(fs::exists(content() / "vs.bytes.sig"));
  Serve();
  settings = dir.path() / "settings.json";

  // The host trusts another key: the manifest is refused and nothing is cached.
  WriteFile(settings, "{\"manifest_public_key\": \"" + other + "\"}");
  int code = -1;
  auto log = RunHost("3", &code);
  EXPECT_EQ(code, 0) << log;
  EXPECT_NE(At(log, "the signature does not match"), std::string::npos) << log;
  EXPECT_NE(At(log, "a restart is the way on"), std::string::npos) << log;
  EXPECT_EQ(At(log, "entering the game"), std::string::npos) << log;
  EXPECT_EQ(At(log, "core:"), std::string::npos) << log;
  EXPECT_TRUE(CachedArchives().empty());
  EXPECT_EQ(Count(ReadFile(serveLog()), ".qvx"), 0u);

  // The studio's own key: the same content boots, with no warning about a missing key.
  WriteFile(settings, "{\"manifest_public_key\": \"" + studio + "\"}");
  log = RunHost("3", &code);
  EXPECT_EQ(code, 0) << log;
  EXPECT_EQ(At(log, "no manifest_public_key is set"), std::string::npos) << log;
  EXPECT_NE(At(log, "version check: entering the game with resource version 1.0.1"),
            std::string::npos)
      << log;
  EXPECT_NE(At(log, "lander: the game is running"), std::string::npos) << log;
  EXPECT_EQ(CachedArchives().size(), kGameArchives.size());
}

// A free loopback port for a server the test starts next, as text ("" when none was found).
std::string FreePort(const fs::path& /*work*/) {
  const int port = zarvo::test::FreeLoopbackPort();
  return port > 0 ? std::to_string(port) : "";
}

// The origin as deploy/nginx.conf serves it (docs/operations.md), with the host keying its
// requests by the release (cdn_query "version"): gzip, the version files always asked again,
// everything else cacheable for a year under its release's key, the history never served.
TEST_F(BootE2eTest, TheSameContentServedByTheDeployedNginxConfigBootsAlike) {
  const fs::path nginx = "/usr/sbin/nginx";
  if (!fs::exists(nginx)) GTEST_SKIP() << "nginx is not installed (./run setup installs it)";
  Pack("1.0.1");
  port = FreePort(dir.path());
  ASSERT_FALSE(port.empty());
  WriteFile(content() / ".zarvo-releases/000001/release.json", "{}");  // as publish keeps it

  auto origin = ReadFile(fs::path(ZARVO_DEMO_DIR).parent_path() / "deploy/nginx.conf");
  ASSERT_FALSE(origin.empty());
  for (const auto& [name, value] : {std::pair<std::string, std::string>{"@LISTEN@", "127.0.0.1:" + port},
                                    {"@ORIGIN@", content().string()}}) {
    for (size_t at = origin.find(name); at != std::string::npos; at = origin.find(name, at))
      origin.replace(at, name.size(), value);
  }
  const auto d = dir.path().string();
  WriteFile(dir.path() / "origin.conf", origin);
  fs::create_directories(dir.path() / "nginx-tmp");
  const auto conf = dir.path() / "nginx.conf";
  WriteFile(conf, "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + d +
                      "/nginx.pid;\nerror_log " + d + "/nginx-error.log;\n"
                      "events { worker_connections 64; }\n"
                      "http {\n  access_log " + d + "/nginx-access.log;\n"
                      "  client_body_temp_path " + d + "/nginx-tmp;\n"
                      "  proxy_temp_path " + d + "/nginx-tmp;\n"
                      "  fastcgi_temp_path " + d + "/nginx-tmp;\n"
                      "  uwsgi_temp_path " + d + "/nginx-tmp;\n"
                      "  scgi_temp_path " + d + "/nginx-tmp;\n"
                      "  include " + d + "/origin.conf;\n}\n");
  Process web;
  ASSERT_TRUE(web.Start({nginx.string(), "-c", conf.string(), "-p", d}, dir.path() / "nginx.out"));
  ASSERT_TRUE(WaitFor([&] {
    return RunToEnd({"/usr/bin/curl", "-sf", "-o", "/dev/null", cdn() + "version.txt"},
                    dir.path() / "curl.out") == 0;
  })) << ReadFile(dir.path() / "nginx.out") << ReadFile(dir.path() / "nginx-error.log");
  // The headers each kind of file gets.
  auto headers = [&](const std::string& path) {
    RunToEnd({"/usr/bin/curl", "-s", "-o", "/dev/null", "-D", (dir.path() / "headers").string(), cdn() + path},
             dir.path() / "curl.out");
    return ReadFile(dir.path() / "headers");
  };
  EXPECT_NE(headers("version.txt?2026").find("Cache-Control: no-cache"), std::string::npos) << headers("version.txt");
  EXPECT_NE(headers("app_version.txt").find("Cache-Control: no-cache"), std::string::npos);
  EXPECT_NE(headers("res/js/core.qvx?v=1.0.1").find("Cache-Control: public, max-age=31536000, immutable"),
            std::string::npos)
      << headers("res/js/core.qvx?v=1.0.1");
  EXPECT_NE(headers("res/js/core.qvx?12%2F25").find("Cache-Control: no-cache"), std::string::npos);
  EXPECT_NE(headers(".zarvo-releases/000001/release.json").find(" 404"), std::string::npos);

  settings = dir.path() / "settings.json";
  WriteFile(settings, "{\"cdn_query\": \"version\"}");
  int code = -1;
  auto log = RunHost("3", &code);
  EXPECT_EQ(code, 0) << log;
  EXPECT_NE(At(log, "version check: entering the game with resource version 1.0.1"),
            std::string::npos)
      << log;
  EXPECT_NE(At(log, "core: helper modules ready"), std::string::npos) << log;
  EXPECT_NE(At(log, "lander: notice says \"欢迎来到 Zarvo 演示。\""), std::string::npos) << log;
  EXPECT_NE(At(log, "lander: logo loaded (64x32)"), std::string::npos) << log;
  EXPECT_NE(At(log, "lander: the game is running"), std::string::npos) << log;
  EXPECT_EQ(Count(log, "[Error]"), 0u) << log;
  EXPECT_EQ(CachedArchives().size(), kGameArchives.size());
  // The host's requests (the test's own header checks above were curl's).
  auto hostRequests = [&] {
    std::istringstream lines(ReadFile(dir.path() / "nginx-access.log"));
    std::string out;
    for (std::string line; std::getline(lines, line);)
      if (line.find("curl/") == std::string::npos) out += line + "\n";
    return out;
  };
  const auto access = hostRequests();
  // Every archive and the manifest under the release's key; the version text under a time stamp.
  EXPECT_EQ(Count(access, "GET /res/res/js/core.qvx?v=1.0.1 "), 1u) << access;
  EXPECT_EQ(Count(access, ".qvx?v=1.0.1 "), kGameArchives.size()) << access;
  EXPECT_EQ(Count(access, "GET /res/vs.bytes?v=1.0.1 "), 1u) << access;
  EXPECT_EQ(Count(access, "GET /res/version.txt?v="), 0u) << access;
  {
    const size_t line = access.find("GET /res/res/js/core.qvx?");
    ASSERT_NE(line, std::string::npos);
    const size_t status = access.find("\" 200 ", line);
    ASSERT_NE(status, std::string::npos) << access;
    const auto sent = std::stoull(access.substr(status + 6));
    EXPECT_LT(sent, fs::file_size(content() / "res" / "js" / "core.qvx")) << "not gzipped\n" << access;
  }

  // A second start with the same version fetches no archive again.
  log = RunHost("3", &code);
  EXPECT_EQ(code, 0) << log;
  EXPECT_NE(At(log, "lander: the game is running"), std::string::npos) << log;
  EXPECT_EQ(Count(hostRequests(), ".qvx?"), kGameArchives.size());
}

class GameServerE2eTest : public BootE2eTest, public ::testing::WithParamInterface<bool> {};

// false: one conversation; true: the server drops the first connection for a bad frame, the
// scripts see onClose and connect again.
TEST_P(GameServerE2eTest, TheScriptsHoldAFramedConversationWithTheDemoGameServer) {
  const bool breakFirst = GetParam();
  const auto gamePort = FreePort(dir.path());
  const auto webPort = FreePort(dir.path());
  ASSERT_FALSE(gamePort.empty());
  ASSERT_FALSE(webPort.empty());
  ASSERT_NE(gamePort, webPort);
  // The game's scripts frame a ping in the demo protocol (a 4-byte little-endian length, then
  // JSON), cut the server's messages out of what arrives, and say goodbye after the pong.
  auto lander = ReadFile(this->lander());
  lander += R"JS(
(function () {
  var sm = host.Zarvo.SocketManager.Inst!;
  var pending: number[] = [];
  function frame(obj: object) {
    var body = unescape(encodeURIComponent(JSON.stringify(obj)));
    var out = new Uint8Array(4 + body.length);
    var n = body.length;
    out[0] = n & 255; out[1] = (n >> 8) & 255; out[2] = (n >> 16) & 255; out[3] = (n >> 24) & 255;
    for (var i = 0; i < body.length; i++) out[4 + i] = body.charCodeAt(i);
    return out.buffer;
  }
  var opens = 0;
  sm.onOpen = function () {
    opens += 1;
    console.log('net: open');
    // With BREAK_FIRST, the first connection gets a frame of length 0: a protocol error.
    if (BREAK_FIRST && opens === 1) sm.SendToServer(new Uint8Array(4).buffer);
    else sm.SendToServer(frame({ t: 'ping', id: 7 }));
  };
  sm.onReceive = function (buf: ArrayBuffer) {
    var b = new Uint8Array(buf);
    for (var i = 0; i < b.length; i++) pending.push(b[i]);
    while (pending.length >= 4) {
      var n = pending[0] | (pending[1] << 8) | (pending[2] << 16) | (pending[3] << 24);
      if (pending.length < 4 + n) break;
      var body = String.fromCharCode.apply(null, pending.slice(4, 4 + n));
      pending = pending.slice(4 + n);
      var msg = JSON.parse(decodeURIComponent(escape(body)));
      console.log('net: got ' + msg.t + (msg.id !== undefined ? ' ' + msg.id : ''));
      if (msg.t === 'pong') sm.SendToServer(frame({ t: 'bye' }));
    }
  };
  sm.onClose = function (code: number) {
    console.log('net: closed with code ' + code);
    pending = [];
    if (BREAK_FIRST && opens === 1) sm.Connect('127.0.0.1', GAME_PORT);
  };
  sm.Connect('127.0.0.1', GAME_PORT);
})();
)JS";
  for (size_t at; (at = lander.find("GAME_PORT")) != std::string::npos;)
    lander.replace(at, 9, gamePort);
  for (size_t at; (at = lander.find("BREAK_FIRST")) != std::string::npos;)
    lander.replace(at, 11, breakFirst ? "true" : "false");
  WriteFile(this->lander(), lander);
  Pack("1.0.1");
  Serve();
  Process game;
  const auto gameLog = dir.path() / "game.log";
  ASSERT_TRUE(game.Start({ZARVO_DEMO_SERVER_BIN, "game", "--port", gamePort, "--http-port", webPort,
                          "--chat-every", "0"},
                         gameLog));
  ASSERT_TRUE(WaitFor([&] {
    return RunToEnd({"/usr/bin/curl", "-sf", "-o", "/dev/null",
                     "http://127.0.0.1:" + webPort + "/api/notice"},
                    dir.path() / "curl.out") == 0;
  })) << ReadFile(gameLog);

  int code = -1;
  const auto log = RunHost("3", &code);
  EXPECT_EQ(code, 0) << log;
  std::vector<std::string> order = {"net: open", "net: got welcome"};
  if (breakFirst) {
    order.insert(order.end(), {"net: closed with code", "net: open", "net: got welcome"});
  }
  order.insert(order.end(), {"net: got pong 7", "net: closed with code"});
  size_t last = 0;
  for (auto& line : order) {
    const size_t at = log.find(line, last);
    ASSERT_NE(at, std::string::npos) << line << " (in order)\n" << log;
    last = at + line.size();
  }
  EXPECT_EQ(Count(log, "net: open"), breakFirst ? 2u : 1u) << log;
  EXPECT_EQ(Count(log, "net: got welcome"), breakFirst ? 2u : 1u) << log;
  EXPECT_EQ(Count(log, "net: got pong"), 1u) << log;
  EXPECT_EQ(Count(log, "net: closed"), breakFirst ? 2u : 1u) << log;
}

INSTANTIATE_TEST_SUITE_P(Conversations, GameServerE2eTest, ::testing::Bool());

// The demo game's own connection (demo/game/src/net.ts) outlives its server: when the game
// server goes away the scripts see onClose with its code and connect again, and the new
// server's conversation picks up.
TEST_F(BootE2eTest, TheDemoGameConnectsAgainWhenItsGameServerGoesAway) {
  const auto gamePort = FreePort(dir.path());
  const auto webPort = FreePort(dir.path());
  ASSERT_FALSE(gamePort.empty() || webPort.empty());
  ASSERT_NE(gamePort, webPort);
  GameSettings(gamePort, "");
  Pack("1.0.1");
  Serve();
  const auto startServer = [&](Process& p, const fs::path& log) {
    ASSERT_TRUE(p.Start({ZARVO_DEMO_SERVER_BIN, "game", "--port", gamePort, "--http-port", webPort,
                         "--chat-every", "0"},
                        log));
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("game server on") != std::string::npos; }))
        << ReadFile(log);
  };
  Process first, second, host;
  startServer(first, dir.path() / "game1.log");
  const auto log = dir.path() / "host.log";
  ASSERT_TRUE(host.Start(HostArgs("10", log), dir.path() / "host.out"));
  ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("net: pong 1") != std::string::npos; })) << ReadFile(log);

  first.Stop();
  ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("net: the connection closed (code ") != std::string::npos; }))
      << ReadFile(log);
  startServer(second, dir.path() / "game2.log");
  ASSERT_TRUE(WaitFor([&] {
    const auto text = ReadFile(log);
    const size_t again = text.find("net: connected (connection ");
    return again != std::string::npos && text.find("net: welcome", again) != std::string::npos;
  })) << ReadFile(log);
  EXPECT_EQ(host.Wait(std::chrono::seconds(60)), 0);

  const auto text = ReadFile(log);
  const size_t closed = text.find("net: the connection closed (code ");
  ASSERT_NE(closed, std::string::npos);
  // The code is the socket's error code, a number; then the scripts wait and connect again.
  const size_t code = closed + std::string("net: the connection closed (code ").size();
  EXPECT_TRUE(code < text.size() && (std::isdigit(static_cast<unsigned char>(text[code])) || text[code] == '-')) << text;
  const size_t again = text.find("net: connecting to 127.0.0.1:" + gamePort, closed);
  ASSERT_NE(again, std::string::npos) << text;
  EXPECT_NE(text.find("net: welcome \"Zarvo demo server\"", again), std::string::npos) << text;
  EXPECT_NE(ReadFile(dir.path() / "game2.log").find("game: player 1 connected"), std::string::npos);
  // The lobby kept running through it.
  EXPECT_NE(text.find("lander: the game is running"), std::string::npos) << text;
}

// The lobby as the player sees it: a picture of the screen (--screenshot) after the scripted
// tour clicked the chat's shop link (ZRichTextField.executeLink → LinkAction): the shop panel
// is open over the lobby, the moon hills of the background package are drawn, and the beacon
// loader is tinted.
TEST_F(BootE2eTest, TheChatsShopLinkOpensTheShopPanelOverTheLobbyOnScreen) {
  const auto gamePort = FreePort(dir.path());
  const auto webPort = FreePort(dir.path());
  ASSERT_FALSE(gamePort.empty() || webPort.empty());
  ASSERT_NE(gamePort, webPort);
  GameSettings(gamePort, webPort, /*tourClickLinkAfterMs=*/1500);
  Pack("1.0.1");
  Serve();
  Process gameServer;
  const auto gameLog = dir.path() / "game.log";
  ASSERT_TRUE(gameServer.Start({ZARVO_DEMO_SERVER_BIN, "game", "--port", gamePort, "--http-port", webPort,
                                "--chat-every", "0.2"},
                               gameLog));
  ASSERT_TRUE(WaitFor([&] { return ReadFile(gameLog).find("game server on") != std::string::npos; }));

  const auto log = dir.path() / "host.log", picture = dir.path() / "lobby.png";
  auto args = HostArgs("5", log);
  args.insert(args.end(), {"--screenshot", picture.string()});
  ASSERT_EQ(RunToEnd(args, dir.path() / "host.out"), 0) << ReadFile(dir.path() / "host.out");
  const auto text = ReadFile(log);
  const size_t tour = At(text, "lander: the tour clicks the chat's first link");
  ASSERT_NE(tour, std::string::npos) << text;
  EXPECT_NE(text.find("lobby: link \"shop\" clicked (fuel)", tour), std::string::npos) << text;
  EXPECT_NE(text.find("lobby: the shop panel is open (fuel)", tour), std::string::npos) << text;

  int w = 0, h = 0, n = 0;
  unsigned char* pixels = stbi_load(picture.c_str(), &w, &h, &n, 4);
  ASSERT_NE(pixels, nullptr) << "no picture";
  std::unique_ptr<unsigned char, void (*)(void*)> owned(pixels, stbi_image_free);
  ASSERT_EQ(w, 1136);
  ASSERT_EQ(h, 640);
  auto at = [&](int x, int y) {
    const unsigned char* p = pixels + (size_t(y) * size_t(w) + size_t(x)) * 4;
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  const auto border = at(309, 300);  // the shop panel's gold frame, over the mission list
  EXPECT_GT(border[0], 200);
  EXPECT_GT(border[1], 150);
  EXPECT_LT(border[2], 110);
  const auto hills = at(700, 620);   // the background package's hills, grey, over the dark night
  EXPECT_GT(hills[0], 70);
  EXPECT_GT(hills[2], 70);
  const auto beacon = at(1072, 58);  // the white star, tinted gold or blue by the scripts
  EXPECT_FALSE(beacon[0] > 230 && beacon[1] > 230 && beacon[2] > 230)
      << beacon[0] << "," << beacon[1] << "," << beacon[2];
  EXPECT_GT(std::max({beacon[0], beacon[1], beacon[2]}), 150);
  // The panel is opaque: below its offer, over the chat's lines, only its own colour (#1A1030).
  int other = 0;
  for (int x = 480; x < 820; ++x) {
    const auto p = at(x, 360);
    if (std::abs(p[0] - 0x1A) > 3 || std::abs(p[1] - 0x10) > 3 || std::abs(p[2] - 0x30) > 3) ++other;
  }
  EXPECT_EQ(other, 0) << "the chat shows through the shop panel";
  if (const char* keep = std::getenv("ZARVO_SCREENSHOT_DIR"))
    fs::copy_file(picture, fs::path(keep) / "e2e-lobby-shop.png", fs::copy_options::overwrite_existing);
}

TEST_F(BootE2eTest, TheScriptsCallTheDemoServersJsonEndpoints) {
  const auto gamePort = FreePort(dir.path());
  const auto webPort = FreePort(dir.path());
  ASSERT_FALSE(gamePort.empty());
  ASSERT_FALSE(webPort.empty());
  ASSERT_NE(gamePort, webPort);
  const std::string web = "http://127.0.0.1:" + webPort + "/";
  auto lander = ReadFile(this->lander());
  lander += "\nvar Http = host.Zarvo.HttpManager;\n"
            "Http.Get('" + web + "api/notice', function (r: any) {\n"
            "  var notice = r.IsSuccess ? JSON.parse(r.data) : null;\n"
            "  console.log('http: notice ' + r.code + ' ' + (notice ? notice.title + ' / ' +\n"
            "      notice.lines.length + ' lines / ' + notice.lines[0] : r.state));\n"
            "});\n"
            "Http.Post('" + web + "api/echo', JSON.stringify({ role: 'pilot', level: 3 }),\n"
            "  function (r: any) { console.log('http: echo ' + r.code + ' ' + r.data); });\n"
            "Http.Get('" + web + "api/missing', function (r: any) {\n"
            "  console.log('http: missing ' + r.code + ' ' + r.IsSuccess); }, 0);\n";
  WriteFile(this->lander(), lander);
  Pack("1.0.1");
  Serve();
  Process game;
  const auto gameLog = dir.path() / "game.log";
  ASSERT_TRUE(game.Start({ZARVO_DEMO_SERVER_BIN, "game", "--port", gamePort, "--http-port", webPort,
                          "--chat-every", "0"},
                         gameLog));
  ASSERT_TRUE(WaitFor([&] {
    return RunToEnd({"/usr/bin/curl", "-sf", "-o", "/dev/null", web + "api/notice"},
                    dir.path() / "curl.out") == 0;
  })) << ReadFile(gameLog);

  int code = -1;
  const auto log = RunHost("3", &code);
  EXPECT_EQ(code, 0) << log;
  EXPECT_NE(At(log, "http: notice 200 Zarvo demo / 2 lines / Welcome, pilot."), std::string::npos)
      << log;
  EXPECT_NE(At(log, "http: echo 200 {\"role\":\"pilot\",\"level\":3}"), std::string::npos) << log;
  EXPECT_NE(At(log, "http: missing 404 false"), std::string::npos) << log;
}

}  // namespace
