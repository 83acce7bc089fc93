/*
 * Checks web requests end to end: real servers on loopback answer from their own threads while the
 * test thread sends a request and steps frames until it is done. Completion is taken up by a
 * frame, so a request just sent is still unfinished, and results are read after stepping. The
 * fixture starts a server with a short body, a 404, a large body and an answer held back until a
 * shared flag is set. The tests for certificates and connection sharing run servers of their own,
 * and file URLs need none.
 */
#include "platform/engine/web_request.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/engine/scene_object.h"
#include "support/engine_fixture.h"

namespace {

// Waits on real I/O are bounded by frames (about 1 ms each), generous for a loaded machine.
constexpr int kPatientFrames = 60000;

using zarvo::test::EngineTest;

// A real HTTP server on a free loopback port, serving on its own thread.
class LoopbackServer {
 public:
  httplib::Server http;
  int port = 0;

  // Binds on the calling thread so that the port is known on return, then serves on the new
  // thread. It returns once the server reports running, so a test can send at once and the
  // destructor's stop() finds a running server. Routes are registered before this call.
  void Start() {
    http.set_keep_alive_max_count(1);  // no idle connection holds up stop()
    port = http.bind_to_any_port("127.0.0.1");
    // A failed assertion returns from Start before the thread exists, which is why the destructor
    // asks whether it is joinable.
    ASSERT_GT(port, 0);
    _thread = std::thread([this] { http.listen_after_bind(); });
    while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackServer() {
    // stop() makes the listening call return, and without that the join would wait forever.
    http.stop();
    if (_thread.joinable()) _thread.join();
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }

 private:
  std::thread _thread;
};

// A loopback HTTP/1.1 server on one thread (poll): keeps each connection open until the client
// closes it, answers every request "ok", and counts requests and open connections.
class CountingServer {
 public:
  // The address leaves the port at 0, so the kernel picks a free one and getsockname reads it
  // back. The thread starts last, when the socket is listening and the port is stored.
  CountingServer() {
    _listen = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(_listen, 4096);
    ::getsockname(_listen, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    _thread = std::thread([this] { Serve(); });
  }
  ~CountingServer() {
    // The serving loop wakes from poll at least every 10 ms and then sees the flag. The listener
    // is closed after the join, when the loop can no longer use it.
    _stop = true;
    _thread.join();
    ::close(_listen);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  int port = 0;
  // Written by the serving thread and read by the test thread, hence atomic.
  std::atomic<int> requests{0}, open{0}, mostOpen{0};

 private:
  // The two vectors run in parallel: slot 0 is the listener with an unused buffer, and each later
  // slot is a connection with its unanswered input. Every round reads, then drops closed slots,
  // then accepts, so indices stay put while connections are being read.
  void Serve() {
    std::vector<pollfd> fds = {{_listen, POLLIN, 0}};
    std::vector<std::string> in = {""};
    while (!_stop) {
      ::poll(fds.data(), fds.size(), 10);
      for (size_t i = 1; i < fds.size(); ++i) {
        // Hang-ups and errors go on to recv as well, whose result of 0 or less leads to the close
        // below.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[4096];
        // Accepted sockets are blocking, so there is one recv per reported event; a second could
        // stall all the other connections.
        const ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
        if (n <= 0) {
          ::close(fds[i].fd);
          // The slot is just marked here, because erasing it now would shift the ones still to be
          // visited.
          fds[i].fd = -1;
          --open;
          continue;
        }
        in[i].append(buf, size_t(n));
        // A blank line ends a request, which holds for requests without a body. One read may bring
        // several or a part: after "A\r\n\r\nB" one answer is sent and "B" stays until its own
        // blank line arrives.
        for (size_t end; (end = in[i].find("\r\n\r\n")) != std::string::npos;) {
          in[i].erase(0, end + 4);
          ++requests;
          static const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
          ::send(fds[i].fd, answer, sizeof answer - 1, MSG_NOSIGNAL);
        }
      }
      // Going backwards, an erase moves only slots already checked. With three slots this visits 2
      // and 1 and never the listener at 0.
      for (size_t i = fds.size(); i-- > 1;) {
        if (fds[i].fd >= 0) continue;
        fds.erase(fds.begin() + long(i));
        in.erase(in.begin() + long(i));
      }
      if (fds[0].revents & POLLIN) {
        // The listener is non-blocking, so accept fails once the queue is empty and ends the loop.
        for (int c; (c = ::accept4(_listen, nullptr, nullptr, 0)) >= 0;) {
          fds.push_back({c, POLLIN, 0});
          in.emplace_back();
          // Only this thread changes the maximum, so the separate load and store cannot lose an
          // update.
          mostOpen = std::max(mostOpen.load(), ++open);
        }
      }
      // A failed poll may leave the old events in place, and acting on them again could block in
      // recv.
      for (auto& f : fds) f.revents = 0;
    }
    // Starts at 1 because the destructor closes the listener.
    for (size_t i = 1; i < fds.size(); ++i) ::close(fds[i].fd);
  }
  int _listen = -1;
  std::atomic<bool> _stop{false};
  std::thread _thread;
};

// A loopback port on which nothing listens.
int ClosedPort() {
  // Binding to port 0 gets a free port, and closing the socket leaves that number with no listener
  // behind it.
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

class WebRequestTest : public EngineTest {
 protected:
  LoopbackServer server;
  void SetUp() override {
    EngineTest::SetUp();
    // Routes are added before Start, so the table does not change while the serving thread uses
    // it.
    server.http.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello, world", "text/plain");
      res.set_header("X-Answer", "42");
    });
    server.http.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("no such thing", "text/plain");
    });
    server.http.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(3 * 1024 * 1024, 'z'), "application/octet-stream");
    });
    // Holds the answer back, checking every 5 ms, so a test can act on a request that is surely
    // still in flight.
    server.http.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      res.set_content("late", "text/plain");
    });
    server.Start();
  }
  void TearDown() override {
    // A handler still waiting in /stall would keep the server from stopping, so it is let go
    // before anything is torn down.
    release = true;
    EngineTest::TearDown();
  }
  std::atomic<bool> release{false};
};

TEST_F(WebRequestTest, GetsBodyStatusAndHeaders) {
  eng::WebRequest req(server.Url("/hello"));
  EXPECT_FALSE(req.isDone());
  req.Send();
  EXPECT_FALSE(req.isDone());  // ends in a later frame, never inside Send
  ASSERT_TRUE(StepUntil([&] { return req.isDone(); }, kPatientFrames));
  EXPECT_FALSE(req.isNetworkError());
  EXPECT_FALSE(req.isHttpError());
  EXPECT_EQ(req.responseCode(), 200);
  EXPECT_EQ(req.text(), "hello, world");
  EXPECT_EQ(req.bytes().size(), 12u);
  EXPECT_EQ(req.downloadedBytes(), 12u);
  EXPECT_FLOAT_EQ(req.progress(), 1.0f);
  // The server sent "X-Answer"; both spellings must find it, since header names ignore case.
  EXPECT_EQ(req.GetResponseHeader("x-answer"), "42");
  EXPECT_EQ(req.GetResponseHeader("X-Answer"), "42");
  EXPECT_EQ(req.error(), "");
}

TEST_F(WebRequestTest, SendOpensTheConnectionBeforeAnyFrame) {
  // A bare listener: the connection it is offered comes from Send itself, with no frame run
  // (the transfer starts at Send; only its end waits for a frame).
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  eng::WebRequest req("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x");
  req.Send();
  pollfd offered{listener, POLLIN, 0};
  // The kernel completes the connection into the listen queue, so poll reports it without an
  // accept. The wait is at most 10 seconds.
  const bool connected = ::poll(&offered, 1, 10000) == 1;
  EXPECT_TRUE(connected) << "no connection before the first frame";
  EXPECT_FALSE(req.isDone());
  if (connected) ::close(::accept(listener, nullptr, nullptr));  // no answer: a network error
  ::close(listener);
  ASSERT_TRUE(StepUntil([&] { return req.isDone(); }, kPatientFrames));
  EXPECT_TRUE(req.isNetworkError());
}

TEST_F(WebRequestTest, HttpErrorKeepsStatusBodyAndStatusLine) {
  // Get only builds the request; it still has to be sent.
  auto req = eng::WebRequest::Get(server.Url("/missing"));
  req->Send();
  ASSERT_TRUE(StepUntil([&] { return req->isDone(); }, kPatientFrames));
  EXPECT_TRUE(req->isHttpError());
  EXPECT_FALSE(req->isNetworkError());
  EXPECT_EQ(req->responseCode(), 404);
  EXPECT_EQ(req->text(), "no such thing");
  EXPECT_NE(req->error().find("404"), std::string::npos) << req->error();
}

TEST_F(WebRequestTest, RefusedConnectionIsNetworkError) {
  eng::WebRequest req("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x");
  req.Send();
  ASSERT_TRUE(StepUntil([&] { return req.isDone(); }, kPatientFrames));
  EXPECT_TRUE(req.isNetworkError());
  EXPECT_FALSE(req.isHttpError());
  // No response ever came, so there is no status to report and the code stays 0.
  EXPECT_EQ(req.responseCode(), 0);
  EXPECT_FALSE(req.error().empty());
}

TEST_F(WebRequestTest, ReadsFileUrlsAndReportsMissingFiles) {
  // The length 5 is given because the content starts with a zero byte, at which a plain C string
  // would end. The space in the folder name goes into the URL unescaped.
  zarvo::test::WriteFile(data() / "a b" / "c.bin", std::string("\x00\x01\x02zz", 5));
  eng::WebRequest file("file://" + (data() / "a b" / "c.bin").string());
  eng::WebRequest missing("file://" + (data() / "nothing.bin").string());
  file.Send();
  missing.Send();
  EXPECT_FALSE(file.isDone());
  // A single frame is enough for file URLs, for the missing file as well as the one that is there.
  Step();
  ASSERT_TRUE(file.isDone());
  ASSERT_TRUE(missing.isDone());
  EXPECT_FALSE(file.isNetworkError());
  EXPECT_EQ(file.responseCode(), 200);
  EXPECT_EQ(file.text(), std::string("\x00\x01\x02zz", 5));
  EXPECT_TRUE(missing.isNetworkError());
  EXPECT_TRUE(missing.bytes().empty());
  EXPECT_NE(missing.error().find("nothing.bin"), std::string::npos);
}

TEST_F(WebRequestTest, ProgressGrowsToOneOverALargeBody) {
  eng::WebRequest req(server.Url("/big"));
  req.Send();
  float last = 0;
  bool monotonic = true;
  // The condition doubles as a probe: each time it is asked, it compares the progress with the
  // previous value and then remembers it.
  ASSERT_TRUE(StepUntil([&] {
    if (req.progress() < last) monotonic = false;
    last = req.progress();
    return req.isDone();
  }, kPatientFrames));
  EXPECT_TRUE(monotonic);
  EXPECT_FALSE(req.isNetworkError());
  EXPECT_EQ(req.downloadedBytes(), 3u * 1024 * 1024);
  EXPECT_EQ(req.GetResponseHeader("content-length"), std::to_string(3 * 1024 * 1024));
  EXPECT_FLOAT_EQ(req.progress(), 1.0f);
}

TEST_F(WebRequestTest, AbortEndsAtOnceAsNetworkError) {
  eng::WebRequest req(server.Url("/stall"));
  req.Send();
  Step(3);
  EXPECT_FALSE(req.isDone());
  req.Abort();
  EXPECT_TRUE(req.isDone());
  EXPECT_TRUE(req.isNetworkError());
  EXPECT_EQ(req.error(), "Request aborted");
  // Lets the server answer after the abort; the late body must not appear in the request.
  release = true;
  Step(3);  // the poll no longer knows the request
  EXPECT_TRUE(req.bytes().empty());
}

TEST_F(WebRequestTest, DisposeReleasesTheResponseAndStaysSafe) {
  eng::WebRequest req(server.Url("/hello"));
  req.Send();
  ASSERT_TRUE(StepUntil([&] { return req.isDone(); }, kPatientFrames));
  req.Dispose();
  EXPECT_TRUE(req.isDone());
  EXPECT_TRUE(req.bytes().empty());
  EXPECT_EQ(req.GetResponseHeader("x-answer"), "");
  req.Dispose();
  req.Abort();
  req.Send();  // sent once only
  Step();
  EXPECT_TRUE(req.bytes().empty());
}

TEST_F(WebRequestTest, DestroyingARequestInFlightLeavesThePoll) {
  {
    // The inner scope destroys the request while its answer is held back. The request after it
    // shows that the remaining transfers are still served.
    eng::WebRequest req(server.Url("/stall"));
    req.Send();
    Step(2);
  }
  release = true;
  eng::WebRequest next(server.Url("/hello"));
  next.Send();
  ASSERT_TRUE(StepUntil([&] { return next.isDone(); }, kPatientFrames));
  EXPECT_EQ(next.text(), "hello, world");
}

// A handler that answers as told and keeps what it was shown.
struct RecordingHandler : eng::CertificateHandler {
  std::string trusted;
  bool answer = true;
  int calls = 0;
  std::vector<uint8_t> seen;
  std::string trustedCertificatesFile() const override { return trusted; }
  bool ValidateCertificate(const std::vector<uint8_t>& der) override {
    ++calls;
    seen = der;
    return answer;
  }
};

TEST_F(WebRequestTest, CertificateHandlerSeesTheVerifiedLeafAndMayRefuseIt) {
  // A self-signed certificate for 127.0.0.1 made by the openssl command line.
  const std::string cert = (data() / "c.pem").string(), key = (data() / "c.key").string();
  // Needs the openssl tool on the PATH. The address is also given as a subjectAltName, since the
  // URL names an IP address and the certificate must match it. The second command writes the same
  // certificate as DER, the form in which the handler receives it.
  const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                           "-addext subjectAltName=IP:127.0.0.1 -keyout '" + key + "' -out '" + cert +
                           "' >/dev/null 2>&1 && openssl x509 -in '" + cert + "' -outform DER -out '" +
                           (data() / "c.der").string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const std::string der = zarvo::test::ReadFile(data() / "c.der");
  httplib::SSLServer tls(cert.c_str(), key.c_str());
  tls.Get("/s", [](const httplib::Request&, httplib::Response& res) { res.set_content("tls", "text/plain"); });
  tls.set_keep_alive_max_count(1);
  const int port = tls.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { tls.listen_after_bind(); });
  while (!tls.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/s";

  for (bool answer : {true, false}) {
    SCOPED_TRACE(answer);
    eng::WebRequest req(url);
    auto handler = std::make_unique<RecordingHandler>();
    handler->trusted = cert;
    handler->answer = answer;
    // The request takes ownership of the handler, so this pointer is good only until req is
    // destroyed at the end of the round.
    auto* h = handler.get();
    req.set_certificateHandler(std::move(handler));
    req.Send();
    ASSERT_TRUE(StepUntil([&] { return req.isDone(); }, kPatientFrames));
    EXPECT_EQ(h->calls, 1);
    EXPECT_EQ(std::string(h->seen.begin(), h->seen.end()), der);
    // A refusal counts as a network error and leaves no body, even though the certificate itself
    // was verified.
    EXPECT_EQ(req.isNetworkError(), !answer) << req.error();
    EXPECT_EQ(req.text(), answer ? "tls" : "");
  }
  {
    // Without a handler the self-signed certificate fails the system's roots.
    eng::WebRequest req(url);
    req.Send();
    ASSERT_TRUE(StepUntil([&] { return req.isDone(); }, kPatientFrames));
    EXPECT_TRUE(req.isNetworkError());
  }
  tls.stop();
  serving.join();
}

struct Host : eng::Component {};

// The URL is taken by value so that the coroutine keeps its own copy across waits; a reference to
// the caller's temporary would dangle. The output vector is not copied and must outlive the task.
eng::Task FetchTwice(std::string url, std::vector<std::string>* out) {
  for (int i = 0; i < 2; ++i) {
    // A new request is made each round because one can be sent only once; it lives until its
    // result has been stored.
    eng::WebRequest req(url);
    co_await req.Send();
    out->push_back(std::to_string(req.responseCode()) + ":" + req.text());
  }
}

TEST_F(WebRequestTest, FrameTasksAwaitRequests) {
  auto* host = eng::SceneObject::Create("host")->AddComponent<Host>();
  std::vector<std::string> got;
  host->StartTask(FetchTwice(server.Url("/hello"), &got));
  ASSERT_TRUE(StepUntil([&] { return got.size() == 2; }, kPatientFrames));
  EXPECT_EQ(got[0], "200:hello, world");
  EXPECT_EQ(got[1], "200:hello, world");
}

// 10,000 requests started in one frame: they share at most MaxHostConnections connections to
// the server (reused, not one each), frames go on while they run, and every one is answered.
TEST_F(WebRequestTest, TenThousandRequestsShareABoundedSetOfConnections) {
  // Hides the fixture's server of the same name, which closes a connection after one request and
  // so could not show reuse.
  CountingServer server;
  constexpr int kRequests = 10000;
  std::vector<std::unique_ptr<eng::WebRequest>> requests;
  requests.reserve(kRequests);
  for (int i = 0; i < kRequests; ++i) {
    requests.push_back(std::make_unique<eng::WebRequest>(server.Url("/r" + std::to_string(i))));
    requests.back()->Send();
  }
  int framesWhileRunning = 0;
  auto allDone = [&] {
    for (auto& r : requests)
      if (!r->isDone()) {
        // Counts at most once per call, at the first unfinished request, so it tells how often the
        // check found work still outstanding.
        ++framesWhileRunning;
        return false;
      }
    return true;
  };
  ASSERT_TRUE(StepUntil(allDone, kPatientFrames * 4));
  int answered = 0;
  // The whole condition adds 1 or 0, so a request counts only when both its status and its body
  // are right.
  for (auto& r : requests) answered += r->responseCode() == 200 && r->text() == "ok";
  EXPECT_EQ(answered, kRequests);
  EXPECT_EQ(server.requests.load(), kRequests);
  EXPECT_LE(server.mostOpen.load(), eng::WebRequest::MaxHostConnections);
  // More than one unfinished check means that stepping went on during the transfers instead of
  // blocking until the last answer.
  EXPECT_GT(framesWhileRunning, 1);
  for (auto& r : requests) r->Dispose();
}

}  // namespace
