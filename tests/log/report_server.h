// A real report collector on a free loopback port: keeps every POST /report body.
#pragma once

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zarvo::test {

// An HTTP server on its own thread. Handlers run on the library's worker threads while the test
// reads from its own, so the lists, files and status are reached under _lock.
class ReportServer {
 public:
  ReportServer() {
    // One request per connection, so no idle connection stays open.
    _http.set_keep_alive_max_count(1);
    _http.Post("/report", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard guard(_lock);
      _bodies.push_back(req.body);
      _types.push_back(req.get_header_value("Content-Type"));
      // The body is stored before this status is set, so refused posts count too.
      res.status = _status;
      res.set_content("ok", "text/plain");
    });
    _http.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard guard(_lock);
      auto it = _files.find(req.path);
      if (it == _files.end()) res.status = 404;
      else res.set_content(it->second, "text/plain");
    });
    // Binding first fixes the port before the thread starts. The wait afterwards lets a test
    // connect as soon as the constructor returns.
    _port = _http.bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _http.listen_after_bind(); });
    while (!_http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~ReportServer() {
    // stop() makes listen_after_bind return; without it the join would not end.
    _http.stop();
    if (_thread.joinable()) _thread.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(_port) + "/report"; }
  // Returns a copy, which stays valid while more reports arrive.
  std::vector<std::string> bodies() const {
    std::lock_guard guard(_lock);
    return _bodies;
  }
  // Answers GET `path` with `body` (a content file beside the collector).
  void Serve(const std::string& path, const std::string& body) {
    std::lock_guard guard(_lock);
    _files[path] = body;
  }
  // The status every later answer carries (200 unless set).
  void set_status(int status) {
    std::lock_guard guard(_lock);
    _status = status;
  }
  size_t count() const {
    std::lock_guard guard(_lock);
    return _bodies.size();
  }

 private:
  httplib::Server _http;
  int _port = 0;
  std::thread _thread;
  mutable std::mutex _lock;
  std::vector<std::string> _bodies;
  std::vector<std::string> _types;
  int _status = 200;
  std::map<std::string, std::string> _files;
};

}  // namespace zarvo::test
