/*
 * Checks how the load manager turns requests for a url into records, slots, retries and handler
 * calls. A request takes one of six slots or waits for one; its bytes come from a cached file or
 * from the fixture's server, and its handlers run once the record is finished or has failed for
 * good. The tests advance all this by stepping frames, while a request for a url that is already
 * finished is answered within the call. Holding a file on the server keeps its slot busy until it
 * is released, which makes the order of events predictable. Limits, settings and hooks that
 * outlive a single record are put back where a test changes them.
 */
#include "resources/load_manager.h"

#include <gtest/gtest.h>

#include "base/global.h"
#include "base/settings.h"
#include "base/timer.h"
#include "platform/engine/time.h"
#include "resources/asset_holders.h"
#include "resources/base_loader.h"
#include "resources/content_index.h"
#include "resources/loaders.h"
#include "resources/resources_fixture.h"

namespace {

using namespace Zarvo;
using zarvo::test::Deliveries;
using zarvo::test::ResourcesTest;

using LoadManagerTest = ResourcesTest;

TEST_F(LoadManagerTest, LoadsCachedPlainFileAsText) {
  PutLocal("version.txt", "1.0.7");
  Deliveries got;
  std::vector<std::string> finished;
  // The hook belongs to the manager, not to one request; comparing the whole list below also shows
  // that it fired exactly once.
  lm().OnLoadFinish = [&](const std::string& url, const Zarvo::Payload&) { finished.push_back(url); };
  lm().LoadTxt("version.txt", got.handler());
  ASSERT_TRUE(StepUntilFinished("version.txt"));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got.calls[0].url, "version.txt");
  EXPECT_EQ(got.payload<std::string>(), "1.0.7");
  EXPECT_EQ(lm().GetData<std::string>("version.txt"), "1.0.7");
  EXPECT_EQ(finished, std::vector<std::string>{"version.txt"});
  // The file was already in the local folder, so the server must not have been asked at all.
  EXPECT_EQ(server.Hits("version.txt"), 0);
}

TEST_F(LoadManagerTest, SecondRequestWhileLoadingIsMergedAndSameHandlerCalledOnce) {
  server.Put("a.txt", "alpha");
  Deliveries first, second;
  lm().LoadTxt("a.txt", first.handler());
  // The same handler is given a second time while the load is running; it must be kept once, or it
  // would be called twice for one result.
  lm().LoadTxt("a.txt", first.handler());
  lm().LoadTxt("a.txt", second.handler());
  EXPECT_EQ(lm().LoadingCount(), 1);
  // A merged request takes neither a slot nor a place in the queue, so three calls leave one load
  // and nobody waiting.
  EXPECT_EQ(lm().WaitCount(), 0);
  ASSERT_TRUE(StepUntilFinished("a.txt"));
  // A few more frames give a duplicate delivery the chance to show up before the counts are
  // checked.
  Step(3);
  EXPECT_EQ(first.size(), 1u);
  EXPECT_EQ(second.size(), 1u);
  EXPECT_EQ(second.payload<std::string>(), "alpha");
  EXPECT_EQ(server.Hits("a.txt"), 1);
}

TEST_F(LoadManagerTest, RequestForLoadedUrlDeliversBeforeReturningAndCallsHookAgain) {
  server.Put("a.txt", "alpha");
  int hook = 0;
  lm().OnLoadFinish = [&](const std::string&, const Zarvo::Payload&) { ++hook; };
  lm().LoadTxt("a.txt");
  ASSERT_TRUE(StepUntilFinished("a.txt"));
  EXPECT_EQ(hook, 1);
  Deliveries late;
  lm().LoadTxt("a.txt", late.handler());
  // No step lies between the request and this check: a loaded url delivers before LoadTxt returns.
  // Callers must therefore be ready for their handler to run inside the call.
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late.payload<std::string>(), "alpha");
  // The hook also fires for a request answered from the finished record, so it counts answers, not
  // downloads: two calls of the hook, one hit on the server.
  EXPECT_EQ(hook, 2);
  EXPECT_EQ(server.Hits("a.txt"), 1);
}

TEST_F(LoadManagerTest, DownloadAddsTimeStampQueryAndReachesTheCache) {
  server.Put("notes.txt", "from the server");
  lm().LoadTxt("notes.txt");
  ASSERT_TRUE(StepUntilFinished("notes.txt"));
  EXPECT_EQ(lm().GetData<std::string>("notes.txt"), "from the server");
  EXPECT_FALSE(server.LastQuery("notes.txt").empty());
  // The record may finish before the file is written to the cache, so the test steps on until it
  // appears.
  ASSERT_TRUE(StepUntil([&] { return LocalExists("notes.txt"); }));
  EXPECT_EQ(Local("notes.txt"), "from the server");
}

// The setting cdn_query: the time stamp (default), the release's version text (the version
// files keep the time stamp, or they would never change at a CDN), or nothing.
TEST_F(LoadManagerTest, TheQueryOfADownloadFollowsTheCdnQuerySetting) {
  // A content index that lists nothing and has settled on the release "rel 7".
  struct ReleaseIndex final : ContentIndex {
    bool hasVer(const std::string&) const override { return false; }
    bool LoadFromStreaming(const std::string&) const override { return false; }
    bool IsInvalid(const std::string&) const override { return false; }
    uint32_t GetCrc(const std::string&) const override { return 0; }
    bool CachesDownload(const std::string&) const override { return true; }
    // The space makes the escaping visible: the text must reach the server as rel%207.
    std::string ResourceVersion() const override { return "rel 7"; }
  };
  // The index is shared by the whole process, so it is taken out again at the end of the test.
  ContentIndex::Set(std::make_shared<ReleaseIndex>());
  struct Case {
    const char* mode;
    const char* file;
    std::string query;  // "*": a time stamp (not empty, not the version)
  };
  // In version mode b.txt carries the release, while version.txt and app_version.txt fall back to
  // the time stamp. In none mode that exception does not apply: even version.txt goes without a
  // query.
  const Case cases[] = {
      {"timestamp", "a.txt", "*"},     {"version", "b.txt", "v=rel%207"}, {"version", "version.txt", "*"},
      {"version", "app_version.txt", "*"}, {"none", "c.txt", ""},          {"none", "version.txt", ""},
  };
  for (const auto& c : cases) {
    Settings::Set("cdn_query", c.mode);
    // The mode as a folder keeps the urls apart, as in version/version.txt and none/version.txt.
    // Otherwise the second would be answered from the first one's record without a download. It
    // also shows that the exception goes by the file's name and not by the whole path.
    const std::string file = std::string(c.mode) + "/" + c.file;
    server.Put(file, "x");
    lm().LoadTxt(file);
    ASSERT_TRUE(StepUntilFinished(file)) << file;
    ASSERT_EQ(server.Hits(file), 1) << file;
    if (c.query == "*") {
      EXPECT_FALSE(server.LastQuery(file).empty()) << file;
      // A version query would also be non-empty, so the time stamp case has to rule it out
      // explicitly.
      EXPECT_EQ(server.LastQuery(file).find("v="), std::string::npos) << file;
    } else {
      EXPECT_EQ(server.LastQuery(file), c.query) << file;
    }
  }
  Settings::Reset();
  ContentIndex::Set(nullptr);
}

TEST_F(LoadManagerTest, SevenRequestsRunSixAtOnceAndTheSeventhStartsWhenOneEnds) {
  for (int i = 0; i < 7; ++i) {
    server.Put("f" + std::to_string(i), "x");
    // Held files keep their downloads in flight, so the slots stay occupied until the test lets
    // one go.
    server.Hold("f" + std::to_string(i));
  }
  for (int i = 0; i < 7; ++i) lm().LoadTxt("f" + std::to_string(i));
  EXPECT_EQ(lm().LoadingCount(), 6);
  EXPECT_EQ(lm().WaitCount(), 1);
  EXPECT_EQ(lm().GetAsset("f6")->state, AssetState::Wait);
  // Waiting alone must not start the seventh request; only a freed slot may.
  Step(5);
  EXPECT_EQ(lm().GetAsset("f6")->state, AssetState::Wait);
  server.Release("f2");
  ASSERT_TRUE(StepUntilFinished("f2"));
  // By the time f2 is finished its slot has already passed to f6, which is why the loading count
  // is back at six and not five.
  EXPECT_EQ(lm().GetAsset("f6")->state, AssetState::Loading);
  EXPECT_EQ(lm().LoadingCount(), 6);
  for (int i = 0; i < 7; ++i) server.Release("f" + std::to_string(i));
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(StepUntilFinished("f" + std::to_string(i)));
  EXPECT_EQ(lm().LoadingCount(), 0);
}

TEST_F(LoadManagerTest, FreshRequestsGoBeforeRecordsWhoseRetryDelayEnded) {
  lm().LoadTxt("bad.txt");
  // The first attempt has failed and its slot is free, so bad.txt is now between two attempts and
  // the six slots can be filled with other files.
  ASSERT_TRUE(StepUntil([&] { return server.Hits("bad.txt") == 1 && lm().LoadingCount() == 0; }));
  for (int i = 0; i < 6; ++i) {
    server.Put("s" + std::to_string(i), "x");
    server.Hold("s" + std::to_string(i));
    lm().LoadTxt("s" + std::to_string(i));
  }
  // This file is cached and could complete quickly, but with all six slots taken it has to queue
  // like any other request.
  PutLocal("fresh.txt", "fresh");
  lm().LoadTxt("fresh.txt");
  ASSERT_EQ(lm().WaitCount(), 1);
  ASSERT_TRUE(StepUntil([&] { return lm().RetryCount() == 1; }));  // bad.txt's second is over
  server.Release("s0");
  ASSERT_TRUE(StepUntilFinished("s0"));
  // The slot of s0 goes to the fresh request and not to the retry. The check is only that it no
  // longer waits, since a cached file may already have gone past Loading.
  EXPECT_NE(lm().GetAsset("fresh.txt")->state, AssetState::Wait);
  EXPECT_EQ(lm().RetryCount(), 1);
  EXPECT_EQ(server.Hits("bad.txt"), 1);
  server.Release("s1");
  ASSERT_TRUE(StepUntilFinished("s1"));
  ASSERT_TRUE(StepUntil([&] { return server.Hits("bad.txt") == 2; }));  // the next free slot
  for (int i = 2; i < 6; ++i) server.Release("s" + std::to_string(i));
  // The server never gets bad.txt, so the record still has to use up its attempts before it
  // finishes; the larger step limit covers the delay between them.
  ASSERT_TRUE(StepUntilFinished("bad.txt", 600));
}

TEST_F(LoadManagerTest, UnlistedUrlIsTriedThreeTimesThenHandlersGetNoPayload) {
  Deliveries got;
  lm().LoadTxt("missing.txt", got.handler());
  // Three attempts have two delays of about a second between them, hence the raised step limit.
  ASSERT_TRUE(StepUntilFinished("missing.txt", 600));
  EXPECT_EQ(server.Hits("missing.txt"), 3);
  EXPECT_EQ(lm().GetAsset("missing.txt")->state, AssetState::Fail);
  ASSERT_EQ(got.size(), 1u);
  // The handler was called once but without a payload: the call itself reports the end of the
  // load, and the missing payload reports the failure.
  EXPECT_TRUE(got.empty());
  Deliveries late;
  // A failed record answers later requests at once, again without a payload, and does not start a
  // new attempt.
  lm().LoadTxt("missing.txt", late.handler());
  ASSERT_EQ(late.size(), 1u);
  EXPECT_TRUE(late.empty());
  // At sixty steps a second this is over three seconds, longer than the delay between retries, so
  // a fourth attempt would have shown up.
  Step(200);
  EXPECT_EQ(server.Hits("missing.txt"), 3);
}

TEST_F(LoadManagerTest, RetriesComeOneSecondApart) {
  lm().LoadTxt("missing.txt");
  ASSERT_TRUE(StepUntil([&] { return server.Hits("missing.txt") == 1 && lm().LoadingCount() == 0; }));
  const float failedAt = eng::Time::time();
  ASSERT_TRUE(StepUntil([&] { return lm().LoadingCount() == 1; }));
  // The small allowance absorbs rounding in the float clock; the retry must not come before its
  // second is over.
  EXPECT_GE(eng::Time::time() - failedAt, 1.0f - 1e-4f);
  // The upper bound allows two frames of 1/60 s, about 1.033 s in all, because both the failure
  // and the restart are noticed only at frame steps.
  EXPECT_LT(eng::Time::time() - failedAt, 1.0f + 2.0f / 60.0f);
}

// A record waiting out its retry delay is in no list, yet a retry holds it: RetryCount counts
// it from the failure until the delay ends, also when it is cancelled meanwhile.
TEST_F(LoadManagerTest, ARecordInItsRetryDelayCountsAsARetry) {
  lm().LoadTxt("missing.txt");
  ASSERT_TRUE(StepUntil([&] { return server.Hits("missing.txt") == 1 && lm().LoadingCount() == 0; }));
  EXPECT_EQ(lm().WaitCount(), 0);
  EXPECT_EQ(lm().RetryCount(), 1);
  lm().CancelLoad("missing.txt");
  EXPECT_EQ(lm().RetryCount(), 1);  // its delay still runs
  ASSERT_TRUE(StepUntil([&] { return lm().RetryCount() == 0; }));
  // Seventy steps at sixty a second are about 1.17 s, enough for another retry delay to run out if
  // the cancel had not stuck.
  Step(70);
  EXPECT_EQ(server.Hits("missing.txt"), 1);  // cancelled: not tried again
  EXPECT_EQ(lm().LoadingCount() + lm().WaitCount() + lm().RetryCount(), 0);
}

TEST_F(LoadManagerTest, FailedRecordClearedAndRequestedAgainGetsOneAttempt) {
  lm().LoadTxt("missing.txt");
  ASSERT_TRUE(StepUntilFinished("missing.txt", 600));
  ASSERT_EQ(server.Hits("missing.txt"), 3);
  lm().ClearAsset("missing.txt");
  // Clearing keeps the record and sets its state back to None, so GetAsset still returns it.
  // HasCleared then tells the caller to request it again.
  EXPECT_EQ(lm().GetAsset("missing.txt")->state, AssetState::None);
  EXPECT_TRUE(lm().HasCleared("missing.txt"));
  lm().LoadTxt("missing.txt");
  ASSERT_TRUE(StepUntilFinished("missing.txt", 600));
  // The clear does not renew the allowance of three attempts: the new request adds a single one, 3
  // + 1 = 4.
  EXPECT_EQ(server.Hits("missing.txt"), 4);
  EXPECT_EQ(lm().GetAsset("missing.txt")->state, AssetState::Fail);
}

TEST_F(LoadManagerTest, RequestWithTypeOutsideAssetTypeIsRefusedWithoutRecord) {
  Deliveries got;
  // The value lies outside the enum, so the request is turned away before a record is made. With
  // no record there is also nothing that could count as cleared.
  lm().Load("odd.txt", AssetType(42), got.handler());
  EXPECT_EQ(lm().GetAsset("odd.txt"), nullptr);
  EXPECT_FALSE(lm().HasCleared("odd.txt"));
  EXPECT_TRUE(Logged(eng::LogType::Warning, "odd.txt"));
  // The url is still free to load with a proper type.
  server.Put("odd.txt", "fine");
  lm().LoadTxt("odd.txt", got.handler());
  ASSERT_TRUE(StepUntilFinished("odd.txt"));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got.payload<std::string>(), "fine");
}

TEST_F(LoadManagerTest, EmptyUrlIsIgnored) {
  Deliveries got;
  lm().LoadTxt("", got.handler());
  Step(3);
  EXPECT_EQ(got.size(), 0u);
  // An empty url leaves no record and does not call its handler, not even to report a failure.
  EXPECT_EQ(lm().GetAsset(""), nullptr);
}

TEST_F(LoadManagerTest, AtMostOneCompletionPerFrame) {
  for (const char* f : {"a.txt", "b.txt", "c.txt"}) PutLocal(f, f);
  std::vector<int> frames;
  for (const char* f : {"a.txt", "b.txt", "c.txt"})
    lm().LoadTxt(f, ResHandler([&](const std::string&, const Zarvo::Payload&) { frames.push_back(eng::Time::frameCount()); }));
  ASSERT_TRUE(StepUntil([&] { return frames.size() == 3; }));
  // All three files are cached and could be ready together; the default limit of one completion a
  // frame has to spread them out.
  EXPECT_NE(frames[0], frames[1]);
  EXPECT_NE(frames[1], frames[2]);
}

TEST_F(LoadManagerTest, RaisedCompletionLimitLetsSeveralCompleteInOneFrame) {
  Config::LoadCallbackLimit = 3;
  LoadCbLimitYield::LimitCount = 3;
  for (const char* f : {"a.txt", "b.txt", "c.txt"}) PutLocal(f, f);
  std::vector<int> frames;
  for (const char* f : {"a.txt", "b.txt", "c.txt"})
    lm().LoadTxt(f, ResHandler([&](const std::string&, const Zarvo::Payload&) { frames.push_back(eng::Time::frameCount()); }));
  ASSERT_TRUE(StepUntil([&] { return frames.size() == 3; }));
  // The frame numbers are noted in the order of the calls, so if the first and the last are equal
  // the middle one is too.
  EXPECT_EQ(frames[0], frames[2]);
  // The limit is static and would carry over to later tests, so it goes back to the default of
  // one.
  Config::LoadCallbackLimit = 1;
}

TEST_F(LoadManagerTest, CancelOfWaitingUrlTakesItOutAndItsHandlersRunOnTheNextLoad) {
  for (int i = 0; i < 6; ++i) {
    server.Put("f" + std::to_string(i), "x");
    server.Hold("f" + std::to_string(i));
  }
  for (int i = 0; i < 6; ++i) lm().LoadTxt("f" + std::to_string(i));
  server.Put("late.txt", "late");
  Deliveries got;
  lm().LoadTxt("late.txt", got.handler());
  ASSERT_EQ(lm().WaitCount(), 1);
  // The url has not started yet, so cancelling removes it from the queue and sets the record to
  // None without any request having been sent.
  lm().CancelLoad("late.txt");
  EXPECT_EQ(lm().WaitCount(), 0);
  EXPECT_EQ(lm().GetAsset("late.txt")->state, AssetState::None);
  for (int i = 0; i < 6; ++i) server.Release("f" + std::to_string(i));
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(StepUntilFinished("f" + std::to_string(i)));
  Step(5);
  // All six slots have been free for a while, yet the cancelled url was neither started nor
  // reported to its handler.
  EXPECT_EQ(got.size(), 0u);
  EXPECT_EQ(server.Hits("late.txt"), 0);
  // This request brings no handler. The one given before the cancel is still attached to the
  // record and receives the result.
  lm().LoadTxt("late.txt");
  ASSERT_TRUE(StepUntilFinished("late.txt"));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got.payload<std::string>(), "late");
}

TEST_F(LoadManagerTest, HasClearedTellsWhetherAUrlMustBeRequestedAgain) {
  EXPECT_FALSE(lm().HasCleared("never.txt"));
  PutLocal("a.txt", "a");
  lm().LoadTxt("a.txt");
  // True while the load is still running, because there is no data yet. It is false for a url
  // never requested, false again once loaded, and true after a clear.
  EXPECT_TRUE(lm().HasCleared("a.txt"));
  ASSERT_TRUE(StepUntilFinished("a.txt"));
  EXPECT_FALSE(lm().HasCleared("a.txt"));
  lm().ClearAsset("a.txt");
  EXPECT_TRUE(lm().HasCleared("a.txt"));
  EXPECT_FALSE(lm().GetData("a.txt").has_value());
}

TEST_F(LoadManagerTest, UrlsLeavingTheResourceFoldersAreRefusedWithoutTouchingFiles) {
  // The ways out of the folder: a leading parent step, an absolute path, backslashes, and folders
  // followed by more parent steps than they make up for, as x/../../y.txt goes one in and two out.
  // The name with a zero byte needs its length of 12, or the string would end at "bad".
  const std::vector<std::string> urls = {"../outside.txt", "/etc/hostname", "a\\..\\b.txt",
                                         "res/../../escape", std::string("bad\0name.txt", 12), "x/../../y.txt"};
  for (auto& url : urls) {
    Deliveries got;
    lm().LoadTxt(url, got.handler());
    ASSERT_TRUE(StepUntilFinished(url, 600)) << url;
    // A refused url still gets a record that fails and a handler call without payload, so callers
    // learn about it as they do for any other failure.
    EXPECT_EQ(lm().GetAsset(url)->state, AssetState::Fail) << url;
    ASSERT_EQ(got.size(), 1u) << url;
    EXPECT_TRUE(got.empty()) << url;
    EXPECT_EQ(lm().LoadingCount(), 0) << url;
  }
  EXPECT_TRUE(Logged(eng::LogType::Error, "refused ../outside.txt"));
  EXPECT_TRUE(Logged(eng::LogType::Error, "refused /etc/hostname"));
  EXPECT_EQ(server.Hits("../outside.txt") + server.Hits("escape") + server.Hits("y.txt"), 0);
  // The refusals must not have left files or folders behind in the local folder.
  EXPECT_TRUE(std::filesystem::is_empty(data()));
}

TEST_F(LoadManagerTest, HandlerThatThrowsDoesNotStopOtherHandlersOrTheSlot) {
  PutLocal("a.txt", "a");
  Deliveries after;
  // The throwing handler is registered first, so the second one is reached only if the exception
  // is caught around each call.
  lm().LoadTxt("a.txt", ResHandler([](const std::string&, const Zarvo::Payload&) { throw std::runtime_error("boom"); }));
  lm().LoadTxt("a.txt", after.handler());
  ASSERT_TRUE(StepUntilFinished("a.txt"));
  EXPECT_EQ(after.size(), 1u);
  EXPECT_EQ(lm().LoadingCount(), 0);
  // The exception is not swallowed silently: its text reaches the log.
  EXPECT_TRUE(Logged(eng::LogType::Exception, "boom"));
  PutLocal("b.txt", "b");
  // A further load shows that the manager still hands out slots and completes records after the
  // exception.
  lm().LoadTxt("b.txt");
  EXPECT_TRUE(StepUntilFinished("b.txt"));
}

TEST_F(LoadManagerTest, CaseFoldedArchiveUrlsShareOneFileButNotTheRecord) {
  PutLocal("res/ui/main.qvx", zarvo::test::ArchiveBytes({zarvo::test::TextInput("main", "hello")}));
  lm().LoadTxt("res/UI/Main");
  lm().LoadTxt("res/ui/main");
  ASSERT_TRUE(StepUntilFinished("res/UI/Main"));
  ASSERT_TRUE(StepUntilFinished("res/ui/main"));
  // Records are keyed by the url as it was asked for, so the two spellings have separate states
  // and handlers, while realUrl, in lower case, leads both to the same file.
  EXPECT_NE(lm().GetAsset("res/UI/Main"), lm().GetAsset("res/ui/main"));
  EXPECT_EQ(lm().GetAsset("res/UI/Main")->realUrl, "res/ui/main");
  EXPECT_EQ(lm().GetData<std::string>("res/UI/Main"), "hello");
  EXPECT_EQ(lm().GetData<std::string>("res/ui/main"), "hello");
}

TEST_F(LoadManagerTest, UrlHoldingResAfterOtherTextIsAnArchiveFetchedInLowerCase) {
  // The server only has the lower-case name. The request finds it because the whole path is
  // folded, including the part before res/, so Pre becomes pre.
  server.Put("pre/res/txt/motd.qvx", zarvo::test::ArchiveBytes({zarvo::test::TextInput("motd", "welcome")}));
  lm().LoadTxt("Pre/res/Txt/MOTD");
  ASSERT_TRUE(StepUntilFinished("Pre/res/Txt/MOTD"));
  EXPECT_EQ(lm().GetData<std::string>("Pre/res/Txt/MOTD"), "welcome");
  EXPECT_EQ(server.Hits("pre/res/txt/motd.qvx"), 1);
  ASSERT_TRUE(StepUntil([&] { return LocalExists("pre/res/txt/motd.qvx"); }));
  // The cache keeps the archive byte for byte as it was served, not the text unpacked from it.
  EXPECT_EQ(Local("pre/res/txt/motd.qvx"), zarvo::test::ReadFile(server.root() / "pre/res/txt/motd.qvx"));
}

}  // namespace

// A cached archive asked for in a frame (here by the scripts' per-frame hook) is read on the
// worker pool and completes in that same frame when the frame has time to settle it: its
// handler runs before the frame ends. Completions still keep to the per-frame budget and the
// six slots: with the default budget one a frame, with a budget of six all six in the frame.
TEST_F(LoadManagerTest, ACachedArchiveCompletesInTheFrameItIsAskedFor) {
  struct Case {
    int16_t budget;
    std::vector<int> framesAfterAsking;  // of each handler, in request order
  };
  // With a budget of one, the first handler runs in the asking frame and the others one frame
  // apart, giving 0 to 5. With a budget of six, all of them run in frame 0.
  for (const Case& c : {Case{1, {0, 1, 2, 3, 4, 5}}, Case{6, {0, 0, 0, 0, 0, 0}}}) {
    SCOPED_TRACE(c.budget);
    Config::LoadCallbackLimit = c.budget;
    LoadCbLimitYield::LimitCount = c.budget;
    std::vector<std::string> urls;
    for (int i = 0; i < 6; ++i) {
      // The budget is part of the name, so the second case gets new records; with the same urls it
      // would be answered from those already loaded.
      urls.push_back("res/cached/b" + std::to_string(c.budget) + "_" + std::to_string(i));
      PutLocal(urls.back() + ".qvx", zarvo::test::ArchiveBytes({zarvo::test::TextInput("t", urls.back())}));
    }
    std::vector<int> frames;
    int askedAt = -1;
    // The hook runs inside the frame, which is what lets a request and its completion fall into
    // the same one. It is called on every frame, so askedAt makes it ask only on the first.
    Timer::Inst().updateAction = [&](float) {
      if (askedAt >= 0) return;
      askedAt = eng::Time::frameCount();
      for (auto& u : urls)
        lm().LoadTxt(u, ResHandler([&](const std::string& url, const Zarvo::Payload& p) {
          // Each archive contains its own url as text, so a result delivered to the wrong request
          // would be noticed.
          EXPECT_EQ(*p.get<std::string>(), url);
          frames.push_back(eng::Time::frameCount() - askedAt);
        }));
      EXPECT_EQ(lm().LoadingCount(), 6);
    };
    // Stops as soon as every handler has run; the bound of sixty frames keeps a lost completion
    // from looping forever.
    for (int i = 0; i < 60 && frames.size() < urls.size(); ++i) eng::Engine::Frame(1.0f / 60.0f, 30.0);
    // The lambda refers to local variables of this loop round, so it must be removed before they
    // go out of scope.
    Timer::Inst().updateAction = nullptr;
    EXPECT_EQ(frames, c.framesAfterAsking);
    EXPECT_EQ(server.Hits(urls[0] + ".qvx"), 0);
  }
  Config::LoadCallbackLimit = 1;
}
