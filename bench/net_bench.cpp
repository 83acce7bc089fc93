// The game-server connection and HTTP under load, each beside its peer and its limit in one run.
//
// Stream: a loopback peer writes kStreamBytes (256 MiB) as fast as it can; the receiver is
//   - ours into the scripts: SocketManager, drained by Timer every frame into a script's
//     onReceive that adds up the byte lengths and closes the connection at the last byte
//     (frames run back to back, unpaced; the host only watches the connection end);
//   - ours into the host: the same, with a C++ onReceive (the host's drain alone);
//   - Node.js's `net` module receiving the same stream on the same machine (the peer);
//   - a bare blocking recv loop (the limit).
// Each is timed from the start of the connect to the last byte; items are bytes.
//
// Small GETs: kGets requests of a 16-byte body from nginx on loopback (keep-alive), kInFlight
// at a time; ours through HttpManager::Get (frames back to back), against Node.js's fetch
// (warmed by as many requests first, outside the timing).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

#include "base/loom.h"
#include "base/timer.h"
#include "bench_ratio.h"
#include "net/http_manager.h"
#include "net/socket_manager.h"
#include "platform/engine/engine.h"
#include "platform/jsbridge/env.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kStreamBytes = size_t(256) << 20;
constexpr int kGets = 400;
constexpr int kInFlight = 20;

// Listens on a free loopback port; Serve() accepts one client and writes the stream.
class StreamPeer {
 public:
  StreamPeer() {
    _fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(_fd, 4);
    socklen_t len = sizeof addr;
    ::getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    _port = ntohs(addr.sin_port);
    _thread = std::thread([this] { Serve(); });
  }
  ~StreamPeer() {
    _thread.join();
    ::close(_fd);
  }
  int port() const { return _port; }

 private:
  void Serve() {
    const int c = ::accept(_fd, nullptr, nullptr);
    if (c < 0) return;
    std::string chunk(1 << 16, 'x');
    size_t sent = 0;
    while (sent < kStreamBytes) {
      const ssize_t n = ::send(c, chunk.data(), std::min(chunk.size(), kStreamBytes - sent), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += size_t(n);
    }
    ::shutdown(c, SHUT_WR);
    char drain[256];
    while (::recv(c, drain, sizeof drain, 0) > 0) {
    }
    ::close(c);
  }
  int _fd = -1;
  int _port = 0;
  std::thread _thread;
};

struct NoFiles : jsb::ModuleLoader {
  bool FileExists(const std::string&) override { return false; }
  std::string ReadFile(const std::string&, std::string& debugpath) override {
    debugpath.clear();
    return {};
  }
};

// Runs `node -e script`, returning its standard output.
std::string RunNode(const std::string& script) {
  const std::string cmd = "node -e '" + script + "' 2>/dev/null";
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

void StreamIntoSocketManager(benchmark::State& state, bool script) {
  eng::Engine::Start({});
  Zarvo::Loom::Initialize();
  Zarvo::Timer::Inst();
  std::shared_ptr<jsb::Env> env;
  if (script) {
    env = jsb::Env::Create(std::make_shared<NoFiles>());
    env->Eval("var host = require('host'); var total = 0; var sm = host.Zarvo.SocketManager.Inst;"
              "sm.onReceive = b => { total += b.byteLength; if (total >= " + std::to_string(kStreamBytes) +
              ") sm.Close(); };");
  }
  auto& sm = Zarvo::SocketManager::Inst();
  size_t total = 0;
  if (!script) sm.onReceive = [&total](const jsb::ByteBufferPtr& b) { total += b->size(); };
  for (auto _ : state) {
    StreamPeer peer;
    total = 0;
    if (script) env->Eval("total = 0;");
    const auto start = Clock::now();
    sm.Connect("127.0.0.1", peer.port());
    if (script) {
      // The script closes the connection at its last byte; the peer never closes first (it
      // waits for the receiver after its last byte).
      bool opened = false;
      for (;;) {
        eng::Engine::Frame(0.001f);
        if (sm.connected()) opened = true;
        else if (opened) break;
      }
    } else {
      while (total < kStreamBytes) eng::Engine::Frame(0.001f);
    }
    const auto end = Clock::now();
    sm.Close();
    if (script && std::stoull(env->EvalToString("total")) < kStreamBytes) state.SkipWithError("the stream ended short");
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kStreamBytes));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStreamBytes));
  if (env) env->Dispose();
  env.reset();
  eng::Engine::Shutdown();
}

void BM_StreamIntoScriptOnReceive(benchmark::State& state) { StreamIntoSocketManager(state, true); }
void BM_StreamIntoHostDrain(benchmark::State& state) { StreamIntoSocketManager(state, false); }

void BM_StreamIntoNodeNet(benchmark::State& state) {
  for (auto _ : state) {
    StreamPeer peer;
    const std::string script =
        "const net = require(\"net\"); const t0 = process.hrtime.bigint(); let n = 0;"
        "const s = net.connect(" + std::to_string(peer.port()) + ", \"127.0.0.1\");"
        "s.on(\"data\", d => { n += d.length; if (n >= " + std::to_string(kStreamBytes) + ") {"
        " console.log(String(process.hrtime.bigint() - t0)); s.destroy(); } });";
    const std::string out = RunNode(script);
    if (out.empty()) {
      state.SkipWithError("node did not run");
      break;
    }
    state.SetIterationTime(double(std::stoull(out)) / 1e9);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kStreamBytes));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStreamBytes));
}

void BM_StreamIntoBareRecv(benchmark::State& state) {
  std::vector<char> buf(1 << 20);
  for (auto _ : state) {
    StreamPeer peer;
    const auto start = Clock::now();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(peer.port()));
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    size_t got = 0;
    while (got < kStreamBytes) {
      // Whole buffers per call: the fewest system calls one reader can make.
      const ssize_t n = ::recv(fd, buf.data(), std::min(buf.size(), kStreamBytes - got), MSG_WAITALL);
      if (n <= 0) break;
      got += size_t(n);
    }
    const auto end = Clock::now();
    ::close(fd);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kStreamBytes));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStreamBytes));
}

// nginx on a free loopback port with one small answer (keep-alive, as a CDN serves). Empty
// url() when nginx is not installed or does not start.
class SmallServer {
 public:
  SmallServer() {
    namespace fs = std::filesystem;
    if (!fs::exists("/usr/sbin/nginx")) return;
    _dir = fs::temp_directory_path() / ("zarvo-bench-nginx-" + std::to_string(::getpid()));
    fs::create_directories(_dir / "tmp");
    std::ofstream(_dir / "small") << "0123456789abcdef";
    _port = FreePort();
    const std::string d = _dir.string();
    std::ofstream(_dir / "nginx.conf")
        << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << d << "/nginx.pid;\n"
        << "error_log " << d << "/error.log;\nevents { worker_connections 256; }\n"
        << "http {\n  access_log off;\n  client_body_temp_path " << d << "/tmp;\n"
        << "  proxy_temp_path " << d << "/tmp;\n  fastcgi_temp_path " << d << "/tmp;\n"
        << "  uwsgi_temp_path " << d << "/tmp;\n  scgi_temp_path " << d << "/tmp;\n"
        << "  keepalive_requests 100000;\n  default_type text/plain;\n"
        << "  server {\n    listen 127.0.0.1:" << _port << ";\n    location = /small { alias " << d
        << "/small; }\n  }\n}\n";
    _pid = ::fork();
    if (_pid == 0) {
      const std::string conf = d + "/nginx.conf";
      ::execl("/usr/sbin/nginx", "nginx", "-c", conf.c_str(), "-p", d.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Up when it accepts a connection.
    for (int i = 0; i < 500 && !_up; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      addr.sin_port = htons(uint16_t(_port));
      _up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      ::close(fd);
      if (!_up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~SmallServer() {
    if (_pid > 0) {
      ::kill(_pid, SIGTERM);
      ::waitpid(_pid, nullptr, 0);
    }
    std::error_code ec;
    if (!_dir.empty()) std::filesystem::remove_all(_dir, ec);
  }
  std::string url() const { return _up ? "http://127.0.0.1:" + std::to_string(_port) + "/small" : std::string(); }

 private:
  static int FreePort() {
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
  std::filesystem::path _dir;
  int _port = 0;
  pid_t _pid = -1;
  bool _up = false;
};

void BM_SmallGetsHttpManager(benchmark::State& state) {
  SmallServer server;
  if (server.url().empty()) {
    state.SkipWithError("nginx did not start");
    return;
  }
  eng::Engine::Start({});
  Zarvo::Loom::Initialize();
  Zarvo::Timer::Inst();
  for (auto _ : state) {
    int done = 0, started = 0, failed = 0;
    const auto start = Clock::now();
    auto onDone = [&](const std::shared_ptr<Zarvo::HttpResponse>& r) {
      ++done;
      if (!r->IsSuccess()) ++failed;
    };
    while (done < kGets) {
      while (started < kGets && started - done < kInFlight) {
        Zarvo::HttpManager::Get(server.url(), onDone, Zarvo::ResponseType::Text);
        ++started;
      }
      eng::Engine::Frame(0.001f);
    }
    const auto end = Clock::now();
    if (failed) state.SkipWithError("a request failed");
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kGets);
  eng::Engine::Shutdown();
}

void BM_SmallGetsNodeFetch(benchmark::State& state) {
  SmallServer server;
  if (server.url().empty()) {
    state.SkipWithError("nginx did not start");
    return;
  }
  for (auto _ : state) {
    // A warm-up round of the same requests first (connections, the fetch module, the JIT),
    // then the timed round.
    const std::string script =
        "const url = \"" + server.url() + "\"; const total = " + std::to_string(kGets) +
        "; const inFlight = " + std::to_string(kInFlight) + ";"
        "function round(then) { let started = 0, done = 0;"
        " function next() { if (started >= total) return; started++;"
        "  fetch(url).then(r => r.text()).then(() => { done++;"
        "   if (done === total) then(); else next(); }); }"
        " for (let i = 0; i < inFlight; i++) next(); }"
        "round(() => { const t0 = process.hrtime.bigint();"
        " round(() => console.log(String(process.hrtime.bigint() - t0))); });";
    const std::string out = RunNode(script);
    if (out.empty()) {
      state.SkipWithError("node did not run");
      break;
    }
    state.SetIterationTime(double(std::stoull(out)) / 1e9);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kGets);
}

BENCHMARK(BM_StreamIntoScriptOnReceive)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_StreamIntoHostDrain)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_StreamIntoNodeNet)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_StreamIntoBareRecv)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_SmallGetsHttpManager)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_SmallGetsNodeFetch)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  return bench::RunWithRatios(argc, argv,
                              {{"BM_StreamIntoScriptOnReceive", "BM_StreamIntoNodeNet"},
                               {"BM_StreamIntoScriptOnReceive", "BM_StreamIntoBareRecv"},
                               {"BM_StreamIntoHostDrain", "BM_StreamIntoBareRecv"},
                               {"BM_SmallGetsHttpManager", "BM_SmallGetsNodeFetch"}});
}
