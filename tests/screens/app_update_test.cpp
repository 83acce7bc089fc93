/*
 * Drives the app update dialog against a local HTTP server that serves one generated package, with
 * a shell script as the installer. A download passes through length and SHA-256 checks, then the
 * save into the data folder, then the installer command. A failed download or check ends with one
 * message box text and a failed save or installation with another. The tests tell the outcomes
 * apart by that text and by which files exist afterwards.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "base/global.h"
#include "host/app.h"
#include "platform/device/device.h"
#include "screens/a_qvx.h"
#include "screens/app_update_view.h"
#include "screens/lan.h"
#include "screens/msg_box_view.h"
#include "screens_fixture.h"

namespace {

using namespace Zarvo;
using zarvo::test::ReadFile;
using zarvo::test::ScreensTest;
using zarvo::test::WriteFile;

class AppUpdateTest : public ScreensTest {
 protected:
  std::string package;
  httplib::Server server;
  std::thread serverThread;
  std::filesystem::path installerSeen;

  void SetUp() override {
    ScreensTest::SetUp();
    // The bytes step by 7 through the values 0 to 250 and repeat after 251, so zero bytes and
    // values above 127 occur; index 36, for example, gives 252 % 251 = 1.
    for (int i = 0; i < 300000; ++i) package.push_back(char(i * 7 % 251));
    server.Get("/res/game.apk", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(package, "application/octet-stream");
    });
    server.set_keep_alive_max_count(1);  // no idle connection holds up the server's stop
    const int port = server.bind_to_any_port("127.0.0.1");
    serverThread = std::thread([this] { server.listen_after_bind(); });
    Global::CdnRoot = "http://127.0.0.1:" + std::to_string(port) + "/res/";
    installerSeen = data() / "installer-saw.txt";
    UseInstaller(0);
    App::Inst().Run();
  }
  void TearDown() override {
    server.stop();
    serverThread.join();
    ScreensTest::TearDown();
  }
  // The script writes its first argument to installerSeen without a newline, then exits with the
  // given code, so a test can see both whether it ran and which path it got.
  void UseInstaller(int exitCode) {
    const auto script = assets().parent_path() / "install.sh";
    WriteFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + installerSeen.string() + "'\nexit " +
                          std::to_string(exitCode) + "\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    device::Support::Configure({.installerCommand = script.string(), .refuseRestart = false, .argv = {}});
  }
  std::string Sha() { return Sha256Hex(reinterpret_cast<const uint8_t*>(package.data()), package.size()); }

  // Opens the dialog, presses download, runs frames until the download has an outcome.
  void Download(uint32_t size, const std::string& sha) {
    auto& dialog = AppUpdateView::Current();
    dialog.Show(size, sha);
    ASSERT_NE(dialog.view(), nullptr);
    dialog.view()->m_btnSure->DispatchEvent(gui::Events::Click);
    EXPECT_FALSE(dialog.view()->m_box->visible());
    // An ASSERT in a helper leaves only the helper; the calling test goes on to its own checks.
    ASSERT_TRUE(StepUntil([&] { return !dialog.downloading(); }));
    Step(2);
  }
  // Asks HasInstance first so that reading the text does not itself create a box.
  std::string BoxText() {
    if (!MsgBoxView::HasInstance()) return "";
    return MsgBoxView::Inst().view()->m_lbInfo->text();
  }
};

TEST_F(AppUpdateTest, AsksWithTheSizeInMegabytesAndTheNetworkLine) {
  auto& dialog = AppUpdateView::Current();
  // 12949873 / 1048576 = 12.34996, which rounds to 12.35.
  dialog.Show(12949873, Sha());  // 12.35 MB
  ASSERT_NE(dialog.view(), nullptr);
  EXPECT_TRUE(OnRoot(dialog.view()));
  EXPECT_EQ(dialog.view()->m_lbInfo->text(), "需要下载12.35M，是否下载？");
  const auto net = dialog.view()->m_lbNet->text();
  EXPECT_TRUE(net == Lan::ID_3 || net == Lan::ID_4) << net;
  EXPECT_TRUE(dialog.view()->m_box->visible());
  EXPECT_EQ(dialog.view()->m_bar->value(), 0);
}

TEST_F(AppUpdateTest, ProgressLineShowsMegabytesAndTheFraction) {
  auto& dialog = AppUpdateView::Current();
  dialog.Show(10485760, Sha());
  // 2621440 / 1048576 = 2.5 and 10485760 / 1048576 = 10.0; the fraction is passed in on its own.
  dialog.ShowProgress(2621440, 0.25f);
  EXPECT_EQ(dialog.view()->m_lbBar->text(), "当前下载2.5/10.0M，请耐心等候...25.0%");
  EXPECT_EQ(dialog.view()->m_bar->value(), 25);
}

TEST_F(AppUpdateTest, AMatchingPackageIsSavedAndHandedToTheInstaller) {
  Download(uint32_t(package.size()), Sha());
  const auto saved = data() / "game.apk";
  EXPECT_EQ(ReadFile(saved), package);
  EXPECT_EQ(ReadFile(installerSeen), saved.string());
  EXPECT_EQ(BoxText(), "");
}

TEST_F(AppUpdateTest, FailedDownloadsEndInTheDownloadFailedBox) {
  struct Case {
    const char* name;
    uint32_t size;
    std::string sha;
  };
  // It has a digest's length, so only the comparison can turn it down.
  const std::string wrongSha(64, 'a');
  for (const Case& c : {Case{"another length", uint32_t(package.size() + 1), Sha()},
                        Case{"another SHA-256", uint32_t(package.size()), wrongSha},
                        Case{"no SHA-256 known", uint32_t(package.size()), ""}}) {
    SCOPED_TRACE(c.name);
    Download(c.size, c.sha);
    EXPECT_EQ(BoxText(), Lan::ID_6);
    EXPECT_FALSE(std::filesystem::exists(data() / "game.apk"));
    EXPECT_FALSE(std::filesystem::exists(installerSeen));
    // Cleared so the next case cannot pass on this one's text.
    MsgBoxView::Inst().view()->m_lbInfo->set_text("");
  }
}

TEST_F(AppUpdateTest, AMissingPackageOnTheServerIsAFailedDownload) {
  // Only /res/game.apk is routed, so this longer path is answered with a 404.
  Global::CdnRoot += "nothing-here/";
  Download(uint32_t(package.size()), Sha());
  EXPECT_EQ(BoxText(), Lan::ID_6);
}

TEST_F(AppUpdateTest, ARefusedInstallationEndsInTheInstallFailedBox) {
  UseInstaller(1);
  Download(uint32_t(package.size()), Sha());
  EXPECT_EQ(BoxText(), Lan::ID_8);
}

TEST_F(AppUpdateTest, AFailedSaveEndsInTheInstallFailedBox) {
  // A non-empty directory under the package's name cannot be overwritten by a file or removed as
  // if it were one.
  std::filesystem::create_directories(data() / "game.apk" / "in-the-way");
  Download(uint32_t(package.size()), Sha());
  EXPECT_EQ(BoxText(), Lan::ID_8);
  EXPECT_FALSE(std::filesystem::exists(installerSeen));
}

}  // namespace
