// The demo game's own servers end to end: its game server conversation, a server that goes
// away, the web server's JSON endpoints, the error reports, and the lobby on screen.
#include "e2e/e2e_fixture.h"

namespace zarvo::e2e {
namespace {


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
  Child collector;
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
  Child game;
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
  ASSERT_TRUE(LinesInOrder(log, order));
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
  const auto startServer = [&](Child& p, const fs::path& log) { StartGameServer(p, gamePort, webPort, "0", log); };
  Child first, second, host;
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
  Child gameServer;
  const auto gameLog = dir.path() / "game.log";
  StartGameServer(gameServer, gamePort, webPort, "0.2", gameLog);
  if (HasFatalFailure()) return;

  const auto log = dir.path() / "host.log", picture = dir.path() / "lobby.png";
  auto args = HostArgs("5", log, /*drawn=*/true);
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
  Child game;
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
}  // namespace zarvo::e2e
