/*
 * Carries out platform requests with POSIX process calls. Installing spawns the configured command
 * and blocks the caller until it ends. Restarting takes two stages: Call only sets a flag and asks
 * the engine to quit, and ExecRestart later replaces the process image. Messages travel the other
 * way through the engine's main-thread queue to the single registered receiver.
 */
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/device/device.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"

extern char** environ;

namespace device {
namespace {
Config g_config;
bool g_restartPending = false;
int g_restartRequests = 0;
Support::Receiver g_receiver;

bool RunInstaller(const std::string& path) {
  if (g_config.installerCommand.empty()) {
    eng::Log::Warning("InstallApk: no installer command is set; the package is not installed");
    return false;
  }
  std::vector<std::string> args{g_config.installerCommand, path};
  std::vector<char*> argv;
  // The pointers refer into the strings of args, which must therefore stay unchanged until the
  // spawn; the closing null ends the list.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, so the message below uses rc and not errno.
  const int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    eng::Log::Error("InstallApk: cannot start " + g_config.installerCommand + ": " + std::strerror(rc));
    return false;
  }
  int status = 0;
  // A signal can interrupt the wait while the installer is still running; only that case is
  // retried.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!ok) eng::Log::Error("InstallApk: the installer refused " + path);
  return ok;
}
}  // namespace

void Support::Configure(Config config) { g_config = std::move(config); }

bool Support::Call(const std::string& method, const std::string& argument) {
  if (method == "InstallApk") return RunInstaller(argument);
  if (method == "RestartApp") {
    // Refused requests are counted too.
    ++g_restartRequests;
    if (g_config.refuseRestart) {
      eng::Log::Warning("RestartApp: refused by the settings");
      return false;
    }
    g_restartPending = true;
    eng::Engine::Quit();
    return true;
  }
  eng::Log::Error("platform support: no method " + method);
  return false;
}

bool Support::RestartPending() { return g_restartPending; }
int Support::restartRequests() { return g_restartRequests; }

void Support::ExecRestart() {
  std::vector<char*> argv;
  for (auto& a : g_config.argv) argv.push_back(a.data());
  argv.push_back(nullptr);
  // A size of 1 means only the closing null is present: no arguments were configured, so nothing
  // is executed.
  if (argv.size() < 2) return;
  // This link names the running executable whatever argv[0] or the working directory says. On
  // success execv does not return.
  execv("/proc/self/exe", argv.data());
  eng::Log::Error(std::string("RestartApp: exec failed: ") + std::strerror(errno));
}

void Support::SetReceiver(Receiver receiver) { g_receiver = std::move(receiver); }

void Support::Inject(const std::string& method, const std::string& message) {
  eng::Engine::PostToMainThread([method, message] {
    // The receiver is looked up at delivery, so the one set at that moment gets the message.
    if (g_receiver) g_receiver(method, message);
  });
}

void Support::Reset() {
  g_config = {};
  g_restartPending = false;
  g_restartRequests = 0;
  g_receiver = nullptr;
}

}  // namespace device
