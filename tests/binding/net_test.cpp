// The game-server connection and HTTP as scripts use them, against real loopback peers.
#include <gtest/gtest.h>
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "base/timer.h"
#include "binding_fixture.h"
#include "net/http_server.h"
#include "net/socket_manager.h"
#include "net/tcp_peer.h"
#include "support/png.h"

namespace zarvo::test {

// Waits on real I/O are bounded by frames (about 1 ms each), generous for a loaded machine.
constexpr int kPatientFrames = 60000;

class NetBindingTest : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    // Tests with this fixture do not run the app, so the timer is brought up here by asking for
    // its instance.
    Zarvo::Timer::Inst();
  }
  void TearDown() override {
    Zarvo::SocketManager::Inst().Close();  // nothing reported while the engine is torn down
    BindingTest::TearDown();
  }
};

// The talk goes in turns: the script sends 'ping' when the connection opens, the peer answers
// 'pong', the script replies 'bye', and the peer closes. The script's handlers run while frames
// are stepped, so each wait below steps until the script shows that its turn is done.
TEST_F(NetBindingTest, AScriptHoldsAConversationWithAGameServer) {
  TcpPeer peer;
  env->Eval(R"(
    var enc = s => Uint8Array.from(s, c => c.charCodeAt(0)).buffer;
    var dec = b => String.fromCharCode(...new Uint8Array(b));
    var sm = host.Zarvo.SocketManager.Inst;
    var log = [];
    var got = '';
    sm.onOpen = () => {
      log.push('open:' + sm.connected);
      sm.SendToServer(enc('ping'));
    };
    sm.onReceive = (buf) => {
      log.push('recv:' + (buf instanceof ArrayBuffer) + ':' + buf.byteLength);
      got += dec(buf);
      if (got === 'pong') sm.SendToServer(enc('bye'));
    };
    sm.onClose = (code) => log.push('close:' + code + ':' + sm.connected);
  )");
  env->Eval("sm.Connect('127.0.0.1', " + std::to_string(peer.port()) + ")");
  ASSERT_TRUE(peer.Accept());
  // One log entry means that onOpen has run, and with it the call that sends 'ping'; the read
  // below depends on that.
  ASSERT_TRUE(StepUntil([&] { return Eval("log.length") == "1"; }, kPatientFrames));
  EXPECT_EQ(peer.Read(4), "ping");
  ASSERT_TRUE(peer.Send("pong"));
  ASSERT_TRUE(StepUntil([&] { return Eval("got") == "pong"; }, kPatientFrames));
  EXPECT_EQ(peer.Read(3), "bye");
  peer.CloseOrderly();
  // The three entries are the open, one receive and the close. An orderly close gives code 0, and
  // `connected` is already false when onClose runs.
  ASSERT_TRUE(StepUntil([&] { return Eval("log.length") == "3"; }, kPatientFrames));
  EXPECT_EQ(Eval("log.join()"), "open:true,recv:true:4,close:0:false");
  EXPECT_EQ(Eval("got"), "pong");
}

TEST_F(NetBindingTest, ASendPastTheQueueBoundIsAnErrorTheScriptCanCatch) {
  // The bound is a static that later tests share, so its value is kept here and put back at the
  // end.
  const size_t saved = Zarvo::SocketManager::MaxSendQueueBytes;
  Zarvo::SocketManager::MaxSendQueueBytes = 1 << 20;
  TcpPeer peer;  // never reads
  env->Eval(R"(
    var sm = host.Zarvo.SocketManager.Inst;
    var opened = false;
    sm.onOpen = () => { opened = true; };
  )");
  env->Eval("sm.Connect('127.0.0.1', " + std::to_string(peer.port()) + ")");
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(StepUntil([&] { return Eval("opened") == "true"; }, kPatientFrames));
  // The buffer is one byte larger than the bound of 1 << 20 = 1048576, so it is refused even
  // though 0 bytes are waiting. The refusal does not cost the connection: `connected`, read in the
  // same catch, is still true.
  EXPECT_EQ(Eval(R"((() => {
    try { sm.SendToServer(new ArrayBuffer((1 << 20) + 1)); return 'sent'; }
    catch (e) { return e.message + '|' + sm.connected; }
  })())"), "SendToServer: the send queue is full (0 bytes wait for the server to read; at most 1048576)|true");
  Zarvo::SocketManager::MaxSendQueueBytes = saved;
}

TEST_F(NetBindingTest, SocketArgumentRulesAndNullsNeverCrash) {
  EXPECT_EQ(Thrown("new host.Zarvo['Singleton<Zarvo.SocketManager>']()"),
            "invalid arguments to Zarvo.Singleton<Zarvo.SocketManager> constructor");
  EXPECT_EQ(Eval("host.Zarvo['Singleton<Zarvo.SocketManager>'].Inst === host.Zarvo.SocketManager.Inst"), "true");
  EXPECT_EQ(Eval("new host.Zarvo.SocketManager() === host.Zarvo.SocketManager.Inst"), "true");
  // Null and undefined are accepted even without a connection, and nothing is thrown.
  EXPECT_EQ(Eval("host.Zarvo.SocketManager.Inst.SendToServer(null); 'ok'"), "ok");
  EXPECT_EQ(Eval("host.Zarvo.SocketManager.Inst.SendToServer(undefined); 'ok'"), "ok");
  // Connect takes an IP address and does not look up host names. The message also carries a stack
  // text, which varies, so only parts of it are compared.
  const std::string bad = Thrown("host.Zarvo.SocketManager.Inst.Connect('game.example', 4000)");
  EXPECT_NE(bad.find("An invalid IP address was specified."), std::string::npos) << bad;
  EXPECT_NE(bad.find(",stack:"), std::string::npos) << bad;
  EXPECT_NE(Thrown("host.Zarvo.SocketManager.Inst.Connect(null, 4000)"), "no exception");
  EXPECT_EQ(Eval("host.Zarvo.SocketManager.Inst.connected"), "false");
  // Both null and undefined clear a handler, and a cleared one reads back as null.
  EXPECT_EQ(Eval("var s = host.Zarvo.SocketManager.Inst; s.onReceive = null; s.onOpen = undefined; "
                 "s.Close(); String(s.onReceive)"),
            "null");
}

// Runs a real HTTP server beside the script. The server's handlers run on its own threads and use
// members of this fixture, so TearDown stops the server before anything else is taken down, and
// `seen` is touched only under its lock.
class HttpBindingTest : public NetBindingTest {
 protected:
  LoopbackHttp server;
  std::string png;
  // What the server was asked, as "METHOD path body", in arrival order.
  std::mutex seenLock;
  std::vector<std::string> seen;
  void Saw(const httplib::Request& req) {
    std::lock_guard guard(seenLock);
    seen.push_back(req.method + " " + req.path + " " + req.body);
  }
  // Returns a sorted copy, because requests sent together may arrive in any order and a test needs
  // a fixed one to compare.
  std::vector<std::string> Seen() {
    std::lock_guard guard(seenLock);
    auto copy = seen;
    std::sort(copy.begin(), copy.end());
    return copy;
  }
  void SetUp() override {
    NetBindingTest::SetUp();
    // Four RGBA pixels: red, green, blue and white.
    uint8_t rgba[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    png = PngBytes(2, 2, rgba);
    auto& h = server.http();
    h.Get("/text", [this](const httplib::Request& req, httplib::Response& res) {
      Saw(req);
      res.set_content("plain words", "text/plain");
    });
    h.Get("/bin", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string("\x01\x02\x03", 3), "application/octet-stream");
    });
    h.Get("/pic.png", [this](const httplib::Request&, httplib::Response& res) { res.set_content(png, "image/png"); });
    h.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    h.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      Saw(req);
      res.set_content(req.body + "|" + req.get_header_value("Content-Type"), "application/json");
    });
    server.Start();
    // Each callback stores its answer in `out` under a key of its own, so the number of keys tells
    // how many answers have come.
    env->Eval("var Http = host.Zarvo.HttpManager; var out = {}; var base = '" + server.Url("") + "';");
  }
  void TearDown() override {
    server.Stop();
    NetBindingTest::TearDown();
  }
  // Waits for exactly n keys in `out`. Two answers under the same key would count once, so a test
  // must use distinct names.
  bool Arrived(int n) {
    return StepUntil([&] { return Eval("Object.keys(out).length") == std::to_string(n); }, kPatientFrames);
  }
};

TEST_F(HttpBindingTest, AScriptCallsHttpWithEveryResponseType) {
  env->Eval(R"(
    Http.Get(base + '/text', r => out.text = [r.state, r.code, r.data, r.IsSuccess].join('|'), 0);
    Http.Get(base + '/text', r => out.json = r.data);
    Http.Get(base + '/bin', r => out.bytes = [r instanceof host.Zarvo.HttpResponseBytes,
        r instanceof host.Zarvo.HttpResponse, r.bytes instanceof ArrayBuffer,
        Array.from(new Uint8Array(r.bytes)).join('.'), JSON.stringify(r.data)].join('|'), 1);
    Http.Get(base + '/pic.png', r => out.image = [r instanceof host.Zarvo.HttpResponseImage,
        r.tex.width, r.tex.height, r.url === base + '/pic.png'].join('|'), 3, false);
    Http.Post(base + '/echo', '{"a":1}', r => out.post = r.data);
    Http.Post(base + '/echo', '{}', r => out.postText = r.code, 0);
    Http.Get(base + '/missing', r => out.missing = [r.state, r.code, r.IsSuccess,
        r instanceof host.Zarvo.HttpResponseBytes].join('|'), 1);
  )");
  // The seven keys are text, json, bytes, image, post, postText and missing; the requests overlap,
  // so their answers may come in any order.
  ASSERT_TRUE(Arrived(7));
  EXPECT_EQ(Eval("out.text"), "0|200|plain words|true");
  EXPECT_EQ(Eval("out.json"), "plain words");
  // A bytes answer carries its content in `bytes` and leaves `data` as an empty string, which
  // JSON.stringify shows as a pair of quotes.
  EXPECT_EQ(Eval("out.bytes"), "true|true|true|1.2.3|\"\"");
  EXPECT_EQ(Eval("out.image"), "true|2|2|true");
  // The script named no content type, so this is the one that Post sends by itself.
  EXPECT_EQ(Eval("out.post"), "{\"a\":1}|application/json; charset=UTF-8");
  EXPECT_EQ(Eval("out.postText"), "200");
  // State is 1 for a failure and 0 for a success. Although the call asked for bytes, a failed
  // request answers with an object that is not an HttpResponseBytes, so a script has to check
  // IsSuccess before it reads `bytes`.
  EXPECT_EQ(Eval("out.missing"), "1|404|false|false");
}

TEST_F(HttpBindingTest, FireAndForgetPostAndNullCallbacks) {
  env->Eval("Http.Post(base + '/echo', null); Http.Get(base + '/text', null); Http.Post(base + '/echo', '', undefined, 0);");
  // Each request reaches the server although nobody hears its answer.
  ASSERT_TRUE(StepUntil([&] { return Seen().size() == 3; }, kPatientFrames));
  // A null body and an empty one both arrive as an empty body, hence the trailing space in each
  // entry.
  EXPECT_EQ(Seen(), (std::vector<std::string>{"GET /text ", "POST /echo ", "POST /echo "}));
  Step(30);  // the answers come back to nobody: nothing breaks, nothing more is sent
  EXPECT_EQ(Seen().size(), 3u);
  EXPECT_EQ(Eval("Object.keys(out).length"), "0");
  env->Eval("Http.Get('', r => out.empty = [r.state, r.code, r.data].join('|'));");
  // No frame is stepped between the call and this check, so the callback must have run inside Get.
  // Code 0 shows that no HTTP answer was involved, and the reason is in `data`.
  EXPECT_EQ(Eval("out.empty"), "1|0|empty URL");  // at once, inside the call
}

TEST_F(HttpBindingTest, PostAndGetRejectOtherArgumentLists) {
  // Each row breaks the argument list in one way: too few values, one too many, or a wrong type in
  // some place. A null callback is itself allowed, so in the rows that pass one the mistake comes
  // after it: 'text' is not a number, and 1 is not a boolean. The message names the method without
  // its type.
  const char* calls[][2] = {
      {"Http.Post(base)", "invalid arguments to Post"},
      {"Http.Post()", "invalid arguments to Post"},
      {"Http.Post(base, '{}', r => 0, 0, false, 1)", "invalid arguments to Post"},
      {"Http.Post(base, '{}', 5)", "invalid arguments to Post"},
      {"Http.Post(base, 7)", "invalid arguments to Post"},
      {"Http.Post(base, '{}', null, 'text')", "invalid arguments to Post"},
      {"Http.Post(base, '{}', null, 0, 1)", "invalid arguments to Post"},
      {"Http.Get(base)", "invalid arguments to Get"},
      {"Http.Get(base, r => 0, 0, false, 'extra')", "invalid arguments to Get"},
      {"Http.Get(base, 'not a function')", "invalid arguments to Get"},
      {"Http.Get(3, r => 0)", "invalid arguments to Get"},
  };
  for (auto& c : calls) EXPECT_EQ(Thrown(c[0]), c[1]) << c[0];
  Step(5);
  EXPECT_EQ(Eval("Object.keys(out).length"), "0");
}

}  // namespace zarvo::test
