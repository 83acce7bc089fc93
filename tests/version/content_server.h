// A real loopback content server for the version tests: serves a temporary content root under
// /res/ (as the content server does) and records the path of every request.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/engine_fixture.h"

namespace zarvo::test {

class ContentServer {
 public:
  ContentServer() {
    _server.set_mount_point("/res/", _root.str());
    _server.set_keep_alive_max_count(1);  // no idle connection holds up stop()
    _server.set_logger([this](const httplib::Request& req, const httplib::Response&) {
      std::lock_guard guard(_lock);
      _requests.push_back(req.path.substr(5));  // without "/res/"
    });
    _port = _server.bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server.listen_after_bind(); });
  }
  ~ContentServer() {
    _server.stop();
    _thread.join();
  }
  std::string cdnRoot() const { return "http://127.0.0.1:" + std::to_string(_port) + "/res/"; }
  const std::filesystem::path& root() const { return _root.path(); }
  void Put(const std::string& url, const std::string& bytes) { WriteFile(_root.path() / url, bytes); }
  void Remove(const std::string& url) { std::filesystem::remove(_root.path() / url); }
  std::vector<std::string> requests() const {
    std::lock_guard guard(_lock);
    return _requests;
  }
  int CountOf(const std::string& url) const {
    int n = 0;
    for (auto& r : requests()) n += r == url;
    return n;
  }

 private:
  TempDir _root;
  httplib::Server _server;
  int _port = 0;
  std::thread _thread;
  mutable std::mutex _lock;
  std::vector<std::string> _requests;
};

}  // namespace zarvo::test
