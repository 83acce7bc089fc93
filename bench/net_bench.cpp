// The game-server connection and HTTP under load, each beside its peer and its limit in one run.
//
// Stream: a loopback peer writes kStreamBytes as fast as it can; the receiver is
//   - ours into the scripts: SocketManager, drained by Timer every frame into a script's
//     onReceive that adds up the byte lengths (frames run back to back, unpaced);
//   - ours into the host: the same, with a C++ onReceive (the host's drain alone);
//   - Node.js's `net` module receiving the same stream on the same machine (the peer);
//   - a bare blocking recv loop (the limit).
// Each is timed from the start of the connect to the last byte; items are bytes.
//
// Small GETs: kGets requests of a 16-byte body from one loopback HTTP server, kInFlight at a
// time; ours through HttpManager::Get (frames back to back), against Node.js's fetch.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
constexpr size_t kStreamBytes = size_t(64) << 20;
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
              "sm.onReceive = b => { total += b.byteLength; };");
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
    for (;;) {
      eng::Engine::Frame(0.001f);
      const size_t got = script ? size_t(std::stoull(env->EvalToString("total"))) : total;
      if (got >= kStreamBytes) break;
    }
    const auto end = Clock::now();
    sm.Close();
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
  std::vector<char> buf(1 << 16);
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
      const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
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

// A loopback HTTP server with one small answer.
class SmallServer {
 public:
  SmallServer() {
    _http.Get("/small", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("0123456789abcdef", "text/plain");
    });
    _http.set_keep_alive_timeout(1);
    _http.set_tcp_nodelay(true);  // no delayed-ACK stalls between small answers
    _port = _http.bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _http.listen_after_bind(); });
    while (!_http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~SmallServer() {
    _http.stop();
    _thread.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(_port) + "/small"; }
  int port() const { return _port; }

 private:
  httplib::Server _http;
  int _port = 0;
  std::thread _thread;
};

void BM_SmallGetsHttpManager(benchmark::State& state) {
  SmallServer server;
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
  for (auto _ : state) {
    const std::string script =
        "const url = \"" + server.url() + "\"; const total = " + std::to_string(kGets) +
        "; const inFlight = " + std::to_string(kInFlight) + "; let started = 0, done = 0;"
        "const t0 = process.hrtime.bigint();"
        "function next() { if (started >= total) return; started++;"
        " fetch(url).then(r => r.text()).then(() => { done++;"
        "  if (done === total) console.log(String(process.hrtime.bigint() - t0)); else next(); }); }"
        "for (let i = 0; i < inFlight; i++) next();";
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
