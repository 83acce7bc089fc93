// The phone's platform side, as a desktop layer.
//
// The host calls the platform's support class by method name ("InstallApk", "RestartApp") and
// gets a boolean back; the platform sends text messages to the host's "Main" by method name
// ("OnAndroidMsg", "OnAndroidError"). On the desktop:
//   InstallApk  runs the installer command of the settings with the package path as its one
//               argument (no shell); true when it exits with 0. No command: false, with a log line.
//   RestartApp  asks for the process to be started again with the same arguments once the
//               current run has ended cleanly (see RestartPending); a setting can make it refuse.
// Main thread only, except Inject.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace device {

struct Config {
  std::string installerCommand;     // empty: installation is refused
  bool refuseRestart = false;       // RestartApp answers false
  std::vector<std::string> argv;    // this process's arguments, for the restart
};

class Support {
 public:
  static void Configure(Config config);
  // Calls a method of the support class; unknown methods answer false with a log line.
  static bool Call(const std::string& method, const std::string& argument);

  // Set once RestartApp has answered true. The app's main re-executes itself when the run ends.
  static bool RestartPending();
  static int restartRequests();
  // Replaces this process with a new run of the same program and arguments. Returns only on
  // failure.
  static void ExecRestart();

  // Messages from the platform side to the host: `method` is "OnAndroidMsg" or "OnAndroidError".
  using Receiver = std::function<void(const std::string& method, const std::string& message)>;
  static void SetReceiver(Receiver receiver);
  // Any thread: delivers a message to the receiver on the main thread in a following frame.
  static void Inject(const std::string& method, const std::string& message);

  static void Reset();
};

}  // namespace device
