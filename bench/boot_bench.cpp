// The host as a player starts it: zarvo-host headless on the demo game, with the content server,
// the game server and the report collector on loopback, and a warm cache (one run before the
// measured ones filled the data folder).
//
// - Start to the first frame: the wall time of a one-frame run (start, first frame, shutdown).
// - Start to EnterGame: from the start of the process to the log line that the version check
//   enters the game (the scripts start right after it).
// - Peak memory: the process's peak resident set after 10,000 frames of the lobby (fixed 16 ms
//   steps, frames back to back).
//
// The peer of the two start rows (the floor) is what any host of a scripted game does before
// its first frame: this program started again as a process with --floor, which brings up V8 (a
// platform, an isolate, a context, one script run) and SDL's offscreen video with a software
// renderer (one cleared frame presented), says so on standard error and ends. The demo runs
// with the channel's start-up delay at 0, so nothing in its start is a deliberate wait.
//
// The peer of the memory rows is the same host binary with the same built-in assets and no
// game: no content server, so the update screen stays up and no script runs. Memory is sampled
// over the whole run from /proc (resident, anonymous, proportional, and resident code apart from
// the rest), besides the peak.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>
#include <libplatform/libplatform.h>
#include <v8.h>

#include "bench_ratio.h"
#include "support/child.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kLobbyFrames = 10000;
constexpr const char* kFloorReady = "floor: ready";
std::string g_self;  // this program, for the floor runs

// The floor (see the top): V8 and SDL brought up as a host would, then the end.
int RunFloor() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  v8::V8::InitializeICU();
  std::unique_ptr<v8::Platform> platform = v8::platform::NewDefaultPlatform();
  v8::V8::InitializePlatform(platform.get());
  v8::V8::Initialize();
  v8::Isolate::CreateParams params;
  params.array_buffer_allocator = v8::ArrayBuffer::Allocator::NewDefaultAllocator();
  v8::Isolate* isolate = v8::Isolate::New(params);
  int result = 0;
  {
    v8::Isolate::Scope isolateScope(isolate);
    v8::HandleScope handles(isolate);
    v8::Local<v8::Context> context = v8::Context::New(isolate);
    v8::Context::Scope contextScope(context);
    const char* source = "var lines = []; for (var i = 0; i < 100; i++) lines.push('line ' + i); lines.length";
    v8::Local<v8::Script> script =
        v8::Script::Compile(context, v8::String::NewFromUtf8(isolate, source).ToLocalChecked()).ToLocalChecked();
    result = script->Run(context).ToLocalChecked()->Int32Value(context).FromMaybe(0);
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 2;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1136, 640,
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  if (!renderer) return 3;
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
  std::fprintf(stderr, "%s (%d)\n", kFloorReady, result);
  std::fflush(stderr);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  isolate->Dispose();
  v8::V8::Dispose();
  v8::V8::DisposePlatform();
  delete params.array_buffer_allocator;
  return result == 100 ? 0 : 4;
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A loopback port with nobody listening: bound a moment ago and let go.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

using zarvo::test::Child;

// Everything the measured runs share, made once: the demo's built-in assets and packed content,
// its three servers on free loopback ports, the settings that point the demo at them, a data
// folder warmed by one full run.
struct World {
  fs::path root, assets, content, data, settings;
  std::string cdn, logUrl, error;
  Child contentServer, gameServer, collector;
  int runs = 0;

  World() {
    char pattern[] = "/tmp/zarvo-bench-boot-XXXXXX";
    if (!::mkdtemp(pattern)) {
      error = "no temporary folder";
      return;
    }
    root = pattern;
    assets = root / "assets";
    content = root / "content";
    data = root / "data";
    fs::copy(fs::path(ZARVO_DEMO_DIR) / "builtin", assets, fs::copy_options::recursive);
    fs::copy(ZARVO_BUILTIN_DIR, assets, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    if (fs::exists(ZARVO_GSAP_JS)) {
      fs::create_directories(assets / "js");
      fs::copy_file(ZARVO_GSAP_JS, assets / "js" / "gsap.js", fs::copy_options::overwrite_existing);
    }
    fs::create_directories(data);
    // The demo's own servers on free ports; the demo's settings and its game's config point at
    // them instead of the fixed ports of ./run demo.
    const std::string gamePort = std::to_string(FreePort()), webPort = std::to_string(FreePort()),
                      reportPort = std::to_string(FreePort());
    const fs::path src = root / "src";
    fs::copy(fs::path(ZARVO_DEMO_DIR) / "content", src, fs::copy_options::recursive);
    if (fs::exists(src / "config" / "demo.json")) {
      std::string config = ReadText(src / "config" / "demo.json");
      for (auto [from, to] : {std::pair{"8701", webPort}, std::pair{"8702", gamePort}})
        for (size_t at = config.find(from); at != std::string::npos; at = config.find(from, at + to.size()))
          config.replace(at, 4, to);
      WriteText(src / "config" / "demo.json", config);
    }
    std::vector<std::string> packArgs = {ZARVO_PACK_BIN, "content", src.string(), "-o", content.string(),
                                         "--version", "1.0.0"};
    const fs::path game = fs::path(ZARVO_DEMO_DIR) / "game";
    if (fs::exists(game / "tsconfig.json")) {
      // The game's TypeScript, checked against the host's declarations as ./run demo packs it.
      const fs::path dts = root / "zarvo.d.ts";
      Child emit;
      if (!emit.Start({ZARVO_HOST_BIN, "--emit-dts", dts.string()}, root / "dts.out") ||
          emit.Wait(std::chrono::seconds(60)) != 0) {
        error = "zarvo-host --emit-dts failed: " + ReadText(root / "dts.out");
        return;
      }
      packArgs.insert(packArgs.end(), {"--scripts", game.string(), "--types", dts.string(), "--tsc", ZARVO_TSC});
    }
    if (fs::is_directory(game / "ui")) packArgs.insert(packArgs.end(), {"--ui", (game / "ui").string()});
    Child pack;
    if (!pack.Start(packArgs, root / "pack.out") || pack.Wait(std::chrono::seconds(120)) != 0) {
      error = "zarvo-pack content failed: " + ReadText(root / "pack.out");
      return;
    }
    const fs::path portFile = root / "content.port";
    contentServer.Start({ZARVO_PACK_BIN, "serve", content.string(), "--port", "0", "--port-file",
                         portFile.string()},
                        root / "serve.log");
    std::string port;
    for (int i = 0; i < 500 && port.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (fs::exists(portFile)) port = ReadText(portFile);
      while (!port.empty() && (port.back() == '\n' || port.back() == ' ')) port.pop_back();
    }
    if (port.empty()) {
      error = "the content server did not start";
      return;
    }
    cdn = "http://127.0.0.1:" + port + "/res/";
    gameServer.Start({ZARVO_DEMO_SERVER_BIN, "game", "--port", gamePort, "--http-port", webPort},
                     root / "game.log");
    collector.Start({ZARVO_DEMO_SERVER_BIN, "reports", "--port", reportPort}, root / "reports.log");
    logUrl = "http://127.0.0.1:" + reportPort + "/report";
    const std::map<std::string, std::string> ports = {
        {":8700", ":" + port}, {":8701", ":" + webPort}, {":8702", ":" + gamePort}, {":9001", ":" + reportPort}};
    auto demo = nlohmann::json::parse(ReadText(assets / "settings.json"), nullptr, false);
    nlohmann::json moved = nlohmann::json::object();
    if (demo.is_object()) {
      for (auto& [key, value] : demo.items()) {
        if (!value.is_string()) continue;
        std::string text = value.get<std::string>();
        for (auto& [from, to] : ports)
          for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        if (text != value.get<std::string>()) moved[key] = text;
      }
    }
    // No deliberate wait in the measured starts.
    moved["channel_init_delay"] = 0;
    settings = root / "settings.json";
    WriteText(settings, moved.dump());
    for (int i = 0; i < 250; ++i) {
      if (ReadText(root / "game.log").find("game server on") != std::string::npos &&
          ReadText(root / "reports.log").find("report collector on") != std::string::npos)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The warm-up: one whole boot into the game fills the cache.
    const fs::path log = root / "warm.log";
    Child host;
    auto args = DemoArgs({"--seconds", "4", "--fixed-dt", "0.016", "--log-file", log.string()});
    if (!host.Start(args, root / "warm.out") || host.Wait(std::chrono::seconds(120)) != 0 ||
        ReadText(log).find("version check: entering the game") == std::string::npos ||
        !fs::exists(data / "res")) {
      error = "the demo did not boot to the game:\n" + ReadText(log);
    }
  }

  ~World() {
    contentServer.Stop();
    gameServer.Stop();
    collector.Stop();
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }

  std::vector<std::string> DemoArgs(std::vector<std::string> extra) const {
    std::vector<std::string> args = {ZARVO_HOST_BIN, "--headless", "--assets", assets.string(), "--data",
                                     data.string(), "--cdn", cdn, "--log-url", logUrl, "--settings",
                                     settings.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  // The same host and built-in assets with no game: nobody serves content, so the check never
  // gets past its first file. A data folder of its own, empty at every start.
  std::vector<std::string> NoGameArgs(std::vector<std::string> extra) {
    const fs::path empty = root / ("nogame-data-" + std::to_string(++runs));
    fs::create_directories(empty);
    std::vector<std::string> args = {ZARVO_HOST_BIN, "--headless", "--assets", assets.string(), "--data",
                                     empty.string(), "--cdn",
                                     "http://127.0.0.1:" + std::to_string(FreePort()) + "/res/",
                                     "--log-url", logUrl, "--settings", settings.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
};

World& TheWorld() {
  static World world;
  return world;
}

bool Ready(benchmark::State& state) {
  if (!TheWorld().error.empty()) {
    state.SkipWithError(TheWorld().error.c_str());
    return false;
  }
  return true;
}

// One run to its end per iteration; the iteration's time is the run's wall time.
void TimeRuns(benchmark::State& state, bool game) {
  if (!Ready(state)) return;
  auto& w = TheWorld();
  for (auto _ : state) {
    auto args = game ? w.DemoArgs({"--frames", "1"}) : w.NoGameArgs({"--frames", "1"});
    Child host;
    const auto start = Clock::now();
    if (!host.Start(args, w.root / "run.out") || host.Wait(std::chrono::seconds(60)) != 0) {
      state.SkipWithError("a one-frame run failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_DemoStartToFirstFrame(benchmark::State& state) { TimeRuns(state, true); }

// The floor as a process: to its end, and to its ready line.
void BM_FloorStartToEnd(benchmark::State& state) {
  auto& w = TheWorld();
  for (auto _ : state) {
    Child floor;
    const auto start = Clock::now();
    if (!floor.Start({g_self, "--floor"}, w.root / "floor.out") || floor.Wait(std::chrono::seconds(60)) != 0) {
      state.SkipWithError(("the floor run failed: " + ReadText(w.root / "floor.out")).c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FloorStartToReady(benchmark::State& state) {
  auto& w = TheWorld();
  for (auto _ : state) {
    Child floor;
    const auto start = Clock::now();
    if (!floor.Start({g_self, "--floor"}, w.root / "floor.out", zarvo::test::ChildSetup{.pipeStderr = true}) ||
        !floor.ReadUntil(kFloorReady, std::chrono::seconds(60))) {
      state.SkipWithError("the floor never got ready");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    floor.Wait(std::chrono::seconds(60));
  }
  state.SetItemsProcessed(state.iterations());
}
void BM_NoGameStartToFirstFrame(benchmark::State& state) { TimeRuns(state, false); }

void BM_DemoStartToEnterGame(benchmark::State& state) {
  if (!Ready(state)) return;
  auto& w = TheWorld();
  for (auto _ : state) {
    Child host;
    const auto start = Clock::now();
    if (!host.Start(w.DemoArgs({"--seconds", "30"}), w.root / "enter.out", {.pipeStderr = true}) ||
        !host.ReadUntil("version check: entering the game", std::chrono::seconds(30))) {
      state.SkipWithError("the demo did not enter the game");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    host.Stop();
  }
  state.SetItemsProcessed(state.iterations());
}

// The peak resident set of one run of kLobbyFrames frames, in MiB.
void PeakRss(benchmark::State& state, bool game) {
  if (!Ready(state)) return;
  auto& w = TheWorld();
  const std::vector<std::string> frames = {"--frames", std::to_string(kLobbyFrames), "--fixed-dt", "0.016",
                                           "--unpaced", "--log-file", (w.root / "rss.log").string()};
  long peakKb = 0;
  // /proc/<pid>/smaps_rollup every 100 ms: resident, anonymous and proportional (PSS) sizes.
  struct Sample {
    double seconds, rssKb, anonKb, pssKb;
  };
  std::vector<Sample> samples;
  // Every tenth sample also reads /proc/<pid>/smaps whole: the resident code (executable
  // mappings of files, clean pages the kernel shares between processes and can drop at any
  // time) and, of it, libnode's; and the resident set without any code.
  double peakCodeKb = 0, peakNodeCodeKb = 0, peakRssLessCodeKb = 0;
  for (auto _ : state) {
    fs::remove(w.root / "rss.log");
    auto args = game ? w.DemoArgs(frames) : w.NoGameArgs(frames);
    Child host;
    samples.clear();
    if (!host.Start(args, w.root / "rss.out")) {
      state.SkipWithError("the frames run did not start");
      return;
    }
    const auto start = Clock::now();
    while (!host.Ended() && Clock::now() - start < std::chrono::seconds(600)) {
      std::ifstream rollup("/proc/" + std::to_string(host.pid()) + "/smaps_rollup");
      Sample sample{std::chrono::duration<double>(Clock::now() - start).count(), 0, 0, 0};
      std::string key;
      double kb = 0;
      std::string unit;
      while (rollup >> key) {
        if (key == "Rss:" || key == "Anonymous:" || key == "Pss:") {
          rollup >> kb >> unit;
          (key == "Rss:" ? sample.rssKb : key == "Pss:" ? sample.pssKb : sample.anonKb) = kb;
        } else {
          rollup.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        }
      }
      if (sample.rssKb > 0) samples.push_back(sample);
      if (samples.size() % 10 == 1) {
        std::ifstream smaps("/proc/" + std::to_string(host.pid()) + "/smaps");
        std::string line;
        double rssKb = 0, codeKb = 0, nodeCodeKb = 0;
        bool code = false, node = false;
        while (std::getline(smaps, line)) {
          std::istringstream fields(line);
          std::string first, perms, offset, device, inode, path;
          fields >> first;
          if (first == "Rss:") {
            double kb = 0;
            fields >> kb;
            rssKb += kb;
            if (code) codeKb += kb;
            if (code && node) nodeCodeKb += kb;
          } else if (first.find('-') != std::string::npos && first.back() != ':') {
            fields >> perms >> offset >> device >> inode >> path;
            code = perms.size() >= 3 && perms[2] == 'x' && !path.empty() && path[0] == '/';
            node = path.find("libnode") != std::string::npos;
          }
        }
        if (rssKb > 0) {
          peakCodeKb = std::max(peakCodeKb, codeKb);
          peakNodeCodeKb = std::max(peakNodeCodeKb, nodeCodeKb);
          peakRssLessCodeKb = std::max(peakRssLessCodeKb, rssKb - codeKb);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (host.Wait(std::chrono::seconds(60), &peakKb) != 0) {
      state.SkipWithError("the frames run failed");
      return;
    }
    const std::string log = ReadText(w.root / "rss.log");
    const bool entered = log.find("version check: entering the game") != std::string::npos;
    if (entered != game) {
      state.SkipWithError(game ? "the demo did not enter the game" : "the run with no game entered one");
      return;
    }
    if (game && log.find("lobby") == std::string::npos) {
      state.SkipWithError("the demo's log never mentions its lobby");
      return;
    }
  }
  state.counters["peak_rss_mb"] = double(peakKb) / 1024.0;
  double anon = 0, pss = 0, firstHalf = 0, secondHalf = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    anon = std::max(anon, samples[i].anonKb);
    pss = std::max(pss, samples[i].pssKb);
    (i < samples.size() / 2 ? firstHalf : secondHalf) = std::max(i < samples.size() / 2 ? firstHalf : secondHalf, samples[i].rssKb);
  }
  state.counters["peak_anon_mb"] = anon / 1024.0;
  state.counters["peak_pss_mb"] = pss / 1024.0;
  state.counters["peak_code_mb"] = peakCodeKb / 1024.0;
  state.counters["peak_libnode_code_mb"] = peakNodeCodeKb / 1024.0;
  state.counters["peak_rss_less_code_mb"] = peakRssLessCodeKb / 1024.0;
  state.counters["samples"] = double(samples.size());
  if (!samples.empty()) state.counters["run_s"] = samples.back().seconds;
  // Flatness: how much more the second half of the run held at its most than the first half.
  if (firstHalf > 0) state.counters["late_growth_pct"] = (secondHalf - firstHalf) / firstHalf * 100.0;
}

void BM_DemoLobbyPeakRss(benchmark::State& state) { PeakRss(state, true); }
void BM_NoGamePeakRss(benchmark::State& state) { PeakRss(state, false); }

// Starts: the median of ten single runs each. Memory: one long run each.
BENCHMARK(BM_FloorStartToEnd)->UseManualTime()->Iterations(1)->Repetitions(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorStartToReady)->UseManualTime()->Iterations(1)->Repetitions(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoGameStartToFirstFrame)->UseManualTime()->Iterations(1)->Repetitions(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemoStartToFirstFrame)->UseManualTime()->Iterations(1)->Repetitions(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemoStartToEnterGame)->UseManualTime()->Iterations(1)->Repetitions(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoGamePeakRss)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_DemoLobbyPeakRss)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  g_self = fs::canonical("/proc/self/exe").string();
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--floor") return RunFloor();
  const int rc = bench::RunWithRatios(
      argc, argv,
      std::vector<bench::Ratio>{
          {"BM_DemoStartToFirstFrame", "BM_FloorStartToEnd"},
          {"BM_DemoStartToEnterGame", "BM_FloorStartToReady"},
          {"BM_NoGameStartToFirstFrame", "BM_FloorStartToEnd"},
          {"BM_DemoLobbyPeakRss", "BM_NoGamePeakRss", "peak_rss_mb", "MiB peak RSS"},
          {"BM_DemoLobbyPeakRss", "BM_NoGamePeakRss", "peak_anon_mb", "MiB peak anonymous"},
          {"BM_DemoLobbyPeakRss", "BM_NoGamePeakRss", "peak_pss_mb", "MiB peak PSS"},
          {"BM_DemoLobbyPeakRss", "BM_NoGamePeakRss", "peak_rss_less_code_mb", "MiB peak RSS less code"},
          {"BM_DemoLobbyPeakRss", "BM_NoGamePeakRss", "peak_code_mb", "MiB peak resident code"},
      });
  return rc;
}
