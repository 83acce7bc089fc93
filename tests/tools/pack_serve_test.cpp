// zarvo-pack serve as a real process, asked over loopback HTTP.
#include <gtest/gtest.h>

#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/engine_fixture.h"
#include "support/process.h"

namespace {

using zarvo::test::ReadFile;
using zarvo::test::TempDir;
using zarvo::test::WriteFile;
namespace fs = std::filesystem;

TEST(PackServeTest, ServesTheContentRootUnderResIgnoringTheQueryAndLogsEachRequest) {
  TempDir root, tmp;
  WriteFile(root.path() / "version.txt", "v9");
  WriteFile(root.path() / "res/js/core.qvx", std::string("QVXA\0\0", 6));
  WriteFile(tmp.path() / "secret.txt", "outside");
  WriteFile(root.path() / "config/big.json", "[" + std::string(20000, '1') + "]");
  const std::string portFile = (tmp.path() / "port").string(), log = (tmp.path() / "serve.log").string();
  const std::string bin = ZARVO_PACK_BIN;
  std::vector<std::string> argv = {bin, "serve", root.str(), "--port", "0", "--port-file", portFile};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, bin.c_str(), &actions, nullptr, args.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // A failed assertion below must not leave the server running.
  struct Stop {
    pid_t& pid;
    ~Stop() {
      if (pid <= 0) return;
      ::kill(pid, SIGTERM);
      int status = 0;
      waitpid(pid, &status, 0);
    }
  } stop{pid};
  while (!fs::exists(portFile) || ReadFile(portFile).empty()) {
    int status;
    if (waitpid(pid, &status, WNOHANG) != 0) pid = -1;
    ASSERT_GT(pid, 0) << "the server ended";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  httplib::Client client("127.0.0.1", std::stoi(ReadFile(portFile)));
  client.set_connection_timeout(60);
  client.set_read_timeout(60);
  auto r = client.Get("/res/version.txt?2026/12/23%2010:00:00");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "v9");
  r = client.Get("/res/res/js/core.qvx");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body.size(), 6u);
  r = client.Get("/res/../secret.txt");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);
  r = client.Get("/res/missing.txt");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);
  // The bytes on the line are the bytes sent: after brotli, which the line names.
  r = client.Get("/res/config/big.json", {{"Accept-Encoding", "br"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // Each line is written once its answer has gone out, by the thread that served it: the
  // requests came on separate connections, so their lines may land in any order. Wait for all
  // four, then look at what they say.
  const std::vector<std::string> lines = {"GET /res/version.txt 200 2", "GET /res/res/js/core.qvx 200 6",
                                          "GET /res/../secret.txt 404", "GET /res/missing.txt 404",
                                          "GET /res/config/big.json 200 "};
  auto allLogged = [&] {
    const std::string out = ReadFile(log);
    size_t requestLines = 0;
    for (size_t at = out.find("\nGET "); at != std::string::npos; at = out.find("\nGET ", at + 1))
      ++requestLines;
    return requestLines >= lines.size();
  };
  while (!allLogged()) {
    int status;
    if (waitpid(pid, &status, WNOHANG) != 0) pid = -1;
    if (pid <= 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GT(pid, 0) << "the server ended";
  if (pid > 0) {
    ::kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
  }
  const std::string out = ReadFile(log);
  for (auto& line : lines) EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  const size_t big = out.find("GET /res/config/big.json 200 ");
  ASSERT_NE(big, std::string::npos);
  const std::string bigLine = out.substr(big, out.find('\n', big) - big);
  EXPECT_TRUE(bigLine.ends_with(" br")) << bigLine;
  EXPECT_LT(std::stoul(bigLine.substr(std::string("GET /res/config/big.json 200 ").size())), 20002u) << bigLine;
}

// A port another server holds is refused with the port and the reason: the second server must
// not start and take half of the first one's connections.
TEST(PackServeTest, ABusyPortIsRefusedWithThePortAndTheReason) {
  TempDir root, tmp;
  WriteFile(root.path() / "version.txt", "v1");
  const int port = zarvo::test::FreeLoopbackPort();
  ASSERT_GT(port, 0);
  const std::string portFile = (tmp.path() / "port").string(), bin = ZARVO_PACK_BIN;
  std::vector<std::string> argv = {bin, "serve", root.str(), "--port", std::to_string(port), "--port-file", portFile};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, bin.c_str(), &actions, nullptr, args.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  struct Stop {
    pid_t& pid;
    ~Stop() {
      if (pid <= 0) return;
      ::kill(pid, SIGTERM);
      int status = 0;
      waitpid(pid, &status, 0);
    }
  } stop{pid};
  while (!fs::exists(portFile) || ReadFile(portFile).empty()) {
    int status;
    if (waitpid(pid, &status, WNOHANG) != 0) pid = -1;
    ASSERT_GT(pid, 0) << "the first server ended";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The second one on the same port. (`timeout` only ends a server that wrongly started.)
  std::string out;
  const int code = zarvo::test::RunProgram({"/usr/bin/timeout", "20", bin, "serve", root.str(), "--port",
                                            std::to_string(port)},
                                           tmp.path() / "second.log", out);
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(out.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << out;
  EXPECT_NE(out.find("in use"), std::string::npos) << out;
  // The first one still answers.
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(60);
  auto r = client.Get("/res/version.txt");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "v1");
}

}  // namespace
