// For the fuzz targets that need the engine running (web requests, the socket, the UI toolkit):
// one headless engine for the whole process with its own temporary built-in and data folders,
// and a frame loop bounded in real time, so that an input that hangs fails the run instead of
// holding it. Every bound here guards against a hang; nothing asserts on how long a step took.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/engine/engine.h"

namespace zarvo::fuzz {

// Stops the run with a message: libFuzzer keeps the input that got here.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}
inline void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

inline const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    char name[] = "/tmp/zarvo-fuzz-XXXXXX";
    if (!mkdtemp(name)) Fail("cannot make a temporary folder");
    std::filesystem::path p(name);
    std::filesystem::create_directories(p / "assets");
    std::filesystem::create_directories(p / "data");
    // The folder goes with the process.
    static struct Remover {
      std::filesystem::path path;
      ~Remover() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
      }
    } remover{p};
    return p;
  }();
  return folder;
}

// Starts the engine the first time; later calls do nothing.
inline void EnsureEngine() {
  static bool started = false;
  if (started) return;
  started = true;
  eng::EngineOptions options;
  options.assetsPath = (Folder() / "assets").string();
  options.dataPath = (Folder() / "data").string();
  options.window = false;
  eng::Engine::Start(options);
}

// Runs frames of `delta` game seconds until `done`, for at most `capSeconds` of real time;
// false when the cap was hit.
inline bool FramesUntil(const std::function<bool()>& done, double capSeconds = 20, float delta = 1.0f / 60.0f) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(capSeconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    eng::Engine::Frame(delta);
    if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// A listening loopback TCP socket on a free port (non-blocking accepts).
class Listener {
 public:
  Listener() {
    _fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(_fd, 16) != 0)
      Fail("cannot listen on loopback");
    socklen_t len = sizeof addr;
    ::getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    _port = ntohs(addr.sin_port);
    ::fcntl(_fd, F_SETFL, ::fcntl(_fd, F_GETFL) | O_NONBLOCK);
  }
  ~Listener() { ::close(_fd); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int port() const { return _port; }
  // A waiting connection (non-blocking), or -1.
  int TryAccept() {
    const int c = ::accept(_fd, nullptr, nullptr);
    if (c >= 0) ::fcntl(c, F_SETFL, ::fcntl(c, F_GETFL) | O_NONBLOCK);
    return c;
  }

 private:
  int _fd = -1;
  int _port = 0;
};

}  // namespace zarvo::fuzz
