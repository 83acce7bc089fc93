// A loopback HTTP content server for the UI class tests: serves the files of a folder and counts
// the requests per path, so a test can tell whether an image was fetched again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace zarvo::test {

class ContentServer {
 public:
  explicit ContentServer(std::filesystem::path root);
  ~ContentServer();
  ContentServer(const ContentServer&) = delete;
  ContentServer& operator=(const ContentServer&) = delete;

  // "http://127.0.0.1:<port>/"
  std::string base() const;
  // GET requests seen for `path` (no leading '/', without the query).
  int Hits(const std::string& path) const;

 private:
  std::filesystem::path _root;
  std::unique_ptr<httplib::Server> _server;
  std::thread _thread;
  int _port = 0;
  mutable std::mutex _lock;
  std::map<std::string, int> _hits;
};

// Writes an RGBA PNG of `w` × `h` whose pixel (x, y) is `pixel(x, y)` (0xRRGGBBAA).
void WritePng(const std::filesystem::path& path, int w, int h,
              const std::function<uint32_t(int, int)>& pixel);

}  // namespace zarvo::test
