// The boot's version check against a content server that answers one of its version files with
// bytes without end: the check stops with its report after the ordinary tries, each try ending
// at the size bound, and nothing of the file is cached.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "base/global.h"
#include "base/settings.h"
#include "host/boot.h"
#include "hostile/hostile_server.h"
#include "platform/engine/thread_pool.h"
#include "sdk/sdk_event_handle.h"
#include "support/host_fixture.h"
#include "manifest/manifest.h"
#include "version/version_manager.h"

namespace {

using namespace Zarvo;
using zarvo::test::HostileServer;
using zarvo::test::HostTest;

constexpr int kPatientFrames = 60000;

struct Case {
  const char* endless;  // the version file answered without end
  const char* failure;  // the check's report
  int tries;
};

// GoogleTest finds this by argument type and prints the file name for a parameter instead of its
// raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.endless; }

class HostileVersionTest : public HostTest, public ::testing::WithParamInterface<Case> {};

TEST_P(HostileVersionTest, AnEndlessVersionFileStopsTheCheckWithItsReport) {
  const Case c = GetParam();
  // 1 << 20 is 1048576, the number expected in the warning below.
  Settings::Set("max_download_bytes", std::to_string(1 << 20));
  const std::string manifest = WriteManifest({{"res/a", 1, 10}});
  HostileServer server([&](HostileServer::Connection& conn) {
    const std::string& head = conn.head();
    auto answer = [&](const std::string& body) {
      conn.Write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    };
    // Tested first, so the endless answer replaces the proper one for the same file. The leading
    // "/res/" keeps "version.txt" from matching "app_version.txt", and the "?" marks the end of
    // the name.
    if (head.find(std::string("/res/") + c.endless + "?") != std::string::npos) {
      zarvo::test::EndlessBody()(conn);
    } else if (head.find("/res/app_version.txt?") != std::string::npos) {
      answer("1.0.0||");
    } else if (head.find("/res/version.txt?") != std::string::npos) {
      answer("v1");
    } else if (head.find("/res/vs.bytes?") != std::string::npos) {
      answer(manifest);
    } else {
      conn.Write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    }
  });
  // The address and the SDK flag have to be set before the scene is made, as the boot goes
  // straight on to the version check.
  Global::CdnRoot = server.Url("/res/");
  SdkEventHandle::isInit = true;
  CreateBootScene();
  auto& vm = VersionManager::Inst();
  // Either outcome ends the wait, so a check that wrongly succeeds fails below at once instead of
  // using up all the frames.
  ASSERT_TRUE(StepUntil([&] { return vm.entered() || !vm.failure().empty(); }, kPatientFrames));
  // Lets work still on the pool finish, so that a late write to the cache would be seen by the
  // file test below.
  eng::ThreadPool::Drain();
  EXPECT_FALSE(vm.entered());
  EXPECT_EQ(vm.failure(), c.failure);
  EXPECT_TRUE(Logged(eng::LogType::Warning, "Response body larger than the limit of 1048576 bytes"));
  int tries = 0;
  for (const auto& line : server.requestLines())
    if (line.find(std::string("/res/") + c.endless + "?") != std::string::npos) ++tries;
  EXPECT_EQ(tries, c.tries);
  EXPECT_FALSE(std::filesystem::exists(data() / c.endless)) << "nothing of it is cached";
  // The server counts what it wrote, part of which can sit unread in socket buffers. Hence 1 MiB
  // for the bound and 64 MiB of slack.
  EXPECT_LE(server.mostOnOneConnection(), (1ull << 20) + (64ull << 20));
}

// GoogleTest allows no dots in test names, so the file names are mapped to plain words.
INSTANTIATE_TEST_SUITE_P(VersionFiles, HostileVersionTest,
                         ::testing::Values(Case{"version.txt", "load version txt fail", 3},
                                           Case{"vs.bytes", "load version bytes fail", 3}),
                         [](const auto& info) { return std::string(info.param.endless) == "vs.bytes" ? "Manifest" : "VersionText"; });

}  // namespace
