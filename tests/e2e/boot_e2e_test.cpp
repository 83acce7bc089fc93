// The boot of the demo game from a fresh data folder to the running game, stage by stage.
#include "e2e/e2e_fixture.h"

namespace zarvo::e2e {
namespace {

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

  Child gameServer, collector;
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
      "core: helper modules ready (util, framing, net, chat, lobby, settings)",
      "lobby: 10000 missions in a virtual list (6 rows in view, 6 made)",
      "lander: the lobby is on the stage",
      "update screen: ceiling 150 (",
      "lander: the lobby is ready; the update screen is closed",
      "lander: the game is running",
      "update screen: removed",
      "游戏退出了！！",
  };
  ASSERT_TRUE(LinesInOrder(log, order, zarvo::test::Lines::First));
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
  ASSERT_TRUE(LinesInOrder(log, talk));
  // The server's chat lines reach the lobby's rich-text chat panel; their emotes get a face.
  EXPECT_NE(At(log, "chat: server: "), std::string::npos) << "no chat line\n" << log;
  EXPECT_NE(At(log, "lobby: emote \"smile\" shown"), std::string::npos) << log;
  // The skeleton animation from its archive.
  EXPECT_NE(At(log, "lobby: Pip the skeleton is on the stage, playing \"idle\""), std::string::npos) << log;
  EXPECT_EQ(Count(log, "net: the connection closed"), 0u) << log;
  const auto served = ReadFile(gameLog);
  EXPECT_NE(served.find("game: player 1 connected"), std::string::npos) << served;
  EXPECT_NE(served.find("game: player 1 ping 1 -> pong"), std::string::npos) << served;

  // The web server's JSON endpoint over HTTP. The lander asks for the notice before it connects
  // to the game server, and the two run side by side: the notice counts the player when the
  // connection was made before the web server read the request, and not otherwise.
  EXPECT_TRUE(At(log, "http: notice \"Zarvo demo\", 2 lines, 1 players online: Welcome, pilot.") != std::string::npos ||
              At(log, "http: notice \"Zarvo demo\", 2 lines, 0 players online: Welcome, pilot.") != std::string::npos)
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

}  // namespace
}  // namespace zarvo::e2e
