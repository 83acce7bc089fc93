// The e2e tests' shared ground: the demo content packed by zarvo-pack, served over loopback
// HTTP by zarvo-pack serve, and zarvo-host run headless on a data folder, each a real process.
#pragma once

#include <gtest/gtest.h>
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

#include "support/child.h"
#include "support/engine_fixture.h"
#include "support/lines.h"
#include "support/process.h"

namespace zarvo::e2e {

namespace fs = std::filesystem;
using zarvo::test::Child;
using zarvo::test::LinesInOrder;
using zarvo::test::ReadFile;
using zarvo::test::TempDir;
using zarvo::test::WriteFile;

// Polls `pred` until it holds, at most ten seconds.
template <class Pred>
bool WaitFor(Pred pred) {
  for (int i = 0; i < 500; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return pred();
}

inline int RunToEnd(const std::vector<std::string>& argv, const fs::path& output) {
  Child p;
  if (!p.Start(argv, output)) return -1;
  return p.Wait(std::chrono::seconds(120));
}

inline size_t Count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// Position of `needle` in `text`, npos when absent.
inline size_t At(const std::string& text, const std::string& needle) { return text.find(needle); }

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
  Child server;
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

  // The demo's game server on gamePort (its web API on webPort, a chat line every chatEvery
  // seconds, 0: none), started and listening; its output goes to log.
  void StartGameServer(Child& server, const std::string& gamePort, const std::string& webPort,
                       const std::string& chatEvery, const fs::path& log) {
    ASSERT_TRUE(server.Start({ZARVO_DEMO_SERVER_BIN, "game", "--port", gamePort, "--http-port", webPort,
                              "--chat-every", chatEvery},
                             log));
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("game server on") != std::string::npos; }))
        << ReadFile(log);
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

  // A headless run; frames are drawn only for a run that takes a picture (`drawn`).
  std::vector<std::string> HostArgs(const std::string& seconds, const fs::path& log, bool drawn = false) {
    std::vector<std::string> args = {ZARVO_HOST_BIN, "--headless", "--assets", assets().string(), "--data",
                             data().string(), "--cdn", cdn(), "--log-url", logUrl, "--fixed-dt", "0.016", "--seconds",
                             seconds, "--log-file", log.string()};
    if (!drawn) args.push_back("--no-draw");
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

// A free loopback port for a server the test starts next, as text ("" when none was found).
inline std::string FreePort(const fs::path& /*work*/) {
  const int port = zarvo::test::FreeLoopbackPort();
  return port > 0 ? std::to_string(port) : "";
}

// A new signing key; returns its public key in hex, as the setting manifest_public_key takes it.
inline std::string Keygen(const fs::path& pem) {
  const auto out = pem.string() + ".out";
  if (RunToEnd({ZARVO_PACK_BIN, "keygen", "-o", pem.string()}, out) != 0) return "";
  std::string hex = ReadFile(out);
  while (!hex.empty() && (hex.back() == '\n' || hex.back() == ' ')) hex.pop_back();
  return hex;
}

// The update screen's ceilings as the log gives them, in order, with where each line is.
inline std::vector<std::pair<int, size_t>> Ceilings(const std::string& log) {
  std::vector<std::pair<int, size_t>> out;
  const std::string needle = "update screen: ceiling ";
  for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1))
    out.emplace_back(std::atoi(log.c_str() + at + needle.size()), at);
  return out;
}

// The archives the demo game loads on its way to the lobby.
inline const std::vector<std::string> kGameArchives = {
    "js/core", "js/lander", "js/util",  "js/framing", "js/net", "js/chat",             "js/lobby", "js/settings",
    "txt/notice", "img/logo", "ui/bg", "ui/lobby", "ui/bg/bg_atlas0.png", "sk/critter"};

}  // namespace zarvo::e2e
