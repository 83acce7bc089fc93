// An HTTPS server whose certificate names another host: even with that very certificate in the
// trusted set, the request fails with the client's certificate-name error, nothing of the
// answer is handed over, and the host goes on (the next request to a right server succeeds).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/global.h"
#include "base/loom.h"
#include "base/settings.h"
#include "base/timer.h"
#include "net/http_manager.h"
#include "net/http_server.h"
#include "platform/engine/thread_pool.h"
#include "platform/engine/web_request.h"
#include "resources/load_manager.h"
#include "support/engine_fixture.h"
#include "support/host_fixture.h"

namespace {

using namespace Zarvo;
using zarvo::test::HostTest;
using zarvo::test::LoopbackHttp;

constexpr int kPatientFrames = 60000;
// The client's (libcurl's) words for a certificate that names another host.
constexpr const char* kNameError = "no alternative certificate subject name matches target host name '127.0.0.1'";

class WrongNameTest : public HostTest {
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
  // A self-signed certificate (made now by the openssl command line) for `subjectAltName`;
  // returns the PEM file, the key beside it as <name>.key.
  std::string Make(const std::string& name, const std::string& altName) {
    const auto dir = data() / "certs";
    std::filesystem::create_directories(dir);
    const std::string cert = (dir / (name + ".pem")).string(), key = (dir / (name + ".key")).string();
    const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + name +
                            " -addext subjectAltName=" + altName + " -keyout '" + key + "' -out '" + cert +
                            "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return cert;
  }
  static std::string KeyOf(const std::string& cert) { return cert.substr(0, cert.size() - 4) + ".key"; }
  std::shared_ptr<HttpResponse> Get(const std::string& url) {
    std::shared_ptr<HttpResponse> got;
    HttpManager::Get(url, [&](const std::shared_ptr<HttpResponse>& r) { got = r; }, ResponseType::Text, true);
    EXPECT_TRUE(StepUntil([&] { return got != nullptr; }, kPatientFrames));
    return got;
  }
};

class TrustFile : public eng::CertificateHandler {
 public:
  explicit TrustFile(std::string file) : _file(std::move(file)) {}
  std::string trustedCertificatesFile() const override { return _file; }
  bool ValidateCertificate(const std::vector<uint8_t>&) override { return true; }

 private:
  std::string _file;
};

TEST_F(WrongNameTest, ATrustedCertificateForAnotherNameIsRefusedWithTheNameError) {
  const std::string wrong = Make("other.example", "DNS:other.example");
  const std::string right = Make("loopback", "IP:127.0.0.1");
  LoopbackHttp wrongServer(wrong, KeyOf(wrong));
  LoopbackHttp rightServer(right, KeyOf(right));
  ASSERT_TRUE(wrongServer.valid() && rightServer.valid());
  for (auto* s : {&wrongServer, &rightServer}) {
    s->http().Get("/api", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
    s->Start();
  }

  // The scripts' request with the own handler, the certificate itself in the trusted set.
  Settings::Set("trusted_certs", wrong);
  auto got = Get(wrongServer.Url("/api"));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->state, HttpState::NetError);
  EXPECT_NE(got->data.find(kNameError), std::string::npos) << got->data;
  EXPECT_EQ(got->data.find("secret"), std::string::npos);

  // The engine's request, trusting the same file: the same refusal, no body.
  eng::WebRequest direct(wrongServer.Url("/api"));
  direct.set_certificateHandler(std::make_unique<TrustFile>(wrong));
  direct.Send();
  ASSERT_TRUE(StepUntil([&] { return direct.isDone(); }, kPatientFrames));
  EXPECT_TRUE(direct.isNetworkError());
  EXPECT_NE(direct.error().find(kNameError), std::string::npos) << direct.error();
  EXPECT_TRUE(direct.bytes().empty());

  // The host goes on: the server whose certificate names it answers.
  Settings::Set("trusted_certs", right);
  auto good = Get(rightServer.Url("/api"));
  ASSERT_NE(good, nullptr);
  EXPECT_EQ(good->state, HttpState::Success) << good->data;
  EXPECT_EQ(good->data, "secret");
  wrongServer.Stop();
  rightServer.Stop();
}

TEST_F(WrongNameTest, AContentServerWithAnUntrustedCertificateGivesACertificateErrorAndNoFile) {
  const std::string wrong = Make("other.example", "DNS:other.example");
  LoopbackHttp server(wrong, KeyOf(wrong));
  ASSERT_TRUE(server.valid());
  server.http().Get(R"(/res/(.*))", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("forged content", "text/plain");
  });
  server.Start();
  Global::CdnRoot = server.Url("/res/");
  bool done = false, payload = true;
  LoadManager::Inst().LoadTxt("notes/news.txt", ResHandler([&](const std::string&, const Zarvo::Payload& p) {
                                done = true;
                                payload = p.has_value();
                              }, this, 1));
  ASSERT_TRUE(StepUntil([&] { return done; }, kPatientFrames));
  EXPECT_FALSE(payload);
  EXPECT_FALSE(std::filesystem::exists(data() / "notes/news.txt"));
  // Content requests verify against the system's roots: the self-signed certificate fails first.
  EXPECT_TRUE(Logged(eng::LogType::Warning, "download failed: " + server.Url("/res/notes/news.txt") + " (SSL certificate problem"));
  server.Stop();
}

// A content root on HTTPS whose certificate a private CA issued: refused against the system's
// roots, taken once content_ca_file names that CA.
TEST_F(WrongNameTest, AContentRootFromAPrivateCaIsTrustedThroughContentCaFile) {
  const auto dir = data() / "ca";
  std::filesystem::create_directories(dir);
  const std::string ca = (dir / "ca.pem").string(), caKey = (dir / "ca.key").string();
  const std::string leaf = (dir / "leaf.pem").string(), leafKey = (dir / "leaf.key").string();
  const std::string csr = (dir / "leaf.csr").string(), ext = (dir / "leaf.ext").string();
  zarvo::test::WriteFile(ext, "subjectAltName=IP:127.0.0.1\n");
  const std::string q = " >/dev/null 2>&1";
  ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=private-ca -keyout '" + caKey +
                         "' -out '" + ca + "'" + q).c_str()), 0);
  ASSERT_EQ(std::system(("openssl req -newkey rsa:2048 -nodes -subj /CN=content -keyout '" + leafKey + "' -out '" +
                         csr + "'" + q).c_str()), 0);
  ASSERT_EQ(std::system(("openssl x509 -req -in '" + csr + "' -CA '" + ca + "' -CAkey '" + caKey +
                         "' -CAcreateserial -days 2 -extfile '" + ext + "' -out '" + leaf + "'" + q).c_str()), 0);
  LoopbackHttp server(leaf, leafKey);
  ASSERT_TRUE(server.valid());
  server.http().Get(R"(/res/(.*))", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("the news", "text/plain");
  });
  server.Start();
  Global::CdnRoot = server.Url("/res/");
  auto load = [&](const std::string& url) {
    bool done = false;
    Payload payload;
    LoadManager::Inst().LoadTxt(url, ResHandler([&](const std::string&, const Payload& p) {
                                  done = true;
                                  payload = p;
                                }, this, 1));
    EXPECT_TRUE(StepUntil([&] { return done; }, kPatientFrames));
    const auto* text = payload.get<std::string>();
    return text ? *text : std::string("(none)");
  };
  EXPECT_EQ(load("notes/a.txt"), "(none)");
  EXPECT_TRUE(Logged(eng::LogType::Warning, "download failed: " + server.Url("/res/notes/a.txt") + " (SSL certificate problem"));
  Settings::Set("content_ca_file", ca);
  EXPECT_EQ(load("notes/b.txt"), "the news");
  // A file that holds no certificate trusts nothing.
  Settings::Set("content_ca_file", (dir / "leaf.csr").string());  // not a certificate file
  EXPECT_EQ(load("notes/c.txt"), "(none)");
  server.Stop();
}

}  // namespace
