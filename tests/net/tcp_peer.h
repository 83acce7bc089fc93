// TcpPeer: a real game-server stand-in on a free loopback port, driven step by step by a test
// (blocking POSIX sockets). Waits are bounded so a broken build fails instead of hanging; no
// test asserts on how long anything took.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace zarvo::test {

// Polls `done` (sleeping 1 ms between tries) for at most 20 s; returns done().
inline bool WaitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class TcpPeer {
 public:
  // Listens on 127.0.0.1 with the given backlog.
  explicit TcpPeer(int backlog = 16) {
    _listen = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(_listen, backlog);
    socklen_t len = sizeof addr;
    ::getsockname(_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    _port = ntohs(addr.sin_port);
  }
  ~TcpPeer() {
    CloseClient();
    if (_listen >= 0) ::close(_listen);
  }
  TcpPeer(const TcpPeer&) = delete;
  TcpPeer& operator=(const TcpPeer&) = delete;

  int port() const { return _port; }

  // A bare client connection to `port` that waits, unaccepted, in the listener's queue.
  class Filler {
   public:
    explicit Filler(int port) {
      _fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      addr.sin_port = htons(static_cast<uint16_t>(port));
      ::connect(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    ~Filler() { ::close(_fd); }
    Filler(const Filler&) = delete;
    Filler& operator=(const Filler&) = delete;

   private:
    int _fd = -1;
  };

  // Accepts the next connection (closing an earlier one); false when none came.
  bool Accept() {
    pollfd p{_listen, POLLIN, 0};
    if (::poll(&p, 1, 20000) != 1) return false;
    CloseClient();
    _client = ::accept(_listen, nullptr, nullptr);
    return _client >= 0;
  }

  bool Send(std::string_view bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
      const ssize_t n = ::send(_client, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return false;
      off += size_t(n);
    }
    return true;
  }

  // Reads exactly `n` bytes (fewer when the connection ends or nothing comes for 20 s).
  std::string Read(size_t n) {
    std::string out;
    char buf[65536];
    while (out.size() < n) {
      pollfd p{_client, POLLIN, 0};
      if (::poll(&p, 1, 20000) != 1) break;
      const ssize_t got = ::recv(_client, buf, std::min(sizeof buf, n - out.size()), 0);
      if (got <= 0) break;
      out.append(buf, size_t(got));
    }
    return out;
  }

  // True when the other side has closed (a read gives end of stream or a reset).
  bool SeesEnd() {
    pollfd p{_client, POLLIN, 0};
    if (::poll(&p, 1, 20000) != 1) return false;
    char c;
    return ::recv(_client, &c, 1, 0) <= 0;
  }

  // Ends the connection in order (the other side reads end of stream).
  void CloseOrderly() {
    if (_client >= 0) ::shutdown(_client, SHUT_WR);
    CloseClient();
  }
  // Ends the connection with a reset.
  void Reset() {
    if (_client < 0) return;
    linger l{1, 0};
    ::setsockopt(_client, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    CloseClient();
  }

 private:
  void CloseClient() {
    if (_client >= 0) ::close(_client);
    _client = -1;
  }
  int _listen = -1;
  int _client = -1;
  int _port = 0;
};

// A loopback port on which nothing listens.
inline int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace zarvo::test
