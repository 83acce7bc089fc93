// The demo as a studio runs it, for the crash and fault tests: the demo content packed by
// zarvo-pack, served over loopback by zarvo-pack serve, and zarvo-host run headless on a data
// folder, each a real process.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>
#include <mutex>

#include "support/child.h"
#include "support/engine_fixture.h"

namespace zarvo::faults {

namespace fs = std::filesystem;
using zarvo::test::ReadFile;
using zarvo::test::TempDir;
using zarvo::test::WriteFile;

using zarvo::test::Child;
using zarvo::test::ChildSetup;

inline bool Has(const std::string& text, const std::string& needle) {
  return text.find(needle) != std::string::npos;
}

// Error lines of a run besides the demo's one deliberate script error.
inline size_t UnexpectedErrors(const std::string& log) {
  size_t n = 0;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string_view line(log.data() + start, end - start);
    if ((line.find("[Error]") != line.npos || line.find("[Exception]") != line.npos) &&
        line.find("deliberate script error") == line.npos)
      ++n;
    start = end + 1;
  }
  return n;
}

inline size_t Count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// Every regular file under `root`, by its path relative to root, with its bytes. The error
// reports waiting in the data folder for the collector (".reports/") are not the cache.
inline std::map<std::string, std::string> FilesUnder(const fs::path& root) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const std::string rel = fs::relative(e.path(), root).generic_string();
    if (rel.rfind(".reports/", 0) == 0) continue;
    out[rel] = ReadFile(e.path());
  }
  return out;
}

// The unfinished writes (temporary files) under root.
inline std::vector<std::string> TempFilesUnder(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& [path, bytes] : FilesUnder(root))
    if (Has(path, ".part-")) out.push_back(path);
  return out;
}

// One run of the host.
struct HostRun {
  int status = -1;  // wait status; -1: it did not end within its bound
  std::string log;  // the log file
  std::string out;  // the process's own output (stdout and stderr)
  bool Exited() const { return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }
  bool Killed() const { return status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }
};

// The demo's content in a source folder of its own (cases change it), packed and served.
class DemoSite {
 public:
  TempDir dir;
  fs::path src() const { return dir.path() / "src"; }
  // The game's TypeScript sources (a copy of demo/game), compiled by every Pack.
  fs::path game() const { return dir.path() / "game"; }
  fs::path lander() const { return game() / "src" / "lander.ts"; }
  fs::path content() const { return dir.path() / "content"; }
  fs::path assets() const { return dir.path() / "assets"; }
  fs::path serveLog() const { return dir.path() / "serve.log"; }
  Child server;
  std::string port;
  int runs = 0;

  // Copies the built-in assets as an app ships them and the demo content; false when a part is
  // missing from the build.
  bool Prepare() {
    fs::copy(fs::path(ZARVO_DEMO_DIR) / "builtin", assets(), fs::copy_options::recursive);
    fs::copy(ZARVO_BUILTIN_DIR, assets(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    if (fs::exists(ZARVO_GSAP_JS)) {
      fs::create_directories(assets() / "js");
      fs::copy_file(ZARVO_GSAP_JS, assets() / "js" / "gsap.js");
    }
    fs::copy(fs::path(ZARVO_DEMO_DIR) / "content", src(), fs::copy_options::recursive);
    fs::copy(fs::path(ZARVO_DEMO_DIR) / "game", game(), fs::copy_options::recursive);
    // The game plays offline: no game server, no web server.
    WriteFile(src() / "config" / "demo.json", "{\"title\": \"Zarvo demo\", \"servers\": [], \"web\": \"\"}");
    Child dts;
    if (!dts.Start({ZARVO_HOST_BIN, "--emit-dts", (dir.path() / "zarvo.d.ts").string()}, dir.path() / "dts.out"))
      return false;
    const int status = dts.WaitStatus(std::chrono::seconds(120));
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    return fs::exists(assets() / "ui" / "a_qvx.bytes");
  }

  // Packing runs the TypeScript compiler; the packer makes the same content root from the same
  // inputs, so a root packed once is kept in the build's cache folder (ZARVO_PACK_CACHE_DIR) by
  // a key of everything it was made from, and later tests copy it.
  bool Pack(const std::string& version) {
    const fs::path cached = fs::path(ZARVO_PACK_CACHE_DIR) / PackKey(version);
    std::error_code ec;
    if (fs::is_directory(cached, ec)) {
      fs::remove_all(content(), ec);
      fs::copy(cached, content(), fs::copy_options::recursive, ec);
      return !ec;
    }
    Child p;
    if (!p.Start({ZARVO_PACK_BIN, "content", src().string(), "-o", content().string(), "--version", version,
                  "--scripts", game().string(), "--types", (dir.path() / "zarvo.d.ts").string(), "--tsc",
                  ZARVO_TSC, "--ui", (game() / "ui").string()},
                 dir.path() / "pack.out"))
      return false;
    const int status = p.WaitStatus(std::chrono::seconds(120));
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    // Into the cache whole or not at all (tests run side by side: the first rename wins).
    const fs::path part = cached.string() + ".part-" + std::to_string(getpid());
    fs::create_directories(cached.parent_path(), ec);
    fs::copy(content(), part, fs::copy_options::recursive, ec);
    if (!ec) fs::rename(part, cached, ec);
    if (ec) fs::remove_all(part, ec);
    return true;
  }

  // What a pack is made of: the version, the sources, the game's scripts, the declarations, the
  // root it packs over and the packer itself.
  std::string PackKey(const std::string& version) const {
    std::string all = version;
    for (const fs::path& root : {src(), game(), content()})
      for (const auto& [path, bytes] : FilesUnder(root)) {
        all += '\0' + root.filename().string() + '/' + path + '\0';
        all += std::to_string(bytes.size()) + ':' + std::to_string(std::hash<std::string>{}(bytes));
      }
    all += '\0' + ReadFile(dir.path() / "zarvo.d.ts");
    std::error_code ec;
    all += '\0' + std::to_string(fs::file_size(ZARVO_PACK_BIN, ec)) + '@' +
           std::to_string(fs::last_write_time(ZARVO_PACK_BIN, ec).time_since_epoch().count());
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016zx", std::hash<std::string>{}(all));
    return hex;
  }

  bool Serve() {
    const auto portFile = dir.path() / "port";
    fs::remove(portFile);
    if (!server.Start({ZARVO_PACK_BIN, "serve", content().string(), "--port", "0", "--port-file",
                       portFile.string()},
                      serveLog()))
      return false;
    for (int i = 0; i < 1000 && !(fs::exists(portFile) && !ReadFile(portFile).empty()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    port = fs::exists(portFile) ? ReadFile(portFile) : "";
    while (!port.empty() && (port.back() == '\n' || port.back() == ' ')) port.pop_back();
    return !port.empty();
  }

  std::string cdn() const { return "http://127.0.0.1:" + port + "/res/"; }

  // Runs the host headless on `data` for `seconds` of game time.
  HostRun Run(const fs::path& data, const std::string& seconds, const ChildSetup& setup = {}) {
    const auto log = dir.path() / ("host" + std::to_string(++runs) + ".log");
    const auto out = dir.path() / ("host" + std::to_string(runs) + ".out");
    // Under a file-size limit the log could not be written to a file: it comes through a pipe.
    const bool piped = setup.fileSizeLimit >= 0;
    // What these runs check is the data folder and the log: no frame is drawn.
    std::vector<std::string> args = {ZARVO_HOST_BIN, "--headless", "--no-draw", "--assets", assets().string(),
                                     "--data", data.string(), "--cdn", cdn(), "--log-url", "http://127.0.0.1:9/report",
                                     "--fixed-dt", "0.016", "--seconds", seconds};
    if (!piped) {
      args.push_back("--log-file");
      args.push_back(log.string());
    }
    Child host;
    HostRun run;
    if (!host.Start(args, piped ? fs::path() : out, setup)) return run;
    run.status = host.WaitStatus(std::chrono::seconds(120));
    if (piped) {
      run.log = run.out = host.captured();
    } else {
      run.log = fs::exists(log) ? ReadFile(log) : std::string();
      run.out = fs::exists(out) ? ReadFile(out) : std::string();
    }
    return run;
  }
};

}  // namespace zarvo::faults
