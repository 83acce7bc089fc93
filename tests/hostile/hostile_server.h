// HostileServer: a loopback TCP server that misbehaves on purpose. It accepts connections one at
// a time on its own thread, reads each request's head (up to the blank line, and a body of the
// declared Content-Length), and then hands the connection to a behaviour the test chose: endless
// bytes, a lying Content-Length, a slow drip, a redirect. It counts what it read and wrote, so a
// test can show that the host hung up at its bound. Every wait is bounded and stops with the
// server, so a broken host fails a test instead of hanging it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zarvo::test {

class HostileServer {
 public:
  // One accepted connection, for the behaviour.
  class Connection {
   public:
    Connection(int fd, HostileServer& server) : _fd(fd), _server(server) {}
    const std::string& head() const { return _head; }
    // Writes all of `bytes`; false once the client has gone or the server stops.
    bool Write(std::string_view bytes) {
      size_t off = 0;
      while (off < bytes.size()) {
        if (_server._stopping) return false;
        pollfd p{_fd, POLLOUT, 0};
        if (::poll(&p, 1, 50) == 0) continue;
        const ssize_t n = ::send(_fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += size_t(n);
        _server._written += uint64_t(n);
        _written += uint64_t(n);
      }
      return true;
    }
    // Waits `ms` milliseconds; false when the server stops meanwhile.
    bool Pause(int ms) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      while (std::chrono::steady_clock::now() < end) {
        if (_server._stopping) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      return true;
    }
    uint64_t written() const { return _written; }

   private:
    friend class HostileServer;
    int _fd;
    HostileServer& _server;
    std::string _head;
    uint64_t _written = 0;
  };
  using Behaviour = std::function<void(Connection&)>;

  // Listens on `address` (a loopback address: 127.0.0.2 is "another host" on Linux).
  explicit HostileServer(Behaviour behaviour, const char* address = "127.0.0.1")
      : _behaviour(std::move(behaviour)), _address(address) {
    _listen = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &addr.sin_addr);
    _valid = ::bind(_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(_listen, 16) == 0;
    socklen_t len = sizeof addr;
    ::getsockname(_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    _port = ntohs(addr.sin_port);
    _thread = std::thread([this] { Serve(); });
  }
  ~HostileServer() { Stop(); }
  HostileServer(const HostileServer&) = delete;
  HostileServer& operator=(const HostileServer&) = delete;

  void Stop() {
    _stopping = true;
    if (_thread.joinable()) _thread.join();
    if (_listen >= 0) ::close(_listen);
    _listen = -1;
  }
  bool valid() const { return _valid; }
  int port() const { return _port; }
  std::string Base() const { return "http://" + _address + ":" + std::to_string(_port); }
  std::string Url(const std::string& path) const { return Base() + path; }
  // Requests whose head was read.
  int requests() const { return _requests; }
  // Their first lines ("GET /res/x?... HTTP/1.1"), in order.
  std::vector<std::string> requestLines() const {
    std::lock_guard guard(_lock);
    return _lines;
  }
  // Bytes written on every connection so far, and the most written on one connection.
  uint64_t written() const { return _written; }
  uint64_t mostOnOneConnection() const { return _most; }
  // Connections whose behaviour has finished (the client went, or the behaviour ended).
  int finished() const { return _finished; }

 private:
  void Serve() {
    while (!_stopping) {
      pollfd p{_listen, POLLIN, 0};
      if (::poll(&p, 1, 50) != 1) continue;
      const int fd = ::accept(_listen, nullptr, nullptr);
      if (fd < 0) continue;
      Connection c(fd, *this);
      if (ReadHead(c)) {
        ++_requests;
        _behaviour(c);
        if (c._written > _most) _most = c._written;
      }
      ::shutdown(fd, SHUT_RDWR);
      ::close(fd);
      ++_finished;
    }
  }
  bool ReadHead(Connection& c) {
    std::string& in = c._head;
    char buf[4096];
    size_t end = std::string::npos;
    while ((end = in.find("\r\n\r\n")) == std::string::npos) {
      if (!Read(c._fd, buf, sizeof buf, in) || in.size() > (1u << 20)) return false;
    }
    {
      std::lock_guard guard(_lock);
      _lines.push_back(in.substr(0, in.find("\r\n")));
    }
    // A POST's body, so that the client is not reset by unread bytes.
    size_t length = 0;
    const auto at = Lower(in).find("\r\ncontent-length:");
    if (at != std::string::npos) length = std::strtoul(in.c_str() + at + 17, nullptr, 10);
    while (in.size() < end + 4 + length)
      if (!Read(c._fd, buf, sizeof buf, in)) return false;
    return true;
  }
  bool Read(int fd, char* buf, size_t size, std::string& into) {
    for (;;) {
      if (_stopping) return false;
      pollfd p{fd, POLLIN, 0};
      const int r = ::poll(&p, 1, 50);
      if (r == 0) continue;
      const ssize_t n = ::recv(fd, buf, size, 0);
      if (n <= 0) return false;
      into.append(buf, size_t(n));
      return true;
    }
  }
  static std::string Lower(std::string s) {
    for (auto& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  }

  Behaviour _behaviour;
  std::string _address;
  int _listen = -1;
  int _port = 0;
  bool _valid = false;
  std::atomic<bool> _stopping{false};
  std::atomic<int> _requests{0};
  std::atomic<int> _finished{0};
  std::atomic<uint64_t> _written{0};
  std::atomic<uint64_t> _most{0};
  mutable std::mutex _lock;
  std::vector<std::string> _lines;
  std::thread _thread;
};

// Behaviours.
// A 200 answer without a length, then `chunk` again and again until the client goes.
inline HostileServer::Behaviour EndlessBody(std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n") {
  return [head](HostileServer::Connection& c) {
    if (!c.Write(head)) return;
    const std::string chunk(64 * 1024, 'x');
    while (c.Write(chunk)) {
    }
  };
}

}  // namespace zarvo::test
