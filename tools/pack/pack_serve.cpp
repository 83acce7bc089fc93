// zarvo-pack serve: a development content server on 127.0.0.1. Serves a content root (as made by
// `zarvo-pack content`) under /res/, so the host's cdn_root is http://127.0.0.1:PORT/res/.
// The query string (the host's time stamp) is ignored; every request is logged to stdout with its
// status and the bytes sent, after the transfer compression the client accepts (gzip or brotli,
// named on the line).
#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <iostream>
#include <string>

#include "pack_files.h"
#include "verb.h"

namespace {

// Binds the port as the server will (SO_REUSEADDR only) to learn why it cannot be had.
bool PortFree(int port, std::string& why) {
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  if (sock < 0) {
    why = std::strerror(errno);
    return false;
  }
  int yes = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  if (!ok) why = errno == EADDRINUSE ? "the port is in use by another program" : std::strerror(errno);
  ::close(sock);
  return ok;
}

struct {
  std::string dir, mount = "/res/", portFile;
  int port = 8800;
} a;

void DefineServe(pack::Options& o) {
  o.Positional("DIR", &a.dir, "the content root to serve");
  o.Number("--port", &a.port, "the port on 127.0.0.1 (0: any free port; default 8800)", 0, 65535);
  o.Text("--mount", &a.mount, "the path it is served under (default /res/)");
  o.Text("--port-file", &a.portFile, "write the port into this file once listening");
}

int RunServe() {
  const std::string& dir = a.dir;
  const std::string& portFile = a.portFile;
  std::string mount = a.mount;
  int port = a.port;
  if (mount.empty() || mount.front() != '/') mount = "/" + mount;
  if (mount.back() != '/') mount += '/';
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    std::cerr << "zarvo-pack serve: " << dir << " is not a folder\n";
    return 1;
  }
  httplib::Server server;
  // Only SO_REUSEADDR (a restart may bind while old connections linger), never SO_REUSEPORT:
  // with it a second server on the same port starts and takes half of the connections.
  server.set_socket_options([](int sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Each answer goes out without waiting: a response's header and body are separate writes,
  // and on a kept-alive connection the body would otherwise wait for the client's delayed
  // acknowledgement of the header (some 40 ms), as no CDN makes a client wait.
  server.set_tcp_nodelay(true);
  // The mount point refuses paths that leave the folder (".." segments) by itself.
  if (!server.set_mount_point(mount, dir)) {
    std::cerr << "zarvo-pack serve: cannot serve " << dir << "\n";
    return 1;
  }
  server.set_file_extension_and_mimetype_mapping("qvx", "application/octet-stream");
  server.set_file_extension_and_mimetype_mapping("bytes", "application/octet-stream");
  server.set_file_extension_and_mimetype_mapping("sig", "application/octet-stream");
  // Requests are served on several threads: each line goes out in one write, so that two
  // lines never interleave.
  server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    // The bytes that went out: after transfer compression, which is then named.
    const std::string encoding = res.get_header_value("Content-Encoding");
    const std::string line = req.method + " " + req.path + " " + std::to_string(res.status) + " " +
                             std::to_string(res.body.size()) + (encoding.empty() ? "" : " " + encoding) + "\n";
    std::cout << line << std::flush;
  });
  if (port != 0) {
    std::string why;
    if (!PortFree(port, why)) {
      std::cerr << "zarvo-pack serve: cannot listen on 127.0.0.1:" << port << ": " << why << "\n";
      return 1;
    }
  }
  const int asked = port;
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port <= 0) {
    std::cerr << "zarvo-pack serve: cannot listen on 127.0.0.1:" << asked << "\n";
    return 1;
  }
  if (!portFile.empty() && !pack::WriteWhole(portFile, std::to_string(port) + "\n")) {
    std::cerr << "zarvo-pack serve: cannot write " << portFile << "\n";
    return 1;
  }
  std::cout << "serving " << dir << " at http://127.0.0.1:" << port << mount << "\n" << std::flush;
  return server.listen_after_bind() ? 0 : 1;
}

}  // namespace

ZARVO_PACK_VERB(serve, "development content server on 127.0.0.1 (port 0: any free port)", DefineServe, RunServe);
