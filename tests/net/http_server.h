// LoopbackHttp: a real HTTP (or HTTPS) server on a free loopback port, serving on its own
// thread, for the HTTP tests and benchmarks.
#pragma once

#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace zarvo::test {

class LoopbackHttp {
 public:
  // Plain HTTP.
  LoopbackHttp() : _server(std::make_unique<httplib::Server>()) {}
  // HTTPS with the given PEM certificate and key files.
  LoopbackHttp(const std::string& certFile, const std::string& keyFile)
      : _server(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str())), _tls(true) {}
  ~LoopbackHttp() { Stop(); }

  httplib::Server& http() { return *_server; }

  void Start() {
    _server->set_keep_alive_max_count(1);  // no idle connection holds up Stop
    _port = _server->bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server->listen_after_bind(); });
    while (!_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void Stop() {
    _server->stop();
    if (_thread.joinable()) _thread.join();
  }
  bool valid() const { return _server->is_valid(); }
  int port() const { return _port; }
  std::string Url(const std::string& path) const {
    return std::string(_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(_port) + path;
  }

 private:
  std::unique_ptr<httplib::Server> _server;
  bool _tls = false;
  int _port = 0;
  std::thread _thread;
};

}  // namespace zarvo::test
