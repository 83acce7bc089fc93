// zarvo-pack serve: a development content server on 127.0.0.1. Serves a content root (as made by
// `zarvo-pack content`) under /res/, so the host's cdn_root is http://127.0.0.1:PORT/res/.
// The query string (the host's time stamp) is ignored; every request is logged to stdout.
#include <httplib.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "pack_files.h"
#include "verb.h"

namespace {

int RunServe(const std::vector<std::string>& args) {
  std::string dir, mount = "/res/", portFile;
  int port = 8800;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--port" && i + 1 < args.size()) {
      try {
        port = std::stoi(args[++i]);
      } catch (...) {
        port = -1;
      }
      if (port < 0 || port > 65535) {
        std::cerr << "zarvo-pack serve: --port takes a number from 0 to 65535\n";
        return 2;
      }
    } else if (args[i] == "--mount" && i + 1 < args.size()) {
      mount = args[++i];
    } else if (args[i] == "--port-file" && i + 1 < args.size()) {
      portFile = args[++i];
    } else if (dir.empty() && args[i].rfind("-", 0) != 0) {
      dir = args[i];
    } else {
      std::cerr << "zarvo-pack serve: unexpected argument " << args[i] << "\n";
      return 2;
    }
  }
  if (dir.empty()) {
    std::cerr << "zarvo-pack serve: DIR is required\n";
    return 2;
  }
  if (mount.empty() || mount.front() != '/') mount = "/" + mount;
  if (mount.back() != '/') mount += '/';
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    std::cerr << "zarvo-pack serve: " << dir << " is not a folder\n";
    return 1;
  }
  httplib::Server server;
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
    const std::string line = req.method + " " + req.path + " " + std::to_string(res.status) + " " +
                             std::to_string(res.body.size()) + "\n";
    std::cout << line << std::flush;
  });
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port <= 0) {
    std::cerr << "zarvo-pack serve: cannot listen on 127.0.0.1\n";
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

ZARVO_PACK_VERB(serve, "serve DIR [--port N] [--mount /res/] [--port-file FILE]",
                "development content server on 127.0.0.1 (port 0: any free port)", RunServe);
