// zarvo-host: command line -> settings -> engine -> boot scene -> frames.
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "base/global.h"
#include "base/settings.h"
#include "host/boot.h"
#include "platform/device/device.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/thread_pool.h"
#include "platform/jsbridge/dts.h"
#include "platform/jsbridge/env.h"
#include "platform/toolkit/renderer.h"
#include "platform/toolkit/settings.h"

namespace fs = std::filesystem;

namespace {

// Tests by doing: the folder must exist and, when writable is asked for, a probe file is created
// in it and removed. The error text is set only when the result is false.
bool UsableFolder(const std::string& path, bool writable, std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(path, ec)) {
    error = path + " is not a folder";
    return false;
  }
  if (writable) {
    const auto probe = fs::path(path) / ".zarvo-write-test";
    FILE* f = std::fopen(probe.c_str(), "w");
    if (!f) {
      error = path + " is not writable";
      return false;
    }
    std::fclose(f);
    fs::remove(probe, ec);
  }
  return true;
}

// Writes the TypeScript declarations of every bound type to `path` (through a temporary file,
// so a failed write leaves no half file). Returns the process's exit code.
int EmitDts(const std::string& path) {
  struct NoScripts : jsb::ModuleLoader {
    bool FileExists(const std::string&) override { return false; }
    std::string ReadFile(const std::string&, std::string& debugpath) override {
      debugpath.clear();
      return {};
    }
  };
  auto env = jsb::Env::Create(std::make_shared<NoScripts>());
  std::string text = jsb::EmitDeclarations(*env);
  env->Dispose();
  const std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Closing flushes what is still buffered, so its failure counts as a failed write. fclose stands
  // first in the && so that the file is closed even when ok is already false.
  if (f) ok = std::fclose(f) == 0 && ok;
  std::error_code ec;
  // The temporary file lies in the same folder as the target, so the rename replaces the target in
  // one step.
  if (ok) fs::rename(tmp, path, ec);
  if (!ok || ec) {
    fs::remove(tmp, ec);
    std::cerr << "zarvo-host: cannot write " << path << "\n";
    return 1;
  }
  return 0;
}

// A number above 0, said in a few words (CLI11's own range check prints the type's whole range).
CLI::Validator AboveZero() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        double value = 0;
        // Written as !(value > 0) so that NaN is refused along with 0 and negative numbers; value
        // <= 0 would let it through. An empty return text means the value is accepted.
        if (!CLI::detail::lexical_cast(text, value) || !(value > 0)) return "must be a number above 0, not " + text;
        return {};
      },
      "above 0");
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"zarvo-host: the Zarvo game host"};
  std::string assets = "assets", data, cdn, logUrl, settingsFile, logFile, screenshot;
  bool headless = false;
  // In frames, seconds and fixedDt, 0 stands for "not given"; AboveZero refuses a typed 0, so the
  // two cannot be confused.
  int frames = 0;
  double seconds = 0;
  float fixedDt = 0;
  cli.add_option("--assets", assets, "built-in assets folder")->capture_default_str();
  cli.add_option("--data", data, "writable data folder (default: ~/.local/share/zarvo)");
  cli.add_option("--cdn", cdn, "content server resource folder, ending in /res/");
  cli.add_option("--log-url", logUrl, "error-report endpoint");
  cli.add_option("--settings", settingsFile, "a settings JSON file read after the built-in one");
  auto* headlessOpt = cli.add_flag("--headless", headless, "no window");
  auto* framesOpt = cli.add_option("--frames", frames, "stop after N frames")->check(AboveZero());
  cli.add_option("--seconds", seconds, "stop after S seconds of game time")
      ->check(AboveZero())->excludes(framesOpt);
  cli.add_option("--fixed-dt", fixedDt, "advance the clock by S seconds each frame")
      ->check(AboveZero());
  cli.set_version_flag("--version", std::string("zarvo-host ") + ZARVO_VERSION);
  bool unpaced = false;
  cli.add_flag("--unpaced", unpaced, "run frames back to back instead of at the target frame rate");
  cli.add_option("--log-file", logFile, "also write the log to this file");
  auto* screenshotOpt = cli.add_option("--screenshot", screenshot, "save the last frame drawn as a PNG file");
  bool noDraw = false;
  // The needs rule looks at the flag as typed: headless mode turned on below for lack of a display
  // does not count. A screenshot takes the last frame drawn, so the two options exclude each
  // other.
  cli.add_flag("--no-draw", noDraw,
               "with --headless: draw no frames (runs that check what the game does, not what it shows)")
      ->needs(headlessOpt)
      ->excludes(screenshotOpt);
  std::string logLevel;
  cli.add_option("--log-level", logLevel, "the lowest kind of line logged: info, warning or error (default info)")
      ->check(CLI::IsMember({"info", "warning", "error"}));
  std::string emitDts;
  cli.add_option("--emit-dts", emitDts, "write TypeScript declarations of the script API to FILE and exit");
  try {
    // Help and version requests arrive as exceptions derived from ParseError, so their handlers
    // stand before the general one; otherwise asking for help would print an error and return 2.
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return cli.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return cli.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return cli.exit(e);
  } catch (const CLI::ParseError& e) {
    // Exit code 2 for every bad flag, as for unusable folders; the message in one line.
    std::cerr << "zarvo-host: " << e.what() << " (zarvo-host --help lists the flags)\n";
    return 2;
  }
  // Comes before the folder checks, so the declarations can be written with no assets or data
  // folder present.
  if (!emitDts.empty()) return EmitDts(emitDts);

  if (data.empty()) {
    const char* home = std::getenv("HOME");
    // Without HOME the default lies under the current folder. Only this default is created; a
    // folder given with --data must exist already.
    data = std::string(home ? home : ".") + "/.local/share/zarvo";
    std::error_code ec;
    fs::create_directories(data, ec);
  }
  std::string error;
  if (!UsableFolder(assets, false, error) || !UsableFolder(data, false, error)) {
    std::cerr << "zarvo-host: " << error << "\n";
    return 2;
  }
  // Opened ahead of the warnings below, so that they can reach the file too.
  if (!logFile.empty() && !eng::Log::OpenFile(logFile)) {
    std::cerr << "zarvo-host: cannot write the log file " << logFile << "\n";
    return 2;
  }
  // A read-only data folder (a full or broken storage) still runs the game: what cannot be
  // cached comes from the server each time.
  if (std::string readOnly; !UsableFolder(data, true, readOnly)) {
    eng::Log::Warning(readOnly + ": nothing can be cached; the game loads from the server");
  }

  // The order is the built-in settings, then the file from --settings, then the command line's
  // overrides. Validate runs after all of them, so it checks the combined result.
  if (!Zarvo::Settings::Load(assets, error)) {
    std::cerr << "zarvo-host: " << error << "\n";
    return 2;
  }
  if (!settingsFile.empty() && !Zarvo::Settings::LoadFile(settingsFile, error)) {
    std::cerr << "zarvo-host: " << error << "\n";
    return 2;
  }
  if (!cdn.empty()) Zarvo::Settings::SetOverride("cdn_root", cdn);
  if (!logUrl.empty()) Zarvo::Settings::SetOverride("log_url", logUrl);
  if (!logLevel.empty()) Zarvo::Settings::SetOverride("log_level", logLevel);
  for (const auto& warning : Zarvo::Settings::Warnings()) eng::Log::Warning("settings: " + warning);
  // Every value is checked now: a setting that cannot work stops the start with its reason (the
  // checks of keys and versions belong to the version check's layer).
  Zarvo::ConnectSettingsChecks();
  if (!Zarvo::Settings::Validate(error)) {
    std::cerr << "zarvo-host: " << error << "\n";
    return 2;
  }
  const std::string level = Zarvo::Settings::Get("log_level", "info");
  eng::Log::set_threshold(level == "error" ? eng::LogType::Error : level == "warning" ? eng::LogType::Warning
                                                                                      : eng::LogType::Log);

  const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  if (headless || !display) {
    // The last argument, 0, keeps a driver the user has already set. SDL reads these variables
    // when it initialises, so they are set before Engine::Start.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    headless = true;
  }

  eng::EngineOptions options;
  // lexically_normal keeps a trailing slash, which the loops below strip, though a lone "/" stays.
  // So "--data /tmp/z/" gives the data path "/tmp/z", and LocalRoot adds the slash back as
  // "/tmp/z/".
  options.assetsPath = fs::absolute(assets).lexically_normal().string();
  options.dataPath = fs::absolute(data).lexically_normal().string();
  while (options.assetsPath.size() > 1 && options.assetsPath.back() == '/') options.assetsPath.pop_back();
  while (options.dataPath.size() > 1 && options.dataPath.back() == '/') options.dataPath.pop_back();
  options.versionName = Zarvo::Settings::Get("app_version", ZARVO_VERSION);
  options.window = !headless;
  eng::Engine::Start(options);

  Zarvo::Settings::ApplyToGlobal();
  Zarvo::Global::LocalRoot = options.dataPath + "/";
  Zarvo::ConfigurePlatform(std::vector<std::string>(argv, argv + argc));
  Zarvo::CreateBootScene();

  eng::RunLimits limits;
  limits.frames = frames;
  limits.seconds = seconds;
  limits.fixedDelta = fixedDt;
  limits.unpaced = unpaced;
  // Has to be on before Run draws, since SaveLastFrame needs the kept frame afterwards.
  if (!screenshot.empty()) gui::Renderer::set_keepLastFrame(true);
  gui::Settings::drawFrames = !noDraw;
  eng::Engine::Run(limits);
  int rc = 0;
  // A failed save changes only the exit code; the shutdown steps below still run.
  if (!screenshot.empty() && !gui::Renderer::SaveLastFrame(screenshot)) {
    std::cerr << "zarvo-host: no screenshot written to " << screenshot << "\n";
    rc = 1;
  }

  // The pool is drained while the engine is still up, since its jobs may still use it: those from
  // Loom::RunAsync, for example, queue their failures for the main thread.
  eng::ThreadPool::Drain();
  eng::Engine::Shutdown();
  eng::ThreadPool::Reset();
  // Comes last, with the pool and the engine already shut down; rc is returned only if no restart
  // is pending or the call comes back.
  if (device::Support::RestartPending()) device::Support::ExecRestart();
  return rc;
}
