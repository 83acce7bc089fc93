// Child: a program of the project run as a real process by a test or a benchmark, stopped
// (SIGTERM, then SIGKILL) when dropped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zarvo::test {

// What a child process starts with besides its arguments.
struct ChildSetup {
  std::vector<std::string> env;  // "NAME=value", added to the environment
  long fileSizeLimit = -1;       // RLIMIT_FSIZE in bytes (SIGXFSZ ignored), -1: none
  // File permissions hold for the child even when the test runs as root: it starts without the
  // capabilities that override them (a non-root test has none to drop).
  bool permissionsHold = false;
  // Standard error goes to a pipe that ReadUntil reads (standard output stays in the file).
  bool pipeStderr = false;
};

class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { Stop(); }

  // Starts argv (argv[0] is the program's path; no shell) without a display, with its standard
  // output and error in `output`, or, with an empty `output`, in a pipe read into captured()
  // (output that a file-size limit must not cut off).
  bool Start(const std::vector<std::string>& argv, const std::filesystem::path& output, const ChildSetup& setup = {});

  // What the child wrote into the capture pipe; complete once it has ended.
  std::string captured();
  // Reads the standard error pipe (ChildSetup::pipeStderr) until it holds `needle`; false at
  // its end or after `limit`.
  bool ReadUntil(const std::string& needle, std::chrono::seconds limit);

  // Waits for the end, at most `limit` (a bound against hangs, not a measure); the wait status,
  // or -1 when it had to be stopped. `maxRssKb` gets the child's peak resident set.
  int WaitStatus(std::chrono::seconds limit, long* maxRssKb = nullptr);
  // The same, as the exit code; -1 when it was stopped or died of a signal.
  int Wait(std::chrono::seconds limit, long* maxRssKb = nullptr);

  // Whether the process has ended, without waiting; once it has, it is reaped and Wait and
  // WaitStatus give its status and peak resident set at once.
  bool Ended();
  pid_t pid() const { return _pid; }

  void Stop();
  bool running() const { return _pid > 0; }

 private:
  void CloseErr();
  pid_t _pid = -1;
  int _err = -1;
  std::thread _reader;
  std::mutex _lock;
  std::string _captured;
  bool _ended = false;  // reaped by Ended()
  int _endedStatus = -1;
  long _endedRss = 0;
};

}  // namespace zarvo::test
