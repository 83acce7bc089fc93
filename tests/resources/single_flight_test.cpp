// A record never has two loads in flight, and a payload is never dropped without release:
// cancels, clears and file deletions in every phase of a load, followed by a new request.
#include <gtest/gtest.h>

#include "base/global.h"
#include "resources/asset_holders.h"
#include "resources/resources_fixture.h"

namespace {

using namespace Zarvo;
using namespace zarvo::test;

using SingleFlightTest = ResourcesTest;

// The file is absent at first, so the load ends in a 404 and waits for its retry. Cancelling and
// asking again within that delay must leave one path to the file, the retry itself, and it has to
// serve the new handler. The two hits are the 404 and the retry.
TEST_F(SingleFlightTest, CancelDuringRetryDelayThenLoadRunsOneLoadAtATime) {
  lm().LoadTxt("flaky.txt");
  // A hit is counted when the request arrives; LoadingCount back at 0 shows the failure was also
  // handled on this side.
  ASSERT_TRUE(StepUntil([&] { return server.Hits("flaky.txt") == 1 && lm().LoadingCount() == 0; }));
  ASSERT_EQ(lm().GetAsset("flaky.txt")->state, AssetState::Wait);  // its retry second runs
  lm().CancelLoad("flaky.txt");
  server.Put("flaky.txt", "now here");
  Deliveries got;
  lm().LoadTxt("flaky.txt", got.handler());
  // The pending retry picks the record up; the request starts nothing of its own.
  EXPECT_EQ(lm().LoadingCount(), 0);
  EXPECT_EQ(lm().WaitCount(), 0);
  int most = 0;
  ASSERT_TRUE(StepUntil([&] {
    most = std::max(most, lm().LoadingCount());
    return lm().GetAsset("flaky.txt")->IsFinish();
  }));
  EXPECT_EQ(most, 1);
  EXPECT_EQ(server.Hits("flaky.txt"), 2);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got.payload<std::string>(), "now here");
}

TEST_F(SingleFlightTest, CancelledRecordIsNotRetriedByItsPendingDelay) {
  lm().LoadTxt("gone.txt");
  ASSERT_TRUE(StepUntil([&] { return server.Hits("gone.txt") == 1 && lm().LoadingCount() == 0; }));
  lm().CancelLoad("gone.txt");
  // Lets the pending delay run out; a retry would show as a second hit.
  Step(180);
  EXPECT_EQ(server.Hits("gone.txt"), 1);
  EXPECT_EQ(lm().GetAsset("gone.txt")->state, AssetState::None);
  EXPECT_EQ(lm().RetryCount(), 0);
}

// The transfer is cancelled while the server holds it, so no answer has arrived. Its handler
// outlives the cancel and is served by the later request, which passes no handler of its own.
TEST_F(SingleFlightTest, CancelDuringTransferStopsItWithoutRetryAndFreesTheSlot) {
  server.Put("slow.txt", "slow");
  server.Hold("slow.txt");
  Deliveries got;
  lm().LoadTxt("slow.txt", got.handler());
  ASSERT_TRUE(StepUntil([&] { return server.Waiting("slow.txt") == 1; }));
  lm().CancelLoad("slow.txt");
  ASSERT_TRUE(StepUntil([&] { return lm().LoadingCount() == 0; }));
  EXPECT_EQ(lm().GetAsset("slow.txt")->state, AssetState::None);
  server.Release("slow.txt");
  Step(180);
  EXPECT_EQ(server.Hits("slow.txt"), 1);
  EXPECT_EQ(got.size(), 0u);  // still queued for the next request
  lm().LoadTxt("slow.txt");
  ASSERT_TRUE(StepUntilFinished("slow.txt"));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got.payload<std::string>(), "slow");
}

// Clear, file deletion and cancel are each followed by a new request while the server still holds
// the first. The second LoadTxt passes no handler, so the single delivery shows that the first
// one's handler survived and was called once.
TEST_F(SingleFlightTest, ClearOrCancelWhileLoadingThenLoadKeepsOneLoader) {
  for (int variant = 0; variant < 3; ++variant) {
    const std::string url = "v" + std::to_string(variant) + ".txt";
    server.Put(url, url);
    server.Hold(url);
    Deliveries got;
    lm().LoadTxt(url, got.handler());
    ASSERT_TRUE(StepUntil([&] { return server.Waiting(url) == 1; }));
    if (variant == 0) lm().ClearAsset(url);
    if (variant == 1) lm().OnFileDelete(url);
    if (variant == 2) lm().CancelLoad(url);
    lm().LoadTxt(url);
    EXPECT_EQ(lm().LoadingCount(), 1) << url;
    server.Release(url);
    int most = 0;
    ASSERT_TRUE(StepUntil([&] {
      most = std::max(most, lm().LoadingCount());
      return lm().GetAsset(url)->IsFinish();
    })) << url;
    EXPECT_EQ(most, 1) << url;
    EXPECT_EQ(lm().GetAsset(url)->state, AssetState::Success) << url;
    ASSERT_EQ(got.size(), 1u) << url;
    EXPECT_EQ(got.payload<std::string>(), url);
    // Extra frames would let a leftover second loader show in the count.
    Step(3);
    EXPECT_EQ(lm().LoadingCount(), 0) << url;
  }
}

TEST_F(SingleFlightTest, ReloadAfterCancelOfLoadedImageReleasesTheOldHolder) {
  PutLocal("res/img/a.qvx", ArchiveBytes({TextureInput("a.png", 2, 2, 0xff0000ff)}));
  lm().LoadImage("res/img/a");
  ASSERT_TRUE(StepUntilFinished("res/img/a"));
  // Keeping this pointer stops the old holder from being destroyed, so its empty texture and
  // archive below come from an explicit release and not from the last reference going away.
  auto old = lm().GetData<std::shared_ptr<ImageAsset>>("res/img/a");
  ASSERT_TRUE(old && old->Tex());
  lm().CancelLoad("res/img/a");  // state None, payload still held
  lm().LoadImage("res/img/a");
  ASSERT_TRUE(StepUntilFinished("res/img/a"));
  auto fresh = lm().GetData<std::shared_ptr<ImageAsset>>("res/img/a");
  ASSERT_TRUE(fresh && fresh->Tex());
  EXPECT_NE(fresh, old);
  EXPECT_FALSE(old->Tex());
  EXPECT_FALSE(old->ab);
  // One live archive: the reloaded image's own.
  EXPECT_EQ(eng::Archive::LiveCount(), 1);
}

// Six held transfers take up the loading slots, so w.txt has to wait. It is requested three times
// with a clear and a cancel between, and must still stand in the queue once.
TEST_F(SingleFlightTest, ClearOfWaitingRecordThenLoadQueuesItOnce) {
  for (int i = 0; i < 6; ++i) {
    server.Put("f" + std::to_string(i), "x");
    server.Hold("f" + std::to_string(i));
    lm().LoadTxt("f" + std::to_string(i));
  }
  PutLocal("w.txt", "w");
  lm().LoadTxt("w.txt");
  lm().ClearAsset("w.txt");
  lm().LoadTxt("w.txt");
  lm().CancelLoad("w.txt");
  lm().LoadTxt("w.txt");
  EXPECT_EQ(lm().WaitCount(), 1);
  for (int i = 0; i < 6; ++i) server.Release("f" + std::to_string(i));
  ASSERT_TRUE(StepUntilFinished("w.txt"));
  EXPECT_EQ(lm().GetData<std::string>("w.txt"), "w");
  ASSERT_TRUE(StepUntil([&] { return lm().LoadingCount() == 0; }));
  EXPECT_EQ(lm().WaitCount(), 0);
}

TEST_F(SingleFlightTest, CancelAfterTheTransferEndedLetsTheLoadCompleteForItsHandlers) {
  Config::LoadCallbackLimit = 0;  // every finished transfer waits for its turn
  LoadCbLimitYield::LimitCount = 0;  // from this frame on
  PutLocal("a.txt", "a");
  Deliveries got;
  lm().LoadTxt("a.txt", got.handler());
  Step(5);
  // The transfer has ended by now, but with a limit of 0 its completion is held back, so the
  // record still says Loading.
  ASSERT_EQ(lm().GetAsset("a.txt")->state, AssetState::Loading);
  lm().CancelLoad("a.txt");  // nothing in flight to stop: the load goes on
  EXPECT_EQ(lm().GetAsset("a.txt")->state, AssetState::None);
  // The cancel resets the state, but the load keeps its slot until its completion runs.
  EXPECT_EQ(lm().LoadingCount(), 1);
  Config::LoadCallbackLimit = 1;
  ASSERT_TRUE(StepUntilFinished("a.txt"));
  EXPECT_EQ(lm().GetAsset("a.txt")->state, AssetState::Success);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got.payload<std::string>(), "a");
}

}  // namespace
