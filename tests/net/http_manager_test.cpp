/*
 * Runs HttpManager and HttpRequest against real loopback servers and checks what the callback
 * receives: state, code and text, bytes or texture. HttpTest registers a route for each kind of
 * answer, and its handlers note every request as a Hit on a server thread, while the callbacks
 * fill responses. A test sends, steps frames with Done, then compares responses with hits to see
 * both the outcome and the number of attempts. Get and Post send at once; Get1 returns a request
 * that can still be configured and waits for Send. The HTTPS tests make certificates with the
 * openssl tool and check which trusted set admits a server.
 */
#include "net/http_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "base/settings.h"
#include "net/certificate_handler.h"
#include "net/http_server.h"
#include "net/tcp_peer.h"
#include "platform/engine/texture.h"
#include "platform/engine/time.h"
#include "support/host_fixture.h"
#include "support/png.h"

namespace {

// Waits on real I/O are bounded by frames (about 1 ms each), generous for a loaded machine.
constexpr int kPatientFrames = 60000;

using Zarvo::HttpManager;
using Zarvo::HttpRequest;
using Zarvo::HttpResponse;
using Zarvo::HttpResponseBytes;
using Zarvo::HttpState;
using Zarvo::ResponseType;
using zarvo::test::HostTest;
using zarvo::test::LoopbackHttp;

// What one request looked like on arrival. The presence of a content type is kept apart from its
// value, because httplib returns an empty string for a header that is absent.
struct Hit {
  std::string method;
  std::string body;
  bool hasContentType = false;
  std::string contentType;
  std::string token;
  float at = 0;
};

class HttpTest : public HostTest {
 protected:
  LoopbackHttp server;
  // Guards hits, which the server's threads write and the test reads.
  std::mutex lock;
  std::vector<Hit> hits;
  std::atomic<int> flaky{0};
  // Ends the wait in /slow early, so that shutting down need not sit out the full delay.
  std::atomic<bool> release{false};
  std::vector<std::shared_ptr<HttpResponse>> responses;

  void Record(const httplib::Request& req) {
    std::lock_guard guard(lock);
    hits.push_back({req.method, req.body, req.has_header("Content-Type"),
                    req.get_header_value("Content-Type"), req.get_header_value("X-Token")});
  }
  // Takes the lock itself, so it must not be called while a test holds it: std::mutex is not
  // recursive and the call would hang.
  size_t HitCount() {
    std::lock_guard guard(lock);
    return hits.size();
  }

  std::string png;  // a 3 x 2 picture, red at (0, 0), written by stb_image_write

  void SetUp() override {
    HostTest::SetUp();
    uint8_t rgba[3 * 2 * 4] = {};
    // The array starts as zeros. Setting the fourth byte of all six pixels makes them opaque
    // black, and the next line turns the first one red.
    for (int i = 0; i < 6; ++i) rgba[i * 4 + 3] = 255;
    rgba[0] = 255;
    png = zarvo::test::PngBytes(3, 2, rgba);
    // The routes are added before Start, so the table does not change while requests are being
    // served.
    auto& h = server.http();
    h.Get("/ok", [this](const httplib::Request& req, httplib::Response& res) {
      Record(req);
      res.set_content("{\"ok\":true}", "application/json");
    });
    h.Get("/flaky", [this](const httplib::Request& req, httplib::Response& res) {
      Record(req);
      // The old value is compared: requests one and two see 0 and 1 and get 500, the third sees 2
      // and succeeds. The counter is atomic because handlers may run on different threads.
      if (flaky++ < 2) {
        res.status = 500;
        res.set_content("busy", "text/plain");
      } else {
        res.set_content("third time", "text/plain");
      }
    });
    h.Get("/missing", [this](const httplib::Request& req, httplib::Response& res) {
      Record(req);
      res.status = 404;
      res.set_content("gone", "text/plain");
    });
    h.Get("/empty", [this](const httplib::Request& req, httplib::Response& res) {
      Record(req);
      res.status = 204;
    });
    h.Get("/slow", [this](const httplib::Request& req, httplib::Response& res) {
      Record(req);
      // Waits at most 400 times 10 ms, about 4 seconds, which is well beyond the one-second
      // timeout its test sets.
      for (int i = 0; i < 400 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      res.set_content("too late", "text/plain");
    });
    h.Get("/bytes", [this](const httplib::Request& req, httplib::Response& res) {
      Record(req);
      // The length is given because the first byte is zero; without it the string would end there
      // and be empty.
      res.set_content(std::string("\x00\xff\x10\x20", 4), "application/octet-stream");
    });
    h.Get("/image.png", [this](const httplib::Request& req, httplib::Response& res) {
      Record(req);
      res.set_content(png, "image/png");
    });
    h.Get("/not-an-image.png", [this](const httplib::Request& req, httplib::Response& res) {
      Record(req);
      // The header claims a PNG but the body is HTML, so the failure can come only from decoding.
      res.set_content("<html>not a picture</html>", "image/png");
    });
    h.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      Record(req);
      res.set_content(req.body, "text/plain");
    });
    server.Start();
  }
  void TearDown() override {
    // Set ahead of Stop, so a /slow handler still in its loop leaves within about 10 ms.
    release = true;
    server.Stop();
    HostTest::TearDown();
  }

  // The callback captures the fixture and adds responses in order of completion, which need not be
  // the order of sending.
  HttpRequest::Callback Collect() {
    return [this](const std::shared_ptr<HttpResponse>& r) { responses.push_back(r); };
  }
  // True at n responses or more, so a test that cares about extra callbacks steps on and checks
  // the exact size.
  bool Done(size_t n = 1) {
    return StepUntil([&] { return responses.size() >= n; }, kPatientFrames);
  }
};

TEST_F(HttpTest, RetriesTwiceAfterServerErrorsAndCallsBackOnceWithSuccess) {
  const float start = eng::Time::time();
  auto request = HttpManager::Get(server.Url("/flaky"), Collect(), ResponseType::Text);
  ASSERT_TRUE(Done());
  // Taken before the extra frames below, so they do not count towards the measured pauses.
  const float end = eng::Time::time();
  // Thirty more frames give a wrong second callback the chance to show.
  Step(30);
  ASSERT_EQ(responses.size(), 1u);
  const auto& r = *responses[0];
  EXPECT_EQ(r.state, HttpState::Success);
  EXPECT_TRUE(r.IsSuccess());
  EXPECT_EQ(r.code, "200");
  EXPECT_EQ(r.data, "third time");
  EXPECT_EQ(r.url, server.Url("/flaky"));
  EXPECT_EQ(HitCount(), 3u);
  EXPECT_EQ(request->attempts(), 3);
  // Three attempts have two pauses between them; the small margin absorbs float rounding.
  EXPECT_GE(end - start, 2 * HttpRequest::RetryPause - 1e-4f);  // two pauses of game time
}

TEST_F(HttpTest, AlwaysMissingEndsAsErrorAfterThreeAttempts) {
  HttpManager::Get(server.Url("/missing"), Collect());
  ASSERT_TRUE(Done());
  Step(30);
  ASSERT_EQ(responses.size(), 1u);
  EXPECT_EQ(responses[0]->state, HttpState::Error);
  EXPECT_EQ(responses[0]->code, "404");
  EXPECT_NE(responses[0]->data.find("404"), std::string::npos) << responses[0]->data;
  // A 404 is retried just like a 500, and the callback comes once, after the last attempt.
  EXPECT_EQ(HitCount(), 3u);
}

TEST_F(HttpTest, NoContentEndsAsResponseErrorAfterThreeAttempts) {
  HttpManager::Get(server.Url("/empty"), Collect(), ResponseType::Text);
  ASSERT_TRUE(Done());
  // 204 is a success status, but with no body it ends as ReponseError. The code still reports what
  // the server sent, and the attempts are used up first.
  EXPECT_EQ(responses[0]->state, HttpState::ReponseError);
  EXPECT_EQ(responses[0]->code, "204");
  EXPECT_EQ(HitCount(), 3u);
}

TEST_F(HttpTest, ASlowAnswerBeyondTheTimeOutIsANetworkError) {
  auto request = HttpManager::Get1(server.Url("/slow"), Collect(), ResponseType::Text, false);
  request->SetTimeout(1);
  // A single try keeps the test to one timeout and makes the expected hit count 1.
  request->SetTryCount(1);
  request->Send();
  ASSERT_TRUE(Done());
  EXPECT_EQ(responses[0]->state, HttpState::NetError);
  // No status ever arrived, so the code is "0", as for a refused connection.
  EXPECT_EQ(responses[0]->code, "0");
  EXPECT_FALSE(responses[0]->data.empty());
  EXPECT_EQ(HitCount(), 1u);
}

TEST_F(HttpTest, TryCountZeroMakesOneAttemptAndNegativeValuesAreIgnored) {
  auto request = HttpManager::Get1(server.Url("/missing"), Collect());
  request->SetTryCount(0);
  // A negative count leaves the earlier 0 in place, and the negative timeout below leaves the
  // default.
  request->SetTryCount(-4);
  request->SetTimeout(-1);
  EXPECT_EQ(request->tryCount(), 0);
  EXPECT_EQ(request->webRequest()->timeout(), HttpRequest::DefaultTimeout);
  request->Send();
  ASSERT_TRUE(Done());
  EXPECT_EQ(responses[0]->state, HttpState::Error);
  // The count says 0, yet one request was made: the first attempt does not depend on it.
  EXPECT_EQ(HitCount(), 1u);
}

TEST_F(HttpTest, RefusedConnectionIsNetErrorWithCodeZero) {
  HttpManager::Get("http://127.0.0.1:" + std::to_string(zarvo::test::ClosedPort()) + "/x", Collect());
  ASSERT_TRUE(Done());
  EXPECT_EQ(responses[0]->state, HttpState::NetError);
  EXPECT_EQ(responses[0]->code, "0");
  EXPECT_FALSE(responses[0]->data.empty());
}

TEST_F(HttpTest, LocalFilesAndOtherSchemesAreNeverRead) {
  // The file really exists, so the failure below comes from the scheme and not from a wrong path.
  zarvo::test::WriteFile(data() / "secret.txt", "local only");
  HttpManager::Get("file://" + (data() / "secret.txt").string(), Collect(), ResponseType::Text);
  HttpManager::Get("ftp://127.0.0.1/x", Collect(), ResponseType::Text);
  ASSERT_TRUE(Done(2));
  for (auto& r : responses) {
    EXPECT_EQ(r->state, HttpState::NetError);
    EXPECT_EQ(r->code, "0");
    EXPECT_EQ(r->data.find("local only"), std::string::npos);
    EXPECT_FALSE(r->data.empty());
  }
}

TEST_F(HttpTest, PostBodiesAndContentTypes) {
  struct Case {
    // nullopt and an empty string look the same to the server: no body and no content type. A body
    // that is not empty is sent as JSON.
    std::optional<std::string> data;
    std::string body;
    bool typed;
  };
  const Case cases[] = {{std::nullopt, "", false}, {"", "", false}, {"{}", "{}", true},
                        {"{\"名\":1}", "{\"名\":1}", true}};
  for (const auto& c : cases) HttpManager::Post(server.Url("/echo"), c.data, Collect(), ResponseType::Text);
  ASSERT_TRUE(Done(std::size(cases)));
  // Held to the end because hits is read directly below; HitCount() here would hang.
  std::lock_guard guard(lock);
  ASSERT_EQ(hits.size(), std::size(cases));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // The posts run at the same time, so hits are found by content and not by position. The first
    // two cases look alike and may find the same hit; the size check above shows that both were
    // sent.
    auto it = std::find_if(hits.begin(), hits.end(), [&](const Hit& h) { return h.body == c.body && h.hasContentType == c.typed; });
    ASSERT_NE(it, hits.end());
    EXPECT_EQ(it->method, "POST");
    if (c.typed) {
      EXPECT_EQ(it->contentType, "application/json; charset=UTF-8");
    }
  }
  for (auto& r : responses) EXPECT_EQ(r->state, HttpState::Success);
}

TEST_F(HttpTest, FireAndForgetPostIsSent) {
  // No callback is passed, so the server's record is the one place where delivery can be seen.
  HttpManager::Post(server.Url("/echo"), "{\"msg\":\"report\"}");
  ASSERT_TRUE(StepUntil([&] { return HitCount() == 1; }, kPatientFrames));
  std::lock_guard guard(lock);
  EXPECT_EQ(hits[0].body, "{\"msg\":\"report\"}");
}

TEST_F(HttpTest, ArrayBufferResponsesCarryBytesAndFailuresCarryTheErrorText) {
  HttpManager::Get(server.Url("/bytes"), Collect(), ResponseType::ArrayBuffer);
  // Waits for the first answer before sending the second request, which fixes the order of
  // responses.
  ASSERT_TRUE(Done(1));
  HttpManager::Get(server.Url("/missing"), Collect(), ResponseType::ArrayBuffer);
  ASSERT_TRUE(Done(2));
  auto ok = std::dynamic_pointer_cast<HttpResponseBytes>(responses[0]);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->state, HttpState::Success);
  EXPECT_EQ(ok->bytes->ToString(), std::string("\x00\xff\x10\x20", 4));
  EXPECT_EQ(ok->data, "");
  // A failed request gives the plain response type even when bytes were asked for, with the error
  // text in data. Callers have to test the cast before using bytes.
  EXPECT_FALSE(std::dynamic_pointer_cast<HttpResponseBytes>(responses[1]));
  EXPECT_EQ(responses[1]->state, HttpState::Error);
  EXPECT_FALSE(responses[1]->data.empty());
}

TEST_F(HttpTest, ImageResponsesCarryTheDecodedTexture) {
  HttpManager::Get(server.Url("/image.png"), Collect(), ResponseType::Image);
  ASSERT_TRUE(Done());
  auto image = std::dynamic_pointer_cast<Zarvo::HttpResponseImage>(responses[0]);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->state, HttpState::Success);
  EXPECT_EQ(image->code, "200");
  ASSERT_TRUE(eng::IsSet(image->tex));
  EXPECT_EQ(image->tex->width(), 3);
  EXPECT_EQ(image->tex->height(), 2);
  // Red is in the highest byte and alpha in the lowest, so this is opaque red. The neighbour below
  // is opaque black, as the source pixels were set.
  EXPECT_EQ(image->tex->GetPixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(image->tex->GetPixel(1, 0), 0x000000FFu);
}

TEST_F(HttpTest, AnImageBodyThatDoesNotDecodeIsAResponseErrorNotASuccess) {
  const int texturesBefore = eng::Texture::LiveCount();
  HttpManager::Get(server.Url("/not-an-image.png"), Collect(), ResponseType::Image);
  ASSERT_TRUE(Done());
  EXPECT_EQ(responses[0]->state, HttpState::ReponseError);
  EXPECT_FALSE(responses[0]->IsSuccess());
  EXPECT_EQ(responses[0]->data, "image decode failed");
  // The transfer itself succeeded, so the code stays 200 although the state is an error.
  EXPECT_EQ(responses[0]->code, "200");
  EXPECT_FALSE(std::dynamic_pointer_cast<Zarvo::HttpResponseImage>(responses[0]));
  EXPECT_EQ(HitCount(), 1u);  // decoding is not a transfer: no retry
  // The failed decode leaves no texture behind.
  EXPECT_EQ(eng::Texture::LiveCount(), texturesBefore);
}

TEST_F(HttpTest, TextAndJsonHandTheBodyOverAsText) {
  HttpManager::Get(server.Url("/ok"), Collect(), ResponseType::Text);
  HttpManager::Get(server.Url("/ok"), Collect(), ResponseType::Json);
  ASSERT_TRUE(Done(2));
  for (auto& r : responses) {
    EXPECT_EQ(r->state, HttpState::Success);
    // Json is not parsed here: both types hand over the body as received, so the order of the two
    // answers does not matter.
    EXPECT_EQ(r->data, "{\"ok\":true}");
    EXPECT_FALSE(std::dynamic_pointer_cast<HttpResponseBytes>(r));
  }
}

TEST_F(HttpTest, AnEmptyUrlCompletesWithErrorInsideSend) {
  auto request = HttpManager::Get1("", Collect());
  request->Send();
  ASSERT_EQ(responses.size(), 1u);  // before Send returned, without a frame
  EXPECT_EQ(responses[0]->state, HttpState::Error);
  EXPECT_EQ(responses[0]->code, "0");
  EXPECT_EQ(responses[0]->data, "empty URL");
  request->Send();
  HttpManager::Post("", "{}", Collect());
  Step(5);
  // One response from the first Send and one from Post. The repeated Send on the finished request
  // added none.
  EXPECT_EQ(responses.size(), 2u);
}

TEST_F(HttpTest, HeadersAreCarriedToRetries) {
  auto request = HttpManager::Get1(server.Url("/flaky"), Collect(), ResponseType::Text);
  request->SetHeader("X-Token", "first");
  // Setting a header again replaces its value. The server reads the first X-Token it finds, so a
  // leftover "first" would show.
  request->SetHeader("X-Token", "abc");
  request->Send();
  ASSERT_TRUE(Done());
  std::lock_guard guard(lock);
  ASSERT_EQ(hits.size(), 3u);
  for (auto& h : hits) EXPECT_EQ(h.token, "abc");
}

// ---- HTTPS with certificates made by the openssl command line --------------------------------

class HttpsTest : public HostTest {
 protected:
  std::string Make(const std::string& name) {
    const auto dir = data() / "certs";
    std::filesystem::create_directories(dir);
    const std::string cert = (dir / (name + ".pem")).string(), key = (dir / (name + ".key")).string();
    const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                            "-addext subjectAltName=IP:127.0.0.1 -keyout '" + key + "' -out '" + cert +
                            "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return cert;
  }
  std::vector<std::shared_ptr<HttpResponse>> responses;
  void GetOnce(const std::string& url, bool isCert) {
    HttpManager::Get1(url, [this](const std::shared_ptr<HttpResponse>& r) { responses.push_back(r); },
                      ResponseType::Text, isCert)->Send();
  }
};

TEST_F(HttpsTest, OwnHandlerTrustsTheConfiguredSetAndNothingElse) {
  const std::string serverCert = Make("server");
  const std::string otherCert = Make("other");
  // Cuts the four characters of ".pem" to get from the certificate's path to its key.
  const std::string key = serverCert.substr(0, serverCert.size() - 4) + ".key";
  LoopbackHttp tls(serverCert, key);
  ASSERT_TRUE(tls.valid());
  tls.http().Get("/hi", [](const httplib::Request&, httplib::Response& res) { res.set_content("secure", "text/plain"); });
  tls.Start();

  struct Case {
    const char* trusted;  // "" none set
    bool isCert;
    HttpState expected;
  };
  const Case cases[] = {
      {"server", true, HttpState::Success},   // the configured set holds the server's certificate
      {"server", false, HttpState::NetError}, // without the handler: the system's roots only
      {"other", true, HttpState::NetError},   // another certificate is configured
      {"", true, HttpState::NetError},        // the default set is the system's roots
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.trusted) + (c.isCert ? " with handler" : " without handler"));
    // The setting changes before each request while the server stays the same, so the outcome
    // depends on the trusted set and isCert alone.
    Zarvo::Settings::Set("trusted_certs", std::string(c.trusted) == "server" ? serverCert
                                          : std::string(c.trusted) == "other" ? otherCert : "");
    // Cleared so that a size of 1 means the answer to this case.
    responses.clear();
    GetOnce(tls.Url("/hi"), c.isCert);
    ASSERT_TRUE(StepUntil([&] { return responses.size() == 1; }, kPatientFrames));
    EXPECT_EQ(responses[0]->state, c.expected) << responses[0]->data;
    if (c.expected == HttpState::Success) {
      EXPECT_EQ(responses[0]->data, "secure");
    } else {
      EXPECT_FALSE(responses[0]->data.empty());
    }
  }
  tls.Stop();
}

TEST_F(HttpsTest, HandlerChecksCertificateBytesAgainstTheTrustedSet) {
  const std::string serverCert = Make("server");
  const std::string otherCert = Make("other");
  // DER bytes of the server's certificate, by the openssl command line.
  const std::string der = (data() / "certs" / "server.der").string();
  // The handler is given raw DER bytes, while Make writes PEM text, so the certificate is
  // converted first.
  ASSERT_EQ(std::system(("openssl x509 -in '" + serverCert + "' -outform DER -out '" + der + "'").c_str()), 0);
  const std::string bytes = zarvo::test::ReadFile(der);
  const std::vector<uint8_t> certificate(bytes.begin(), bytes.end());

  Zarvo::Settings::Set("trusted_certs", serverCert);
  EXPECT_TRUE(Zarvo::CustemCertificateHandler().ValidateCertificate(certificate));
  Zarvo::Settings::Set("trusted_certs", otherCert);
  EXPECT_FALSE(Zarvo::CustemCertificateHandler().ValidateCertificate(certificate));
  Zarvo::Settings::Set("trusted_certs", "");
  // With no set configured the system's roots apply, and a certificate just made here is not among
  // them.
  EXPECT_FALSE(Zarvo::CustemCertificateHandler().ValidateCertificate(certificate));
  // Three bytes that form no certificate are refused with false, as an untrusted certificate is.
  EXPECT_FALSE(Zarvo::CustemCertificateHandler().ValidateCertificate({1, 2, 3}));
}

}  // namespace
