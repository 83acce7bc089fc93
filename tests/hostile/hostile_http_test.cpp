// Content, report and script requests against servers that misbehave on purpose: endless
// bodies, a huge declared size, a slow drip, redirects to another host. Each ends with a clear
// error at its bound, the host stops reading (the server sees it hang up), nothing is cached
// or handed over as if it were good, and the frames go on. Waits are bounded by frames only to
// stop a broken build from hanging; nothing asserts on how long a step took.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/global.h"
#include "base/loom.h"
#include "base/settings.h"
#include "base/timer.h"
#include "base/web_limits.h"
#include "hostile/hostile_server.h"
#include "log/logger.h"
#include "net/http_manager.h"
#include "platform/engine/thread_pool.h"
#include "platform/engine/web_request.h"
#include "resources/load_manager.h"
#include "support/host_fixture.h"
#include "version/version_manager.h"

namespace {

using namespace Zarvo;
using zarvo::test::EndlessBody;
using zarvo::test::HostileServer;
using zarvo::test::HostTest;

// Frames of about 1 ms each: a generous cap that only guards against a hang.
constexpr int kPatientFrames = 60000;
// What the host may have in flight beyond its bound: the loopback socket buffers of both sides.
constexpr uint64_t kSocketSlack = 64ull << 20;

class HostileHttpTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Global::StreamPath = assets().string() + "/";
    Loom::Initialize();
    Timer::Inst();
  }
  void TearDown() override {
    eng::ThreadPool::Drain();
    HostTest::TearDown();
  }

  // Plain file `url` through the load manager from `server`; true when its handler ran (with
  // or without a payload); `payload` says which.
  bool LoadFrom(HostileServer& server, const std::string& url, bool& payload) {
    Global::CdnRoot = server.Url("/res/");
    bool done = false;
    LoadManager::Inst().LoadTxt(url, ResHandler([&](const std::string&, const Zarvo::Payload& p) {
                                  done = true;
                                  payload = p.has_value();
                                }, this, 1));
    return StepUntil([&] { return done; }, kPatientFrames);
  }
  std::shared_ptr<HttpResponse> GetFrom(const std::string& url, ResponseType type = ResponseType::ArrayBuffer) {
    std::shared_ptr<HttpResponse> got;
    HttpManager::Get(url, [&](const std::shared_ptr<HttpResponse>& r) { got = r; }, type);
    EXPECT_TRUE(StepUntil([&] { return got != nullptr; }, kPatientFrames));
    return got;
  }
  bool LocalExists(const std::string& path) const { return std::filesystem::exists(data() / path); }
};

// ---- the size bound ---------------------------------------------------------------------------

TEST_F(HostileHttpTest, AnEndlessContentDownloadEndsAtTheSizeBound) {
  Settings::Set("max_download_bytes", std::to_string(4 << 20));
  HostileServer server(EndlessBody());
  ASSERT_TRUE(server.valid());
  bool payload = true;
  // "version.txt" is a version file; unlisted, it is tried three times, then given up.
  ASSERT_TRUE(LoadFrom(server, "version.txt", payload));
  EXPECT_FALSE(payload);
  EXPECT_EQ(server.requests(), 3);
  EXPECT_TRUE(Logged(eng::LogType::Warning, "Response body larger than the limit of 4194304 bytes"));
  EXPECT_FALSE(LocalExists("version.txt"));
  // The host hung up at its bound: no connection carried more than the bound and the buffers.
  ASSERT_TRUE(StepUntil([&] { return server.finished() == 3; }, kPatientFrames));
  EXPECT_LE(server.mostOnOneConnection(), (4ull << 20) + kSocketSlack);
  EXPECT_GT(server.mostOnOneConnection(), 4ull << 20) << "the bound was reached, not some other error";

  // The host goes on: a server that answers properly is read and cached.
  HostileServer good([](HostileServer::Connection& c) {
    c.Write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n42");
  });
  ASSERT_TRUE(LoadFrom(good, "notes/after.txt", payload));
  EXPECT_TRUE(payload);
  EXPECT_EQ(LoadManager::Inst().GetData<std::string>("notes/after.txt"), "42");
}

TEST_F(HostileHttpTest, AListedArchiveFromAnEndlessServerFailsEachTryAtTheBoundAndIsNeverCached) {
  Settings::Set("max_download_bytes", std::to_string(2 << 20));
  HostileServer server(EndlessBody());
  Global::CdnRoot = server.Url("/res/");
  VersionManager::Inst().ApplyManifest({{"res/ui/main", 0x12345678u, 1000}}, nullptr);
  LoadManager::Inst().LoadTxt("res/ui/main");
  // A listed url is retried without end: every try meets the bound; the game goes on meanwhile.
  int frames = 0;
  ASSERT_TRUE(StepUntil([&] { return ++frames && server.finished() >= 3; }, kPatientFrames));
  EXPECT_GE(frames, 3);
  EXPECT_FALSE(LoadManager::Inst().GetAsset("res/ui/main")->IsFinish());
  EXPECT_TRUE(Logged(eng::LogType::Warning, "Response body larger than the limit of 2097152 bytes"));
  EXPECT_LE(server.mostOnOneConnection(), (2ull << 20) + kSocketSlack);
  LoadManager::Inst().CancelLoad("res/ui/main");
  eng::ThreadPool::Drain();
  EXPECT_FALSE(LocalExists("res/ui/main.qvx"));
}

TEST_F(HostileHttpTest, AnEndlessAnswerToAScriptRequestEndsAsANetworkErrorAfterItsTries) {
  Settings::Set("max_download_bytes", std::to_string(1 << 20));
  HostileServer server(EndlessBody());
  auto got = GetFrom(server.Url("/api/feed"));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->state, HttpState::NetError);
  EXPECT_EQ(got->data, "Response body larger than the limit of 1048576 bytes");
  EXPECT_EQ(got->code, "200");
  EXPECT_EQ(std::dynamic_pointer_cast<HttpResponseBytes>(got), nullptr) << "a failure is a plain response";
  EXPECT_EQ(server.requests(), 3);
}

TEST_F(HostileHttpTest, AHugeDeclaredSizeIsRefusedBeforeTheBodyWithTheDefaultBound) {
  // No setting: the default bound holds. The server declares a terabyte and would send it.
  HostileServer server(EndlessBody("HTTP/1.1 200 OK\r\nContent-Length: 1099511627776\r\n\r\n"));
  const std::string expected =
      "Response body larger than the limit of " + std::to_string(eng::WebRequest::DefaultMaxBytes) + " bytes";
  auto got = GetFrom(server.Url("/api/huge"));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->state, HttpState::NetError);
  EXPECT_EQ(got->data, expected);

  bool payload = true;
  ASSERT_TRUE(LoadFrom(server, "notes/huge.txt", payload));
  EXPECT_FALSE(payload);
  EXPECT_TRUE(Logged(eng::LogType::Warning, expected));
  EXPECT_FALSE(LocalExists("notes/huge.txt"));
  // Refused at the headers: far less than the bound was ever sent.
  ASSERT_TRUE(StepUntil([&] { return server.finished() == 6; }, kPatientFrames));
  EXPECT_LE(server.mostOnOneConnection(), kSocketSlack);
}

TEST_F(HostileHttpTest, EndlessHeaderLinesEndAtTheHeaderBound) {
  HostileServer server([](HostileServer::Connection& c) {
    if (!c.Write("HTTP/1.1 200 OK\r\n")) return;
    for (uint64_t i = 0; c.Write("X-Filler-" + std::to_string(i) + ": " + std::string(100, 'h') + "\r\n"); ++i) {
    }
  });
  auto got = GetFrom(server.Url("/api/headers"));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->state, HttpState::NetError);
  EXPECT_EQ(got->data, "Response headers larger than the limit of " +
                           std::to_string(eng::WebRequest::MaxHeaderBytes) + " bytes");
  EXPECT_LE(server.mostOnOneConnection(), eng::WebRequest::MaxHeaderBytes + kSocketSlack);
}

TEST_F(HostileHttpTest, AStatusThatIsNoHttpStatusIsNoAnswer) {
  struct Case {
    const char* statusLine;
    const char* error;
  };
  // libcurl reads each of these as a status it reports; none is one of HTTP's (100 to 599).
  const Case cases[] = {
      {"HTTP/2 13 Found", "Malformed HTTP status line: HTTP/2 13 Found"},
      {"HTTP/1.1 600 Beyond", "Malformed HTTP status line: HTTP/1.1 600 Beyond"},
      {"HTTP/1.1 999 \x01\x7f", "Malformed HTTP status line: HTTP/1.1 999 ??"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statusLine);
    std::string line = c.statusLine;
    HostileServer server([line](HostileServer::Connection& conn) {
      conn.Write(line + "\r\nContent-Length: 4\r\n\r\nbody");
    });
    auto got = GetFrom(server.Url("/api/status"), ResponseType::Text);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->state, HttpState::NetError);
    EXPECT_EQ(got->code, "0");
    EXPECT_EQ(got->data, c.error);
    bool payload = true;
    ASSERT_TRUE(LoadFrom(server, "notes/status.txt", payload));
    EXPECT_FALSE(payload);
    EXPECT_FALSE(LocalExists("notes/status.txt"));
  }
}

TEST_F(HostileHttpTest, OnlyLinesThatBeginWithAFieldNameAreResponseHeaders) {
  struct Case {
    const char* name;
    std::string response;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // what the table must hold
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      // Found by the http_response fuzz target: libcurl ends the headers at a line that begins
      // with "\r"; the table read "content-length: 5" from it, and its length disagreed with
      // the body.
      {"cr line", "HTTP/1.1 200 OK\r\nX-Before: 1\r\n\rContent-Length: 5\r\nX-After: 2\r\n\r\nhello world",
       "X-After: 2\r\n\r\nhello world", {{"x-before", "1"}}, {"content-length", "x-after"}},
      {"odd lines", "HTTP/1.1 200 OK\r\nX-Good:  d \r\n X-Folded: a\r\n\tX-Tab: b\r\nX Spaced: c\r\n: no name\r\n"
                    "Content-Length: 2\r\n\r\nok",
       "ok", {{"x-good", "d"}, {"content-length", "2"}}, {"x-folded", "x-tab", "x spaced", "x", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostileServer server([&c](HostileServer::Connection& conn) { conn.Write(c.response); });
    eng::WebRequest request(server.Url("/headers"));
    request.Send();
    ASSERT_TRUE(StepUntil([&] { return request.isDone(); }, kPatientFrames));
    ASSERT_FALSE(request.isNetworkError()) << request.error();
    EXPECT_EQ(request.text(), c.body);
    for (const auto& [name, value] : c.headers) EXPECT_EQ(request.GetResponseHeader(name), value) << name;
    for (const auto& name : c.absent) EXPECT_EQ(request.responseHeaders().count(name), 0u) << name;
  }
}

// ---- the slow drip ----------------------------------------------------------------------------

TEST_F(HostileHttpTest, ASlowDripIsGivenUpByTheLowSpeedBound) {
  Settings::Set("low_speed_limit", "1000");
  Settings::Set("low_speed_time", "1");
  const std::string expected = "Transfer too slow: less than 1000 bytes per second for 1 seconds";
  struct Case {
    const char* name;
    HostileServer::Behaviour behaviour;
  };
  // One byte every 20 ms: 50 bytes a second, in the body or before the headers have ended.
  const Case cases[] = {
      {"body", [](HostileServer::Connection& c) {
         if (!c.Write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")) return;
         while (c.Write("d") && c.Pause(20)) {
         }
       }},
      {"headers", [](HostileServer::Connection& c) {
         for (const std::string line = "HTTP/1.1 200 OK\r\nX-Slow: dddddddddddddddddddddddddddddddd"; ;) {
           for (char ch : line)
             if (!c.Write(std::string(1, ch)) || !c.Pause(20)) return;
         }
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    HostileServer server(k.behaviour);
    auto got = GetFrom(server.Url("/api/slow"));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->state, HttpState::NetError);
    EXPECT_EQ(got->data, expected);
    EXPECT_EQ(server.requests(), 3);

    bool payload = true;
    ASSERT_TRUE(LoadFrom(server, std::string("notes/slow-") + k.name + ".txt", payload));
    EXPECT_FALSE(payload);
    EXPECT_TRUE(Logged(eng::LogType::Warning, expected));
  }
}

TEST(WebLimitsTest, SettingsSetTheBoundsAndBadValuesKeepTheDefaults) {
  struct Case {
    const char* maxBytes;  // nullptr: not set
    const char* limit;
    const char* time;
    uint64_t wantMax;
    int wantLimit, wantTime;
  };
  const uint64_t defMax = eng::WebRequest::DefaultMaxBytes;
  const int defLimit = eng::WebRequest::DefaultLowSpeedLimit, defTime = eng::WebRequest::DefaultLowSpeedTime;
  const Case cases[] = {
      {nullptr, nullptr, nullptr, defMax, defLimit, defTime},
      {"1048576", "10", "5", 1048576, 10, 5},
      {"0", "0", "0", 0, 0, 0},  // no bounds at all, when a deployment wants that
      {"-1", "-7", "-1", defMax, defLimit, defTime},
      {"lots", "fast", "1s", defMax, defLimit, defTime},
      {"", "", "", defMax, defLimit, defTime},
      {"1e30", "1e30", "1e30", defMax, defLimit, defTime},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.maxBytes ? c.maxBytes : "(none)") + " " + (c.limit ? c.limit : "(none)"));
    Settings::Reset();
    if (c.maxBytes) Settings::Set("max_download_bytes", c.maxBytes);
    if (c.limit) Settings::Set("low_speed_limit", c.limit);
    if (c.time) Settings::Set("low_speed_time", c.time);
    eng::WebRequest request("http://127.0.0.1:1/x");
    ApplyWebLimits(request);
    EXPECT_EQ(request.maxBytes(), c.wantMax);
    EXPECT_EQ(request.lowSpeedLimit(), c.wantLimit);
    EXPECT_EQ(request.lowSpeedTime(), c.wantTime);
  }
  Settings::Reset();
}

// ---- redirects --------------------------------------------------------------------------------

// The host follows a redirect only on the server named in the settings or by the scripts.
// `elsewhere` stands for another host (127.0.0.2) and counts what reaches it.
class RedirectTest : public HostileHttpTest {
 protected:
  HostileServer elsewhere{[](HostileServer::Connection& c) {
                            c.Write("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nforged");
                          },
                          "127.0.0.2"};
  static HostileServer::Behaviour RedirectTo(int code, std::string location) {
    return [code, location](HostileServer::Connection& c) {
      c.Write("HTTP/1.1 " + std::to_string(code) + " Moved\r\nLocation: " + location +
              "\r\nContent-Length: 5\r\n\r\nmoved");
    };
  }
};

TEST_F(RedirectTest, ContentDownloadsDoNotFollowRedirectsToAnotherHost) {
  ASSERT_TRUE(elsewhere.valid());
  for (int code : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(code);
    const std::string target = elsewhere.Url("/res/notes/a.txt");
    HostileServer server(RedirectTo(code, target));
    bool payload = true;
    ASSERT_TRUE(LoadFrom(server, "notes/a" + std::to_string(code) + ".txt", payload));
    EXPECT_FALSE(payload);
    EXPECT_TRUE(Logged(eng::LogType::Warning,
                       "Redirect not followed: HTTP " + std::to_string(code) + " to " + target));
    EXPECT_FALSE(LocalExists("notes/a" + std::to_string(code) + ".txt")) << "the redirect's body is not the file";
  }
  EXPECT_EQ(elsewhere.requests(), 0);
}

TEST_F(RedirectTest, ARedirectOnTheSameServerIsFollowedAFewTimesAtMost) {
  // The first request is sent on to another path of the same server, which answers it.
  HostileServer same([](HostileServer::Connection& c) {
    if (c.head().find("GET /res/notes/other.txt") == 0)
      c.Write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nthere");
    else
      c.Write("HTTP/1.1 302 Found\r\nLocation: /res/notes/other.txt\r\nContent-Length: 0\r\n\r\n");
  });
  auto got = GetFrom(same.Url("/res/notes/same.txt"), ResponseType::Text);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->state, HttpState::Success);
  EXPECT_EQ(got->data, "there");

  // A server that sends every request on again is left after MaxRedirects hops.
  HostileServer loop(RedirectTo(302, "/again"));
  auto looped = GetFrom(loop.Url("/start"), ResponseType::Text);
  ASSERT_NE(looped, nullptr);
  EXPECT_EQ(looped->state, HttpState::NetError);
  // Each of the HTTP layer's tries is the first request and its MaxRedirects hops.
  EXPECT_GE(loop.requests(), 1 + eng::WebRequest::MaxRedirects);
  EXPECT_EQ(loop.requests() % (1 + eng::WebRequest::MaxRedirects), 0);
  EXPECT_EQ(elsewhere.requests(), 0);
}

TEST_F(RedirectTest, ReportsAndScriptRequestsDoNotFollowRedirects) {
  HostileServer reports(RedirectTo(307, elsewhere.Url("/report")));
  Global::LogUrl = reports.Url("/report");
  Logger::Inst().ReportError("a report for the real collector");
  ASSERT_TRUE(StepUntil([&] { return reports.finished() == 3; }, kPatientFrames));  // the HTTP layer's tries

  HostileServer api(RedirectTo(302, elsewhere.Url("/api")));
  auto got = GetFrom(api.Url("/api"), ResponseType::Text);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->state, HttpState::ReponseError);
  EXPECT_EQ(got->code, "302");
  EXPECT_EQ(got->data, "Redirect not followed: HTTP 302 to " + elsewhere.Url("/api"));
  Step(5);
  EXPECT_EQ(elsewhere.requests(), 0) << "nothing reached the other host";
}

TEST_F(RedirectTest, ARedirectsPlaceIsQuotedPrintableAndBounded) {
  // The place comes from the server: in an error text (and so in logs) it is cut and cleaned.
  HostileServer api(RedirectTo(301, "http://127.0.0.2:1/" + std::string(5000, 'a')));
  auto got = GetFrom(api.Url("/api"), ResponseType::Text);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->state, HttpState::ReponseError);
  const std::string prefix = "Redirect not followed: HTTP 301 to http://127.0.0.2:1/aaaa";
  EXPECT_EQ(got->data.substr(0, prefix.size()), prefix);
  EXPECT_LE(got->data.size(), 300u);
  EXPECT_EQ(got->data.substr(got->data.size() - 3), "...");
}

}  // namespace
