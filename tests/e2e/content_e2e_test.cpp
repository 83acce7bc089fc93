// Content delivery end to end: updates, a server that is down or comes up late, broken and
// foreign-signed content, and the same content from another web server.
#include <sstream>

#include "e2e/e2e_fixture.h"

namespace zarvo::e2e {
namespace {

TEST_F(BootE2eTest, AContentUpdateReplacesExactlyTheStaleArchivesAndRunsTheNewScript) {
  Pack("1.0.1");
  Serve();
  int code = -1;
  auto log = RunHost("3", &code);
  ASSERT_EQ(code, 0) << log;
  ASSERT_NE(At(log, "lander: the game is running"), std::string::npos) << log;
  const auto before = CachedArchives();
  ASSERT_EQ(before.size(), kGameArchives.size());
  const size_t servedBefore = ReadFile(serveLog()).size();

  // The studio changes one script and one text, and publishes a new version.
  auto lander = ReadFile(this->lander());
  lander += "\nconsole.log('lander: the second release is here');\n";
  WriteFile(this->lander(), lander);
  WriteFile(src() / "res" / "txt" / "notice.txt", "Version two of the notice.\n");
  // File times of the cache have a coarse grain on some file systems: make a change visible.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Pack("1.0.2");

  log = RunHost("3", &code);
  EXPECT_EQ(code, 0) << log;
  EXPECT_NE(At(log, "version check: entering the game with resource version 1.0.2"),
            std::string::npos)
      << log;
  EXPECT_NE(At(log, "lander: the second release is here"), std::string::npos) << log;
  EXPECT_NE(At(log, "lander: notice says \"Version two of the notice.\""), std::string::npos)
      << log;
  EXPECT_NE(At(log, "core: helper modules ready"), std::string::npos) << log;
  EXPECT_NE(At(log, "lander: logo loaded (64x32)"), std::string::npos) << log;

  // Only the two changed archives went over the wire again.
  const auto served = ReadFile(serveLog()).substr(servedBefore);
  EXPECT_EQ(Count(served, "GET /res/res/js/lander.qvx 200"), 1u) << served;
  EXPECT_EQ(Count(served, "GET /res/res/txt/notice.qvx 200"), 1u) << served;
  EXPECT_EQ(Count(served, ".qvx"), 2u) << served;

  // The unchanged archives are the very files of the first run; the changed ones are new.
  const auto after = CachedArchives();
  ASSERT_EQ(after.size(), kGameArchives.size());
  for (auto name : {"res/js/core.qvx", "res/js/util.qvx", "res/img/logo.qvx"}) {
    ASSERT_TRUE(after.count(name)) << name;
    EXPECT_EQ(after.at(name), before.at(name)) << name << " was written again";
  }
  EXPECT_NE(ReadFile(data() / "res" / "txt" / "notice.qvx").find("Version two"), std::string::npos);
  EXPECT_EQ(ReadFile(data() / "version.txt").substr(0, 5), "1.0.2");
}

TEST_F(BootE2eTest, AContentServerDownAtStartIsRetriedThenARestartIsOfferedWithTheCacheEmpty) {
  Pack("1.0.1");
  // A port that was free a moment ago and has nobody listening now.
  Serve();
  server.Stop();
  // Three attempts a quarter, then half a second apart, so that the offer comes within the run.
  settings = dir.path() / "settings.json";
  WriteFile(settings, "{\"version_check_attempts\": 3, \"version_check_retry_delay\": 0.25}");
  int code = -1;
  auto log = RunHost("3", &code);
  EXPECT_EQ(code, 0) << log;
  // The retries, each said, then the restart offer.
  const std::vector<std::string> order = {
      "version check: start",
      "app_version.txt could not be had (attempt 1 of 3); trying again in 0.25 s",
      "app_version.txt could not be had (attempt 2 of 3); trying again in 0.5 s",
      "version check stopped (load app version fail: app_version.txt could not be had in 3 "
      "attempts); a restart is the way on",
      "游戏退出了！！",
  };
  ASSERT_TRUE(LinesInOrder(log, order, zarvo::test::Lines::First));
  EXPECT_EQ(Count(log, "could not be had (attempt"), 2u) << log;
  EXPECT_EQ(At(log, "entering the game"), std::string::npos) << log;
  EXPECT_EQ(At(log, "core:"), std::string::npos) << log;
  EXPECT_TRUE(CachedArchives().empty());
  for (auto name : {"app_version.txt", "version.txt", "vs.bytes", "vs1.bytes"})
    EXPECT_FALSE(fs::exists(data() / name)) << name;
  settings.clear();

  // With the server back, the next start on the same data folder boots the game.
  Serve();
  log = RunHost("3", &code);
  EXPECT_EQ(code, 0) << log;
  EXPECT_NE(At(log, "version check: entering the game with resource version 1.0.1"),
            std::string::npos)
      << log;
  EXPECT_NE(At(log, "lander: the game is running"), std::string::npos) << log;
  EXPECT_EQ(CachedArchives().size(), kGameArchives.size());
}

TEST_F(BootE2eTest, AContentServerThatComesUpDuringTheBootIsReachedByTheRetries) {
  Pack("1.0.1");
  Serve();
  const std::string was = port;
  server.Stop();

  const auto logFile = dir.path() / "host.log";
  Child host;
  ASSERT_TRUE(host.Start(HostArgs("8", logFile), dir.path() / "host.out"));
  // The first attempt has failed against nobody: the host waits for its first retry.
  const std::string firstRetry = "app_version.txt could not be had (attempt 1 of 6); trying again in 1 s";
  ASSERT_TRUE(WaitFor([&] {
    return fs::exists(logFile) && ReadFile(logFile).find(firstRetry) != std::string::npos;
  })) << (fs::exists(logFile) ? ReadFile(logFile) : std::string());
  // The server comes up on the same port, well within the attempts.
  Serve(was);
  ASSERT_EQ(port, was);
  EXPECT_EQ(host.Wait(std::chrono::seconds(120)), 0);
  const auto log = ReadFile(logFile);
  EXPECT_NE(At(log, "version check: entering the game with resource version 1.0.1"),
            std::string::npos)
      << log;
  EXPECT_LT(At(log, firstRetry), At(log, "version check: entering the game")) << log;
  EXPECT_EQ(At(log, "a restart is the way on"), std::string::npos) << log;
  EXPECT_NE(At(log, "lander: the game is running"), std::string::npos) << log;
  EXPECT_EQ(CachedArchives().size(), kGameArchives.size());
}

TEST_F(BootE2eTest, ATruncatedArchiveOnTheServerIsRefusedAndNeverCached) {
  Pack("1.0.1");
  // The server's logo archive loses its tail; the manifest still lists the whole one.
  const auto logo = content() / "res" / "img" / "logo.qvx";
  const auto whole = fs::file_size(logo);
  fs::resize_file(logo, whole / 2);
  Serve();
  int code = -1;
  const auto log = RunHost("3", &code);
  EXPECT_EQ(code, 0) << log;
  EXPECT_NE(At(log, "[Error] archive memory: body size"), std::string::npos) << log;
  EXPECT_EQ(At(log, "lander: logo loaded"), std::string::npos) << log;
  // The rest of the game goes on, and nothing of the broken archive is kept.
  EXPECT_NE(At(log, "lander: notice says"), std::string::npos) << log;
  EXPECT_NE(At(log, "lander: the game is running"), std::string::npos) << log;
  const auto served = ReadFile(serveLog());
  EXPECT_GE(Count(served, "GET /res/res/img/logo.qvx"), 2u) << "no retry\n" << served;
  EXPECT_FALSE(fs::exists(data() / "res" / "img" / "logo.qvx"));
  EXPECT_EQ(CachedArchives().size(), kGameArchives.size() - 1);
}
TEST_F(BootE2eTest, AManifestSignedByAnotherKeyStopsTheVersionCheck) {
  const auto studio = Keygen(dir.path() / "studio.pem");
  const auto other = Keygen(dir.path() / "other.pem");
  ASSERT_EQ(studio.size(), 64u) << studio;
  ASSERT_EQ(other.size(), 64u) << other;
  Pack("1.0.1", (dir.path() / "studio.pem").string());
  ASSERT_TRUE(fs::exists(content() / "vs.bytes.sig"));
  Serve();
  settings = dir.path() / "settings.json";

  // The host trusts another key: the manifest is refused and nothing is cached.
  WriteFile(settings, "{\"manifest_public_key\": \"" + other + "\"}");
  int code = -1;
  auto log = RunHost("3", &code);
  EXPECT_EQ(code, 0) << log;
  EXPECT_NE(At(log, "the signature does not match"), std::string::npos) << log;
  EXPECT_NE(At(log, "a restart is the way on"), std::string::npos) << log;
  EXPECT_EQ(At(log, "entering the game"), std::string::npos) << log;
  EXPECT_EQ(At(log, "core:"), std::string::npos) << log;
  EXPECT_TRUE(CachedArchives().empty());
  EXPECT_EQ(Count(ReadFile(serveLog()), ".qvx"), 0u);

  // The studio's own key: the same content boots, with no warning about a missing key.
  WriteFile(settings, "{\"manifest_public_key\": \"" + studio + "\"}");
  log = RunHost("3", &code);
  EXPECT_EQ(code, 0) << log;
  EXPECT_EQ(At(log, "no manifest_public_key is set"), std::string::npos) << log;
  EXPECT_NE(At(log, "version check: entering the game with resource version 1.0.1"),
            std::string::npos)
      << log;
  EXPECT_NE(At(log, "lander: the game is running"), std::string::npos) << log;
  EXPECT_EQ(CachedArchives().size(), kGameArchives.size());
}

// A signed origin run with zarvo-pack publish and rollback as a studio runs it: each publish
// takes the next signed release number, and a host on the newer release takes the rollback (a
// new signed release above it) and goes back to the older files.
TEST_F(BootE2eTest, AHostOnTheNewerSignedReleaseGoesBackToTheOlderFilesOnARollback) {
  const auto studio = Keygen(dir.path() / "studio.pem");
  ASSERT_EQ(studio.size(), 64u) << studio;
  const std::string key = (dir.path() / "studio.pem").string();
  auto publish = [&](const std::string& version) {
    const int rc = RunToEnd({ZARVO_PACK_BIN, "publish", src().string(), "--to", content().string(), "--version",
                             version, "--key", key, "--scripts", game().string(), "--types",
                             (dir.path() / "zarvo.d.ts").string(), "--tsc", ZARVO_TSC, "--ui",
                             (game() / "ui").string()},
                            dir.path() / "publish.out");
    EXPECT_EQ(rc, 0) << ReadFile(dir.path() / "publish.out");
  };
  publish("1.0.1");
  const std::string firstLander = ReadFile(content() / "res" / "js" / "lander.qvx");
  Serve();
  settings = dir.path() / "settings.json";
  WriteFile(settings, "{\"manifest_public_key\": \"" + studio + "\"}");
  int code = -1;
  auto log = RunHost("3", &code);
  ASSERT_EQ(code, 0) << log;
  ASSERT_NE(At(log, "entering the game with resource version 1.0.1"), std::string::npos) << log;
  EXPECT_EQ(ReadFile(data() / "vs.release.held"), "1\n");

  WriteFile(lander(), ReadFile(lander()) + "\nconsole.log('lander: the second release is here');\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a coarse file-time grain
  publish("1.0.2");  // no --release: the next one
  log = RunHost("3", &code);
  ASSERT_EQ(code, 0) << log;
  ASSERT_NE(At(log, "lander: the second release is here"), std::string::npos) << log;
  EXPECT_EQ(ReadFile(data() / "vs.release.held"), "2\n");

  // Without the key the origin is left as it is; with it, release 1.0.1 goes back as release 3.
  EXPECT_EQ(RunToEnd({ZARVO_PACK_BIN, "rollback", "--to", content().string()}, dir.path() / "rollback.out"), 2);
  EXPECT_NE(ReadFile(dir.path() / "rollback.out").find("needs --key"), std::string::npos);
  EXPECT_EQ(ReadFile(content() / "version.txt"), "1.0.2");
  ASSERT_EQ(RunToEnd({ZARVO_PACK_BIN, "rollback", "--to", content().string(), "--key", key},
                     dir.path() / "rollback.out"),
            0)
      << ReadFile(dir.path() / "rollback.out");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  log = RunHost("3", &code);
  EXPECT_EQ(code, 0) << log;
  EXPECT_EQ(At(log, "rollback refused"), std::string::npos) << log;
  EXPECT_NE(At(log, "entering the game with resource version 1.0.1-r3"), std::string::npos) << log;
  EXPECT_NE(At(log, "lander: the game is running"), std::string::npos) << log;
  EXPECT_EQ(At(log, "lander: the second release is here"), std::string::npos) << log;
  EXPECT_EQ(ReadFile(data() / "vs.release.held"), "3\n");
  EXPECT_EQ(ReadFile(data() / "res" / "js" / "lander.qvx"), firstLander);
}

// The origin as deploy/nginx.conf serves it (docs/operations.md), with the host keying its
// requests by the release (cdn_query "version"): gzip, the version files always asked again,
// everything else cacheable for a year under its release's key, the history never served.
TEST_F(BootE2eTest, TheSameContentServedByTheDeployedNginxConfigBootsAlike) {
  const fs::path nginx = "/usr/sbin/nginx";
  if (!fs::exists(nginx)) GTEST_SKIP() << "nginx is not installed (./run setup installs it)";
  Pack("1.0.1");
  port = FreePort(dir.path());
  ASSERT_FALSE(port.empty());
  WriteFile(content() / ".zarvo-releases/000001/release.json", "{}");  // as publish keeps it
  WriteFile(content() / "app_version.txt.sig", std::string(64, 's'));  // as a signed publish writes it

  auto origin = ReadFile(fs::path(ZARVO_DEMO_DIR).parent_path() / "deploy/nginx.conf");
  ASSERT_FALSE(origin.empty());
  for (const auto& [name, value] : {std::pair<std::string, std::string>{"@LISTEN@", "127.0.0.1:" + port},
                                    {"@ORIGIN@", content().string()}}) {
    for (size_t at = origin.find(name); at != std::string::npos; at = origin.find(name, at))
      origin.replace(at, name.size(), value);
  }
  const auto d = dir.path().string();
  WriteFile(dir.path() / "origin.conf", origin);
  fs::create_directories(dir.path() / "nginx-tmp");
  const auto conf = dir.path() / "nginx.conf";
  WriteFile(conf, "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + d +
                      "/nginx.pid;\nerror_log " + d + "/nginx-error.log;\n"
                      "events { worker_connections 64; }\n"
                      "http {\n  access_log " + d + "/nginx-access.log;\n"
                      "  client_body_temp_path " + d + "/nginx-tmp;\n"
                      "  proxy_temp_path " + d + "/nginx-tmp;\n"
                      "  fastcgi_temp_path " + d + "/nginx-tmp;\n"
                      "  uwsgi_temp_path " + d + "/nginx-tmp;\n"
                      "  scgi_temp_path " + d + "/nginx-tmp;\n"
                      "  include " + d + "/origin.conf;\n}\n");
  Child web;
  ASSERT_TRUE(web.Start({nginx.string(), "-c", conf.string(), "-p", d}, dir.path() / "nginx.out"));
  ASSERT_TRUE(WaitFor([&] {
    return RunToEnd({"/usr/bin/curl", "-sf", "-o", "/dev/null", cdn() + "version.txt"},
                    dir.path() / "curl.out") == 0;
  })) << ReadFile(dir.path() / "nginx.out") << ReadFile(dir.path() / "nginx-error.log");
  // The headers each kind of file gets.
  auto headers = [&](const std::string& path) {
    RunToEnd({"/usr/bin/curl", "-s", "-o", "/dev/null", "-D", (dir.path() / "headers").string(), cdn() + path},
             dir.path() / "curl.out");
    return ReadFile(dir.path() / "headers");
  };
  EXPECT_NE(headers("version.txt?2026").find("Cache-Control: no-cache"), std::string::npos) << headers("version.txt");
  EXPECT_NE(headers("app_version.txt").find("Cache-Control: no-cache"), std::string::npos);
  EXPECT_NE(headers("app_version.txt.sig").find("Cache-Control: no-cache"), std::string::npos);
  EXPECT_NE(headers("res/js/core.qvx?v=1.0.1").find("Cache-Control: public, max-age=31536000, immutable"),
            std::string::npos)
      << headers("res/js/core.qvx?v=1.0.1");
  EXPECT_NE(headers("res/js/core.qvx?12%2F25").find("Cache-Control: no-cache"), std::string::npos);
  EXPECT_NE(headers(".zarvo-releases/000001/release.json").find(" 404"), std::string::npos);

  settings = dir.path() / "settings.json";
  WriteFile(settings, "{\"cdn_query\": \"version\"}");
  int code = -1;
  auto log = RunHost("3", &code);
  EXPECT_EQ(code, 0) << log;
  EXPECT_NE(At(log, "version check: entering the game with resource version 1.0.1"),
            std::string::npos)
      << log;
  EXPECT_NE(At(log, "core: helper modules ready"), std::string::npos) << log;
  EXPECT_NE(At(log, "lander: notice says \"欢迎来到 Zarvo 演示。\""), std::string::npos) << log;
  EXPECT_NE(At(log, "lander: logo loaded (64x32)"), std::string::npos) << log;
  EXPECT_NE(At(log, "lander: the game is running"), std::string::npos) << log;
  EXPECT_EQ(Count(log, "[Error]"), 0u) << log;
  EXPECT_EQ(CachedArchives().size(), kGameArchives.size());
  // The host's requests (the test's own header checks above were curl's).
  auto hostRequests = [&] {
    std::istringstream lines(ReadFile(dir.path() / "nginx-access.log"));
    std::string out;
    for (std::string line; std::getline(lines, line);)
      if (line.find("curl/") == std::string::npos) out += line + "\n";
    return out;
  };
  const auto access = hostRequests();
  // Every archive and the manifest under the release's key; the version text under a time stamp.
  EXPECT_EQ(Count(access, "GET /res/res/js/core.qvx?v=1.0.1 "), 1u) << access;
  EXPECT_EQ(Count(access, ".qvx?v=1.0.1 "), kGameArchives.size()) << access;
  EXPECT_EQ(Count(access, "GET /res/vs.bytes?v=1.0.1 "), 1u) << access;
  EXPECT_EQ(Count(access, "GET /res/version.txt?v="), 0u) << access;
  {
    const size_t line = access.find("GET /res/res/js/core.qvx?");
    ASSERT_NE(line, std::string::npos);
    const size_t status = access.find("\" 200 ", line);
    ASSERT_NE(status, std::string::npos) << access;
    const auto sent = std::stoull(access.substr(status + 6));
    EXPECT_LT(sent, fs::file_size(content() / "res" / "js" / "core.qvx")) << "not gzipped\n" << access;
  }

  // A second start with the same version fetches no archive again.
  log = RunHost("3", &code);
  EXPECT_EQ(code, 0) << log;
  EXPECT_NE(At(log, "lander: the game is running"), std::string::npos) << log;
  EXPECT_EQ(Count(hostRequests(), ".qvx?"), kGameArchives.size());
}

}  // namespace
}  // namespace zarvo::e2e
