/*
 * Kills the process at one chosen step so that a test can see what a sudden death leaves behind.
 * The environment value is parsed once, on first use, and Reach compares each call with it.
 */
#include "resources/crash_point.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/engine/log.h"
#include "resources/file_utils.h"

namespace Zarvo::CrashPoint {

namespace {

struct ArmedPoint {
  std::string point;  // empty: nothing armed
  std::string file;   // empty: any file
};

const ArmedPoint& TheArmed() {
  static const ArmedPoint armed = [] {
    ArmedPoint a;
#ifdef ZARVO_CRASH_POINTS
    const char* value = std::getenv("ZARVO_CRASH_POINT");
    if (!value || !*value) return a;
    std::string v = value;
    const size_t at = v.find('@');
    std::string point = v.substr(0, at);
    std::string file = at == std::string::npos ? std::string() : v.substr(at + 1);
    const auto& names = Names();
    if (std::find(names.begin(), names.end(), point) == names.end() ||
        (at != std::string::npos && file.empty())) {
      eng::Log::Warning("ZARVO_CRASH_POINT \"" + v + "\" names no crash point; nothing is armed");
      return a;
    }
    eng::Log::Warning("crash test: this process kills itself at " + v);
    a.point = std::move(point);
    a.file = std::move(file);
#endif
    return a;
  }();
  return armed;
}

// Matches whole path components only: "js/core.qvx" fits "res/js/core.qvx", where the character
// before the match is "/", but not "res/myjs/core.qvx". With a file armed, an empty path never
// matches.
bool PathMatches(std::string_view path, const std::string& file) {
  if (file.empty()) return true;
  if (path.size() < file.size() || path.substr(path.size() - file.size()) != file) return false;
  return path.size() == file.size() || path[path.size() - file.size() - 1] == '/';
}

}  // namespace

const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = {
      UpdateStarted, BackupRestored, BackupWritten, RemovalStarted, FilesRemoved,
      BackupRemoved, PartlyWritten, TempWritten,    TempSynced,    Renamed,
  };
  return names;
}

bool Armed() { return !TheArmed().point.empty(); }

void Reach(const char* name, std::string_view path, WaitForSaves wait) {
  const auto& armed = TheArmed();
  if (armed.point.empty() || armed.point != name || !PathMatches(path, armed.file)) return;
  // The wait has no time limit; it ends only once the count of pending saves is zero.
  if (wait == WaitForSaves::Yes) {
    while (FileUtils::PendingSaves() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  eng::Log::Warning("crash test: killed at " + std::string(name) +
                    (path.empty() ? std::string() : " (" + std::string(path) + ")"));
  ::kill(::getpid(), SIGKILL);
}

}  // namespace Zarvo::CrashPoint
