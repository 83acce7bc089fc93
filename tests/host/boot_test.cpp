/*
 * Drives a started host frame by frame and checks what the boot leaves behind: the app's set-up
 * state, the gate between SDK initialisation and the version check, the order of the timer's work
 * within one frame, and the focus, quit, restart and install paths. Nothing here moves by itself:
 * a test makes the boot scene or calls Run, then advances frames with Step or StepUntil and reads
 * singletons and captured log lines. Those singletons and static fields are shared state, so a
 * configuration has to be in place before the call that reads it.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/global.h"
#include "base/loom.h"
#include "base/native_api.h"
#include "base/timer.h"
#include "host/app.h"
#include "host/boot.h"
#include "host/main.h"
#include "log/logger.h"
#include "net/socket_manager.h"
#include "net/tcp_peer.h"
#include "platform/channel/channel.h"
#include "platform/device/device.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/thread_pool.h"
#include "resources/content_index.h"
#include "resources/load_manager.h"
#include "screens/res_update_view.h"
#include "sdk/sdk_event_handle.h"
#include "sound/sound_channel.h"
#include "sound/sound_manager.h"
#include "support/host_fixture.h"
#include "version/version_manager.h"

namespace {

using zarvo::test::HostTest;
using namespace Zarvo;

using BootTest = HostTest;

TEST_F(BootTest, AppRunPreparesTheHost) {
  App::Inst().Run();
  EXPECT_EQ(eng::Engine::targetFrameRate(), 60);
  EXPECT_EQ(Global::StreamPath, assets().string() + "/");
  ASSERT_NE(App::Inst().temp, nullptr);
  EXPECT_EQ(App::Inst().temp->name(), "Temp");
  EXPECT_EQ(App::Inst().temp->parent(), App::Inst().sceneObject());
  EXPECT_TRUE(Loom::initialized);
  ASSERT_NE(App::Inst().api, nullptr);
  // A dynamic_cast on a pointer gives null for an unrelated type, so this checks which
  // implementation was made, not just that there is one.
  EXPECT_NE(dynamic_cast<AndroidApi*>(App::Inst().api.get()), nullptr);
}

TEST_F(BootTest, SdkReadyBeforeMainStartGoesStraightToTheVersionCheck) {
  // Raised before the scene exists, so the start finds the SDK ready and has nothing to wait for:
  // waitInit stays false and the progress limit is already 10 after one frame.
  SdkEventHandle::isInit = true;
  CreateBootScene();
  Step();
  EXPECT_FALSE(SdkEventHandle::waitInit);
  EXPECT_EQ(ResUpdateView::Inst().maxProgress, 10);
  EXPECT_TRUE(Logged(eng::LogType::Log, "version check: start"));
}

TEST_F(BootTest, SdkReadyAfterMainStartOpensTheGateFromTheSuccessHandler) {
  channel::Plugin::Configure({.initSucceeds = true, .initDelay = 0.5f});
  CreateBootScene();
  // One frame of 0.1 s is short of the 0.5 s delay, so the gate is still shut. The six frames
  // further down bring the total to 0.7 s, past the delay with some room for rounding.
  Step(1, 0.1f);
  // waitInit up with isInit down is the waiting state: the start has run, and the success handler
  // is left to carry on. The limit of 5 belongs to this wait and becomes 10 once the check begins.
  EXPECT_TRUE(SdkEventHandle::waitInit);
  EXPECT_FALSE(SdkEventHandle::isInit);
  EXPECT_EQ(ResUpdateView::Inst().maxProgress, 5);
  EXPECT_FALSE(Logged(eng::LogType::Log, "version check: start"));
  Step(6, 0.1f);
  EXPECT_TRUE(SdkEventHandle::isInit);
  EXPECT_EQ(ResUpdateView::Inst().maxProgress, 10);
  EXPECT_TRUE(Logged(eng::LogType::Log, "version check: start"));
}

TEST_F(BootTest, FailedSdkInitStopsTheBootAtTheGate) {
  // With no delay, the five frames give the failure ample time to arrive, so it is the failure
  // that keeps the gate shut and not a pending answer.
  channel::Plugin::Configure({.initSucceeds = false, .initDelay = 0, .initError = "no channel"});
  CreateBootScene();
  Step(5);
  EXPECT_FALSE(SdkEventHandle::isInit);
  EXPECT_EQ(ResUpdateView::Inst().maxProgress, 5);
  EXPECT_FALSE(Logged(eng::LogType::Log, "version check: start"));
}

TEST_F(BootTest, UpdateActionGetsTheFrameTimeInMilliseconds) {
  std::vector<float> got;
  Timer::Inst().updateAction = [&](float ms) { got.push_back(ms); };
  // 0.0165 s becomes 16.5 ms. The second frame has another length, so a running total would show
  // as 266.5 instead of 250.
  Step(1, 0.0165f);
  Step(1, 0.25f);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_FLOAT_EQ(got[0], 16.5f);
  EXPECT_FLOAT_EQ(got[1], 250.0f);
}

TEST_F(BootTest, TimerRunsWithoutAnUpdateActionAndRefillsTheLoadBudgetLate) {
  Timer::Inst();
  // The precondition of this test: with no action set, the timer's other steps must still run in
  // each frame.
  ASSERT_FALSE(Timer::Inst().updateAction);
  // The sound step: a missing sound played many times loses one repetition in every sound step.
  auto sound = SoundManager::Inst().PlaySound("nothing", 100);
  ASSERT_TRUE(StepUntil([&] { return sound->state() == SoundChannelState::Playing; }));
  // The load step: a text due for release one second after its last reference went.
  zarvo::test::WriteFile(data() / "notes/a.txt", "a");
  LoadManager::Inst().LoadTxt("notes/a.txt", {}, 1);
  ASSERT_TRUE(StepUntil([] { return LoadManager::Inst().GetAsset("notes/a.txt")->IsFinish(); }));
  // Adding and removing the same key brings the references back to none, which starts the one
  // second wait. The measured frame of 2 s is long enough to pass it in one go.
  LoadManager::Inst().AddRef("notes/a.txt", "k");
  LoadManager::Inst().RemoveRef("notes/a.txt", "k");
  // The socket step: a block from a loopback peer, waiting for the next frame.
  zarvo::test::TcpPeer peer;
  bool open = false;
  SocketManager::Inst().onOpen = [&] { open = true; };
  SocketManager::Inst().Connect("127.0.0.1", peer.port());
  ASSERT_TRUE(peer.Accept());
  // Connecting takes real time, not frame time, hence the generous frame cap.
  ASSERT_TRUE(StepUntil([&] { return open; }, 60000));
  ASSERT_TRUE(peer.Send("x"));
  // This waits without stepping. A frame run here would take the block before onReceive is set,
  // and the socket step would leave no trace in the measured frame.
  ASSERT_TRUE(zarvo::test::WaitFor([] { return SocketManager::Inst().pendingBlocks() == 1; }));

  std::vector<std::string> steps;  // each step with the sound's repetitions left when it ran
  // Each entry carries the repetitions left at that moment. If the sound step came first, the
  // entries would read one less than `before`.
  SocketManager::Inst().onReceive = [&](const jsb::ByteBufferPtr&) {
    steps.push_back("socket " + std::to_string(sound->times));
  };
  LoadManager::Inst().OnClearRes = [&](const std::string&) { steps.push_back("load " + std::to_string(sound->times)); };
  // Read right before the measured frame, because the frames spent waiting above have already used
  // up some of the 100 repetitions.
  const int before = sound->times;
  Config::LoadCallbackLimit = 3;
  // Starting from 0, a count of 3 after the frame can only come from a refill within it.
  LoadCbLimitYield::LimitCount = 0;
  Step(1, 2.0f);
  // Socket, then load, each before the sound step of the same frame took its repetition.
  EXPECT_EQ(steps, (std::vector<std::string>{"socket " + std::to_string(before), "load " + std::to_string(before)}));
  EXPECT_EQ(sound->times, before - 1);
  EXPECT_EQ(LoadCbLimitYield::LimitCount, 3);
  // Closed while the locals that its handlers capture by reference still exist.
  SocketManager::Inst().Close();
}

TEST_F(BootTest, FocusChangesAreLoggedThenReachTheHook) {
  std::vector<bool> seen;
  App::Inst().focusAction = [&](bool f) { seen.push_back(f); };
  eng::Engine::SetFocus(false);
  eng::Engine::SetFocus(true);
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
  // 前台 is Chinese for foreground and 后台 for background. Keeping just these two texts leaves out
  // unrelated log lines, so the order can be compared exactly.
  std::vector<std::string> texts;
  for (auto& l : logs())
    if (l.type == eng::LogType::Log && (l.text == "前台" || l.text == "后台")) texts.push_back(l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"后台", "前台"}));
}

TEST_F(BootTest, FocusBeforeTheHookIsOnlyLogged) {
  // The first use makes the app, so there is something to hear the focus change. focusAction stays
  // unset, and the change must be logged without calling it.
  App::Inst();
  eng::Engine::SetFocus(false);
  EXPECT_TRUE(Logged(eng::LogType::Log, "后台"));
}

TEST_F(BootTest, TheAppsFirstUseConnectsTheLayersBelowItToIt) {
  // As a fresh process has them: nothing connected.
  Loom::onWorkerFailure = nullptr;
  Logger::resourceVersion = nullptr;
  appApi = nullptr;
  SoundChannel::appHolder = nullptr;
  ContentIndex::Set(nullptr);
  App::Inst().Run();
  // The version check is the loaders' content index, and reports carry its resource version.
  EXPECT_EQ(&ContentIndex::Current(), static_cast<const ContentIndex*>(&VersionManager::Inst()));
  VersionManager::Inst().ApplyManifest({{"res/listed", 7, 1}}, nullptr);
  EXPECT_TRUE(ContentIndex::Current().hasVer("res/listed"));
  VersionManager::Inst().resVersion = "1.2.3";
  EXPECT_EQ(Logger::Inst().MakeReport("x").resVersion, "1.2.3");
  // The app's native api and holder object, as the layers below reach them.
  ASSERT_TRUE(appApi);
  EXPECT_EQ(appApi(), App::Inst().api);
  ASSERT_TRUE(SoundChannel::appHolder);
  EXPECT_EQ(SoundChannel::appHolder(), App::Inst().temp);
  // A failed worker job becomes an error report (none is sent without a report address).
  Loom::RunAsync([] { throw std::runtime_error("save failed: disk full"); });
  // The job has to finish first, so that its failure is already waiting for the main thread when
  // the next frame runs.
  eng::ThreadPool::Drain();
  Step();
  EXPECT_TRUE(Logged(eng::LogType::Warning, "error report not sent (no report address): save failed: disk full"));
}

TEST_F(BootTest, QuitIsLogged) {
  App::Inst();
  eng::Engine::NotifyQuit();
  // The text is Chinese for "the game has quit".
  EXPECT_TRUE(Logged(eng::LogType::Log, "游戏退出了！！"));
}

TEST_F(BootTest, RefusedRestartQuitsTheApp) {
  device::Support::Configure({.installerCommand = "", .refuseRestart = true, .argv = {}});
  App::Inst().Run();
  Global::RefreshGame();
  // The one request is made and refused, so nothing is pending and quitting is what remains.
  EXPECT_TRUE(eng::Engine::quitRequested());
  EXPECT_FALSE(device::Support::RestartPending());
  EXPECT_EQ(device::Support::restartRequests(), 1);
}

TEST_F(BootTest, AcceptedRestartEndsTheRunAndIsPendingOnce) {
  device::Support::Configure({.installerCommand = "", .refuseRestart = false, .argv = {"zarvo-host"}});
  App::Inst().Run();
  Global::RefreshGame();
  EXPECT_TRUE(device::Support::RestartPending());
  EXPECT_TRUE(eng::Engine::quitRequested());
  // After a restart request the native api is released: nothing goes through it any more.
  EXPECT_FALSE(App::Inst().api->Restart());
  // Still 1: the second Restart was turned down before it reached the device layer.
  EXPECT_EQ(device::Support::restartRequests(), 1);
}

TEST_F(BootTest, InstallWithoutAnInstallerCommandFails) {
  App::Inst().Run();
  EXPECT_FALSE(App::Inst().api->InitNewApk(data().string() + "/game.apk"));
  // The warning pins down the reason, since this test never writes the package file either.
  EXPECT_TRUE(Logged(eng::LogType::Warning, "no installer command"));
}

TEST_F(BootTest, InstallRunsTheInstallerWithThePackagePath) {
  const auto script = data() / "installer.sh";
  const auto seen = data() / "seen.txt";
  // The script writes its first argument to a file. printf '%s' adds no line end, so the file can
  // be compared with the path byte for byte.
  zarvo::test::WriteFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + seen.string() + "'\n");
  // A freshly written file is not executable, and the installer could not be started without this.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  device::Support::Configure({.installerCommand = script.string(), .refuseRestart = false, .argv = {}});
  App::Inst().Run();
  // Put unquoted into a shell line, this path would end at the semicolon and the script would see
  // only ".../game".
  const std::string apk = data().string() + "/game; rm -rf x.apk";  // never a shell
  EXPECT_TRUE(App::Inst().api->InitNewApk(apk));
  // Read straight after the call, so InitNewApk must not return before the script has finished.
  EXPECT_EQ(zarvo::test::ReadFile(seen), apk);
}

TEST_F(BootTest, PlatformMessageOnAndroidMsgIsIgnored) {
  CreateBootScene();
  Step();
  // Marks where the boot's own log lines end, so that only lines added after the message are
  // searched.
  const size_t before = logs().size();
  device::Support::Inject("OnAndroidMsg", "hello");
  Step();
  auto after = logs();
  for (size_t i = before; i < after.size(); ++i) EXPECT_EQ(after[i].text.find("hello"), std::string::npos);
}

}  // namespace
