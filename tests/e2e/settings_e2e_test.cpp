// The demo's settings window, missions list and Play cooldown end to end: the content's tour
// scrolls the virtual list of 10,000 missions to row 5,000, presses Play, opens the settings
// window by its button and, through the stage's input as a player would, drags the volume
// slider, picks a language in the combo box's dropdown and types a pilot name, which the game
// server echoes back to the lobby. Checked in the log, the server's output and a picture.
#include "e2e/e2e_fixture.h"

namespace zarvo::e2e {
namespace {

class SettingsE2eTest : public BootE2eTest {
 protected:
  // Adds the tour to the game's settings (config/demo.json).
  void Tour(const nlohmann::json& tour) {
    auto config = nlohmann::json::parse(ReadFile(src() / "config" / "demo.json"));
    config["tour"] = tour;
    WriteFile(src() / "config" / "demo.json", config.dump(2));
  }
};

TEST_F(SettingsE2eTest, TheSettingsWindowSetsVolumeAndLanguageAndTheServerEchoesThePilotsName) {
  const auto gamePort = FreePort(dir.path());
  const auto webPort = FreePort(dir.path());
  ASSERT_FALSE(gamePort.empty() || webPort.empty());
  ASSERT_NE(gamePort, webPort);
  GameSettings(gamePort, webPort);
  Tour({{"missionsAfter", 500}, {"missionsRow", 5000}, {"playAfter", 800}, {"settingsAfter", 1500},
        {"settings", {{"volume", 35}, {"language", "zh"}, {"name", "Nova"}}}});
  Pack("1.0.1");
  Serve();
  Child gameServer;
  const auto gameLog = dir.path() / "game.log";
  StartGameServer(gameServer, gamePort, webPort, "0", gameLog);
  if (HasFatalFailure()) return;

  const auto log = dir.path() / "host.log", picture = dir.path() / "settings.png";
  auto args = HostArgs("5", log, /*drawn=*/true);
  args.insert(args.end(), {"--screenshot", picture.string()});
  ASSERT_EQ(RunToEnd(args, dir.path() / "host.out"), 0) << ReadFile(dir.path() / "host.out");
  const auto text = ReadFile(log);

  // The settings window, used by input: each step in turn, the server's echo last.
  const std::vector<std::string> steps = {
      "lander: the tour presses \"Settings\"",
      "lobby: settings clicked",
      "settings: the window \"Settings\" is open",
      "settings: volume 35% (the sound manager's volume is now 0.35)",
      "settings: language \"zh\" (中文), the window is titled \"设置\"",
      "settings: the pilot name \"Nova\" goes to the game server",
      "net: the game server calls the pilot \"Nova\": Welcome aboard, Nova!",
      "lobby: the pilot is \"Nova\"",
  };
  EXPECT_TRUE(LinesInOrder(text, steps)) << text;
  // The slider moved from the game's starting volume (80%) downwards, through the drag.
  const size_t firstVolume = At(text, "settings: volume ");
  ASSERT_NE(firstVolume, std::string::npos) << text;
  const int first = std::atoi(text.c_str() + firstVolume + std::string("settings: volume ").size());
  EXPECT_LT(first, 80) << text;
  EXPECT_GE(first, 35) << text;
  EXPECT_NE(ReadFile(gameLog).find("game: player 1 is called Nova"), std::string::npos) << ReadFile(gameLog);

  // The virtual list at row 5,000 made only the rows of its view.
  const std::string shows = "lobby: the missions list shows row 5000 first (\"Sea of Tranquillity · 5001\"), ";
  const size_t at = At(text, shows);
  ASSERT_NE(at, std::string::npos) << text;
  const std::string rest = text.substr(at + shows.size(), 80);
  int inView = 0, made = 0;
  ASSERT_EQ(std::sscanf(rest.c_str(), "%d rows in view, %d rows made for 10000 missions", &inView, &made), 2) << rest;
  EXPECT_GE(inView, 5);
  EXPECT_LE(inView, 7);  // 256 pixels of 48-pixel rows
  EXPECT_LE(made, 2 * inView) << rest;
  // The Play button cooled down and came back.
  EXPECT_TRUE(LinesInOrder(text, {"lander: the tour presses \"Play\"", "lobby: Play cools down for 3 s",
                                  "lobby: Play is ready again"}))
      << text;

  // The picture: the window in the middle of the stage (480 x 340 at 328, 150) over the lobby.
  int w = 0, h = 0, n = 0;
  unsigned char* pixels = stbi_load(picture.c_str(), &w, &h, &n, 4);
  ASSERT_NE(pixels, nullptr) << "no picture";
  std::unique_ptr<unsigned char, void (*)(void*)> owned(pixels, stbi_image_free);
  ASSERT_EQ(w, 1136);
  ASSERT_EQ(h, 640);
  auto at2 = [&](int x, int y) {
    const unsigned char* p = pixels + (size_t(y) * size_t(w) + size_t(x)) * 4;
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  struct Probe {
    const char* what;
    int x, y;
    std::array<int, 3> rgb;
  };
  const Probe probes[] = {
      {"the frame's title bar", 328 + 300, 150 + 30, {0x1E, 0x4F, 0xA0}},
      {"the close button", 328 + 444, 150 + 10, {0xA0, 0x30, 0x40}},
      {"the slider's filled bar (35%)", 328 + 180 + 40, 150 + 82, {0x46, 0xC0, 0xF5}},
      {"the slider's empty track", 328 + 180 + 200, 150 + 82, {0x0A, 0x12, 0x24}},
      {"the window's body", 328 + 300, 150 + 300, {0x10, 0x1A, 0x34}},
  };
  for (const auto& p : probes) {
    const auto got = at2(p.x, p.y);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(got[k], p.rgb[k], 6) << p.what << " at " << p.x << "," << p.y << ": " << got[0] << ","
                                       << got[1] << "," << got[2];
  }
  if (const char* keep = std::getenv("ZARVO_SCREENSHOT_DIR"))
    fs::copy_file(picture, fs::path(keep) / "e2e-settings.png", fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace zarvo::e2e
