// zarvo-demo-server: the demo game's servers on loopback.
//
//   zarvo-demo-server game    [--port 8702] [--http-port 8701] [--chat-every S]
//       the game server (TCP, length-prefixed JSON messages, see docs/demo-protocol.md) and
//       the game's web server (JSON over HTTP)
//   zarvo-demo-server reports [--port 9001] [--out FILE]
//       a report collector: POST /report, each body printed as one line (and appended to FILE)
//
// Both listen on 127.0.0.1 only and run until killed (SIGTERM/SIGINT end them cleanly).
#include <httplib.h>

#include <asio.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

using asio::ip::tcp;
using nlohmann::json;

namespace {

// Set by the signal handlers, and again once listen returns; the stopper threads poll it to bring
// the servers down.
std::atomic<bool> g_stop{false};

// One message on the wire: a 4-byte little-endian length, then that many bytes of UTF-8 JSON.
std::string Frame(const json& message) {
  const std::string body = message.dump();
  const uint32_t n = uint32_t(body.size());
  std::string out(4, '\0');
  // Lowest byte first, whatever the machine's own byte order: a body of 300 bytes (0x12C) gets the
  // prefix 2C 01 00 00.
  for (int i = 0; i < 4; ++i) out[i] = char((n >> (8 * i)) & 0xFF);
  return out + body;
}

constexpr uint32_t kMaxMessage = 64 * 1024;

class Session;

class GameServer {
 public:
  GameServer(asio::io_context& io, uint16_t port, double chatEvery)
      : _io(io), _acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), port)),
        _chatTimer(io), _chatEvery(chatEvery) {}
  void Start() {
    Accept();
    ScheduleChat();
  }
  void Broadcast(const json& message);
  void Leave(const std::shared_ptr<Session>& s) {
    std::lock_guard g(_lock);
    _sessions.erase(s);
  }
  int players() {
    std::lock_guard g(_lock);
    return int(_sessions.size());
  }

 private:
  void Accept();
  // Arms the timer for one line, and the handler arms it again for the next. An interval of 0 or
  // less turns the chat off.
  void ScheduleChat() {
    if (_chatEvery <= 0) return;
    _chatTimer.expires_after(std::chrono::milliseconds(int(_chatEvery * 1000)));
    _chatTimer.async_wait([this](const asio::error_code& ec) {
      if (ec) return;
      // Rich-text markup (docs/formats.md): styled spans, an emote and a link the game handles.
      static const char* lines[] = {
          "<font color='#ffd700'>欢迎来到 Zarvo!</font> <face>smile</face>",
          "Tonight: <font bold='1' color='#ff6040'>double drops</font> in the lander trials",
          "Out of fuel? <a type='shop' params='fuel' color='#46F509'>Open the shop</a>"};
      const int index = _chatIndex++ % 3;
      std::printf("game: chat line %d to %d players\n", index + 1, players());
      std::fflush(stdout);
      Broadcast({{"t", "chat"}, {"from", "server"}, {"text", lines[index]}});
      ScheduleChat();
    });
  }

  asio::io_context& _io;
  tcp::acceptor _acceptor;
  asio::steady_timer _chatTimer;
  double _chatEvery;
  int _chatIndex = 0;
  int _accepted = 0;  // players so far (I/O thread only)
  std::mutex _lock;  // guards _sessions (the HTTP thread reads the count)
  // Holds a reference to each connected session; pending handlers hold their own, so a session
  // lives on after Leave until its last handler is done.
  std::set<std::shared_ptr<Session>> _sessions;
  friend class Session;
};

// Reading loops through ReadHeader, ReadBody and Handle, while Write empties a queue of outgoing
// messages. Each pending handler captures self to keep the object alive, so a session must be
// owned by a shared_ptr before Start.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, GameServer& server, int number)
      : _socket(std::move(socket)), _server(server), _number(number) {}
  void Start() {
    Print("connected");
    Send({{"t", "welcome"}, {"motd", "Zarvo demo server"}});
    ReadHeader();
  }
  void Send(const json& message) {
    auto self = shared_from_this();
    // Posting moves the change of _out to the I/O thread, whichever thread calls, so the queue
    // needs no lock.
    asio::post(_socket.get_executor(), [this, self, data = Frame(message)] {
      _out.push_back(data);
      // A size of 1 means the queue was empty and no write is running. Otherwise the running write
      // picks this message up; a second async_write at the same time could mix the bytes of two
      // messages.
      if (_out.size() == 1) Write();
    });
  }

 private:
  void Write() {
    auto self = shared_from_this();
    // The buffer only points at the front string, so that string stays queued until the write
    // ends. Adding to the back of a deque does not move it.
    asio::async_write(_socket, asio::buffer(_out.front()), [this, self](asio::error_code ec, size_t) {
      if (ec) return Close();
      _out.pop_front();
      if (!_out.empty()) Write();
    });
  }
  void ReadHeader() {
    auto self = shared_from_this();
    asio::async_read(_socket, asio::buffer(_header), [this, self](asio::error_code ec, size_t) {
      if (ec) return Close();
      const uint32_t n = uint32_t(_header[0]) | uint32_t(_header[1]) << 8 |
                         uint32_t(_header[2]) << 16 | uint32_t(_header[3]) << 24;
      if (n == 0 || n > kMaxMessage) return Close();  // not our framing: hang up
      _body.resize(n);
      ReadBody();
    });
  }
  void ReadBody() {
    auto self = shared_from_this();
    asio::async_read(_socket, asio::buffer(_body), [this, self](asio::error_code ec, size_t) {
      if (ec) return Close();
      // With exceptions off, bad JSON yields a discarded value, which Handle drops because it is
      // no object; the connection stays open.
      Handle(json::parse(_body, nullptr, false));
      // After a "bye" the socket is already closed, so this read fails and its handler ends the
      // chain through Close.
      ReadHeader();
    });
  }
  void Handle(const json& m) {
    if (!m.is_object() || !m.contains("t") || !m["t"].is_string()) return;
    const std::string t = m["t"];
    if (t == "ping") {
      const json id = m.contains("id") ? m["id"] : json(0);
      Print("ping " + id.dump() + " -> pong");
      Send({{"t", "pong"}, {"id", id}});
    } else if (t == "say" && m.contains("text") && m["text"].is_string()) {
      _server.Broadcast({{"t", "chat"}, {"from", m.value("from", "player")}, {"text", m["text"]}});
    } else if (t == "name") {
      // The pilot's name, echoed to this player only: 1 to 64 bytes of text without control
      // characters; anything else gets an answer that says so.
      const std::string name = m.contains("name") && m["name"].is_string() ? m["name"].get<std::string>() : "";
      // Where char is signed, UTF-8 bytes from 0x80 up would count as negative and be refused
      // without the cast.
      const bool plain = std::none_of(name.begin(), name.end(), [](char c) { return uint8_t(c) < 0x20 || c == 0x7F; });
      // The limit counts bytes: 22 characters of three bytes each make 66 and are refused. A
      // missing or non-string name arrives here empty.
      if (name.empty() || name.size() > 64 || !plain) {
        Print("sent a name the server refuses");
        Send({{"t", "named"}, {"name", ""}, {"text", "The server takes names of 1 to 64 bytes of plain text."}});
        return;
      }
      json answer = {{"t", "named"}, {"name", name}, {"text", "Welcome aboard, " + name + "!"}};
      Print("is called " + name);
      Send(answer);
    } else if (t == "bye") {
      Print("said bye");
      Close();
    }
  }
  void Print(const std::string& what) {
    std::printf("game: player %d %s\n", _number, what.c_str());
    std::fflush(stdout);
  }
  // Can run more than once, as closing makes pending reads and writes fail into it too. Only the
  // first call finds the socket open and prints, and Leave does nothing for a session already
  // erased.
  void Close() {
    if (_socket.is_open()) Print("disconnected");
    asio::error_code ignored;
    _socket.close(ignored);
    _server.Leave(shared_from_this());
  }

  tcp::socket _socket;
  GameServer& _server;
  int _number;
  unsigned char _header[4];
  std::string _body;
  std::deque<std::string> _out;
};

void GameServer::Accept() {
  _acceptor.async_accept([this](asio::error_code ec, tcp::socket socket) {
    if (!ec) {
      auto s = std::make_shared<Session>(std::move(socket), *this, ++_accepted);
      {
        std::lock_guard g(_lock);
        _sessions.insert(s);
      }
      s->Start();
    }
    Accept();
  });
}

void GameServer::Broadcast(const json& message) {
  // Copies the list so that _lock is not held while sending; the copied pointers keep alive any
  // session that leaves meanwhile.
  std::vector<std::shared_ptr<Session>> all;
  {
    std::lock_guard g(_lock);
    all.assign(_sessions.begin(), _sessions.end());
  }
  for (auto& s : all) s->Send(message);
}

// The first match wins. A flag that ends the list has no value and gives the default: {"game",
// "--port"} yields 8702.
std::string Arg(const std::vector<std::string>& args, const std::string& name, const std::string& def) {
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == name) return args[i + 1];
  return def;
}

int RunGame(const std::vector<std::string>& args) {
  const int port = std::stoi(Arg(args, "--port", "8702"));
  const int httpPort = std::stoi(Arg(args, "--http-port", "8701"));
  const double chatEvery = std::stod(Arg(args, "--chat-every", "3"));
  asio::io_context io;
  // Opens the port at once and throws if it is taken, while no thread runs yet; main turns that
  // into exit code 1.
  GameServer server(io, uint16_t(port), chatEvery);
  // Queues the first accept before io.run, which would return at once if it had nothing to wait
  // for.
  server.Start();
  std::thread ioThread([&] { io.run(); });

  httplib::Server web;
  web.Get("/api/notice", [&](const httplib::Request&, httplib::Response& res) {
    json body = {{"title", "Zarvo demo"},
                 {"players", server.players()},
                 {"lines", {"Welcome, pilot.", "Land softly: fuel is scarce."}}};
    res.set_content(body.dump(), "application/json");
  });
  web.Post("/api/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.body, req.get_header_value("Content-Type").empty()
                                  ? "text/plain"
                                  : req.get_header_value("Content-Type"));
  });
  // The signal handlers only set a flag, so this thread watches it and makes the stop calls, up to
  // about 50 ms later.
  std::thread stopper([&] {
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    web.stop();
    io.stop();
  });
  std::printf("game server on 127.0.0.1:%d, web on 127.0.0.1:%d\n", port, httpPort);
  std::fflush(stdout);
  const bool ok = web.listen("127.0.0.1", httpPort);
  // Needed when listen fails without a signal: the stopper would otherwise poll on and its join
  // would not return.
  g_stop = true;
  stopper.join();
  ioThread.join();
  return ok ? 0 : 1;
}

int RunReports(const std::vector<std::string>& args) {
  const int port = std::stoi(Arg(args, "--port", "9001"));
  const std::string outPath = Arg(args, "--out", "");
  std::mutex lock;
  httplib::Server web;
  web.Post("/report", [&](const httplib::Request& req, httplib::Response& res) {
    // The web server handles requests on several threads; the lock keeps reports whole and in the
    // same order on stdout and in the file.
    std::lock_guard g(lock);
    std::printf("report: %s\n", req.body.c_str());
    std::fflush(stdout);
    if (!outPath.empty()) std::ofstream(outPath, std::ios::app) << req.body << "\n";
    res.set_content("ok", "text/plain");
  });
  std::thread stopper([&] {
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    web.stop();
  });
  std::printf("report collector on 127.0.0.1:%d/report\n", port);
  std::fflush(stdout);
  const bool ok = web.listen("127.0.0.1", port);
  g_stop = true;
  stopper.join();
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGTERM, [](int) { g_stop = true; });
  std::signal(SIGINT, [](int) { g_stop = true; });
  // A write to a connection the client has closed then returns an error instead of killing the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (!args.empty() && args[0] == "game") return RunGame(args);
    if (!args.empty() && args[0] == "reports") return RunReports(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zarvo-demo-server: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: zarvo-demo-server game [--port N] [--http-port N] [--chat-every S]\n"
                       "       zarvo-demo-server reports [--port N] [--out FILE]\n");
  return 2;
}
