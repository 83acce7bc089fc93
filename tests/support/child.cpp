/*
 * Runs a program with fork and execv and keeps track of it until it is reaped. Start sets up
 * output, limits and environment in the child, while the parent keeps the reading ends of the
 * pipes. A thread drains the capture pipe into _captured under _lock, and ReadUntil reads the
 * stderr pipe on the caller's thread. Ended, WaitStatus and Stop each reap the process, set _pid
 * to -1, join the thread and close the stderr pipe.
 */
#include "support/child.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace zarvo::test {

bool Child::Start(const std::vector<std::string>& argv, const std::filesystem::path& output, const ChildSetup& setup) {
  // Ends an earlier run first: assigning a new thread to a _reader that is still joinable would
  // terminate the test.
  Stop();
  int capture[2] = {-1, -1};
  int err[2] = {-1, -1};
  if (output.empty() && ::pipe(capture) != 0) return false;
  if (setup.pipeStderr && ::pipe(err) != 0) {
    for (int fd : capture)
      if (fd >= 0) ::close(fd);
    return false;
  }
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (output.empty()) {
      ::dup2(capture[1], 1);
      ::dup2(capture[1], 2);
      ::close(capture[0]);
      ::close(capture[1]);
    } else {
      const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::close(out);
      }
    }
    // Comes after the redirection above, so that descriptor 2 is replaced while standard output
    // stays where it was.
    if (setup.pipeStderr) {
      ::dup2(err[1], 2);
      ::close(err[0]);
      ::close(err[1]);
    }
    // The bounding set limits what root gains in execv, so the drop has to happen before it.
    if (setup.permissionsHold) {
      for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    }
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // A crash point comes only from the run that asks for it.
    ::unsetenv("ZARVO_CRASH_POINT");
    // putenv stores the pointer itself; the strings in `setup` last until execv. Running after the
    // unsetenv calls lets an entry set one of those names again.
    for (const auto& e : setup.env) ::putenv(const_cast<char*>(e.c_str()));
    // Both the ignored signal and the limit survive execv.
    if (setup.fileSizeLimit >= 0) {
      // A full disk as a writer sees it: writes beyond the limit fail with EFBIG.
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{rlim_t(setup.fileSizeLimit), rlim_t(setup.fileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  _pid = pid;
  if (setup.pipeStderr) {
    ::close(err[1]);
    _err = err[0];
  }
  // The parent must close its copy of the writing end, or the reader would not see the end of the
  // output when the child exits.
  if (output.empty()) {
    ::close(capture[1]);
    {
      std::lock_guard guard(_lock);
      _captured.clear();
    }
    _reader = std::thread([this, fd = capture[0]] {
      char buffer[4096];
      for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        // The lock is held for the append but not for the blocking read, so captured() can return
        // partial output while the child runs.
        std::lock_guard guard(_lock);
        _captured.append(buffer, size_t(n));
      }
      ::close(fd);
    });
  }
  return true;
}

std::string Child::captured() {
  // Once the process is reaped, joining makes the output complete. It must come before the lock,
  // which the reader needs to finish.
  if (_pid <= 0 && _reader.joinable()) _reader.join();
  std::lock_guard guard(_lock);
  return _captured;
}

// Polls in steps of 50 ms so that a silent child cannot hold the call past its deadline. Text that
// arrives in the same read after the needle is dropped and not seen by a later call.
bool Child::ReadUntil(const std::string& needle, std::chrono::seconds limit) {
  if (_err < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string buffer;
  char chunk[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{_err, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = ::read(_err, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer.append(chunk, size_t(n));
    if (buffer.find(needle) != std::string::npos) return true;
    // Keep only what a needle split across reads needs.
    if (buffer.size() > 65536) buffer.erase(0, buffer.size() - needle.size());
  }
  return false;
}

bool Child::Ended() {
  if (_pid <= 0) return true;
  int status = 0;
  rusage usage{};
  if (::wait4(_pid, &status, WNOHANG, &usage) != _pid) return false;
  // A process can be reaped just once, so its status and peak memory are stored for a later
  // WaitStatus.
  _pid = -1;
  if (_reader.joinable()) _reader.join();
  CloseErr();
  _ended = true;
  _endedStatus = status;
  _endedRss = usage.ru_maxrss;
  return true;
}

int Child::WaitStatus(std::chrono::seconds limit, long* maxRssKb) {
  if (_pid <= 0) {
    if (!_ended) return -1;
    if (maxRssKb) *maxRssKb = _endedRss;
    return _endedStatus;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t r = ::wait4(_pid, &status, WNOHANG, &usage);
    if (r == _pid) break;
    // A failed wait and a passed deadline end alike: Stop cleans up and the caller gets -1.
    if (r < 0 || std::chrono::steady_clock::now() > deadline) {
      Stop();
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  _pid = -1;
  if (_reader.joinable()) _reader.join();
  CloseErr();
  if (maxRssKb) *maxRssKb = usage.ru_maxrss;
  return status;
}

int Child::Wait(std::chrono::seconds limit, long* maxRssKb) {
  const int status = WaitStatus(limit, maxRssKb);
  // On Linux an exit code of 3 arrives as wait status 768, which WEXITSTATUS turns back into 3.
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Child::Stop() {
  if (_pid > 0) {
    ::kill(_pid, SIGTERM);
    bool gone = false;
    // 250 rounds of 20 ms give the child about 5 seconds to react to SIGTERM before SIGKILL.
    for (int i = 0; i < 250 && !gone; ++i) {
      gone = ::waitpid(_pid, nullptr, WNOHANG) == _pid;
      if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!gone) {
      ::kill(_pid, SIGKILL);
      ::waitpid(_pid, nullptr, 0);
    }
    _pid = -1;
  }
  if (_reader.joinable()) _reader.join();
  CloseErr();
}

void Child::CloseErr() {
  if (_err >= 0) ::close(_err);
  // Resetting to -1 makes a second call harmless; the number may belong to another file by then.
  _err = -1;
}

}  // namespace zarvo::test
