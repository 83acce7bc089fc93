/*
 * Serves a folder over loopback HTTP from a background thread, counting requests by path, and
 * writes test PNGs from a pixel function. The constructor registers the handler, binds, and then
 * starts the thread. The hit counts are shared by the request handler and the test's thread, so
 * both take the lock.
 */
#include "ui/components/content_server.h"

#include <httplib.h>
#include <stb/stb_image_write.h>

#include <fstream>
#include <vector>

namespace zarvo::test {

ContentServer::ContentServer(std::filesystem::path root)
    : _root(std::move(root)), _server(std::make_unique<httplib::Server>()) {
  _server->Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
    std::string rel = req.matches[1];
    {
      // Counted before the file is looked up, so a request for a missing file is a hit too. The
      // lock is released before the file is read.
      std::lock_guard guard(_lock);
      ++_hits[rel];
    }
    if (rel.find("..") != std::string::npos) {
      res.status = 403;
      return;
    }
    std::ifstream in(_root / rel, std::ios::binary);
    if (!in) {
      res.status = 404;
      return;
    }
    std::string body((std::istreambuf_iterator<char>(in)), {});
    res.set_content(body, "application/octet-stream");
  });
  // Binding here, not in the thread, gives base() its port once the constructor returns.
  _port = _server->bind_to_any_port("127.0.0.1");
  _thread = std::thread([this] { _server->listen_after_bind(); });
  // The socket listens from bind on: requests made before the accept loop runs wait in its backlog.
}

ContentServer::~ContentServer() {
  // The thread stays in its accept loop until the server stops, so joining first would wait
  // forever.
  _server->stop();
  if (_thread.joinable()) _thread.join();
}

std::string ContentServer::base() const {
  return "http://127.0.0.1:" + std::to_string(_port) + "/";
}

int ContentServer::Hits(const std::string& path) const {
  std::lock_guard guard(_lock);
  auto it = _hits.find(path);
  return it == _hits.end() ? 0 : it->second;
}

void WritePng(const std::filesystem::path& path, int w, int h,
              const std::function<uint32_t(int, int)>& pixel) {
  std::vector<unsigned char> rgba(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t p = pixel(x, y);
      // Rows follow each other without padding: in an image 10 wide, pixel (3, 2) starts at byte
      // (2 * 10 + 3) * 4 = 92.
      unsigned char* d = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
      d[0] = (p >> 24) & 0xff;
      d[1] = (p >> 16) & 0xff;
      d[2] = (p >> 8) & 0xff;
      d[3] = p & 0xff;
    }
  std::filesystem::create_directories(path.parent_path());
  stbi_write_png(path.string().c_str(), w, h, 4, rgba.data(), w * 4);
}

}  // namespace zarvo::test
