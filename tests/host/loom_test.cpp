/*
 * Checks how work passes between worker threads and the main thread: queued items wait until Step
 * runs a frame, delayed ones until their time has come, and jobs started with RunAsync share eight
 * slots. It also pins down what a throw does on either side. Loom's state is static and is
 * initialised before each test. Where a job reports back, the order is ThreadPool::Drain, then
 * Step, because the worker must have queued its report before the frame that delivers it.
 */
#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "base/loom.h"
#include "platform/engine/thread_pool.h"
#include "platform/engine/time.h"
#include "support/host_fixture.h"

namespace {

using Zarvo::Loom;
using zarvo::test::HostTest;

class LoomTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Loom::Initialize();
  }
};

TEST_F(LoomTest, ItemsFromTwoThreadsRunOnMainThreadInEntryOrder) {
  std::vector<int> order;
  std::mutex m;
  std::condition_variable cv;
  int turn = 0;
  // The two producers take turns so the entry order is known.
  auto producer = [&](int id) {
    for (int i = 0; i < 50; ++i) {
      std::unique_lock lock(m);
      // Producer 0 takes the even turns and producer 1 the odd ones, so the values run from 0 to
      // 99 without gaps.
      cv.wait(lock, [&] { return turn % 2 == id; });
      const int value = turn++;
      // Queued with the lock still held. After an unlock the other producer could slip in between
      // taking the number and queueing it, and the expected order would no longer be certain.
      Loom::QueueOnMainThread([&order, value] { order.push_back(value); });
      cv.notify_all();
    }
  };
  std::thread a(producer, 0), b(producer, 1);
  a.join();
  b.join();
  // Nothing runs before a frame does. With both producers joined, the vector can be read without a
  // lock.
  EXPECT_TRUE(order.empty());
  const auto main = std::this_thread::get_id();
  bool onMain = true;
  Loom::QueueOnMainThread([&] { onMain = std::this_thread::get_id() == main; });
  Step();
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  EXPECT_TRUE(onMain);
}

TEST_F(LoomTest, FourProducersAtOnceLoseNothingAndKeepEachOnesOrder) {
  // Queued while the main thread drains, over several frames, twice (the second round runs on
  // the storage the first one handed back, some of it from threads that have ended).
  constexpr int kProducers = 4, kEach = 5000;
  for (int round = 0; round < 2; ++round) {
    std::vector<std::vector<int>> seen(kProducers);
    std::atomic<int> ran{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
      producers.emplace_back([&, p] {
        for (int i = 0; i < kEach; ++i)
          Loom::QueueOnMainThread(Loom::Action([&, p](std::any v) {
            // Items run on the thread that steps the frames, so these vectors need no lock
            // although four threads queue them.
            seen[p].push_back(std::any_cast<int>(v));
            ran.fetch_add(1);
          }), std::any(i));
      });
    while (ran.load() < kProducers * kEach) Step();
    for (auto& t : producers) t.join();
    Step();
    EXPECT_EQ(Loom::Current()->pendingCount(), 0u);
    for (int p = 0; p < kProducers; ++p) {
      ASSERT_EQ(seen[p].size(), size_t(kEach));
      for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[p][i], i);
    }
  }
}

TEST_F(LoomTest, PendingCountCountsTheRestOfAThrowingBatch) {
  Loom::QueueOnMainThread([] { throw std::runtime_error("first fails"); });
  Loom::QueueOnMainThread([] {});
  Loom::QueueOnMainThread([] {});
  EXPECT_EQ(Loom::Current()->pendingCount(), 3u);
  Step();
  // The throwing item is used up, and the two behind it wait for the next drain.
  EXPECT_EQ(Loom::Current()->pendingCount(), 2u);
  Loom::QueueOnMainThread([] {});
  // Two left over from the broken batch and one new: the count covers both.
  EXPECT_EQ(Loom::Current()->pendingCount(), 3u);
  Step();
  EXPECT_EQ(Loom::Current()->pendingCount(), 0u);
}

TEST_F(LoomTest, ItemQueuedByAnItemRunsInTheNextFrame) {
  int inner = 0;
  // An item queued during a drain is left for the next frame, so an item that queues itself again
  // cannot hold one frame forever.
  Loom::QueueOnMainThread([&] { Loom::QueueOnMainThread([&] { ++inner; }); });
  Step();
  EXPECT_EQ(inner, 0);
  Step();
  EXPECT_EQ(inner, 1);
}

TEST_F(LoomTest, DelayedItemsRunWhenDueAndAfterImmediateOnes) {
  Step(1, 0.1f);
  const float queuedAt = eng::Time::time();
  float ranAt = -1;
  std::vector<std::string> order;
  Loom::QueueOnMainThread([&](std::any) { ranAt = eng::Time::time(); }, {}, 0.5f);
  // A negative delay is due at once but still counts as delayed. It therefore runs in the same
  // frame as the immediate item and after it, although it was queued earlier.
  Loom::QueueOnMainThread([&](std::any) { order.push_back("negative"); }, {}, -1.0f);
  Loom::QueueOnMainThread([&] { order.push_back("immediate"); });
  Step(1, 0.1f);
  EXPECT_EQ(order, (std::vector<std::string>{"immediate", "negative"}));
  // At most ten frames, one second in all, so an item that never runs fails the test instead of
  // hanging it.
  for (int i = 0; i < 10 && ranAt < 0; ++i) Step(1, 0.1f);
  EXPECT_GE(ranAt, queuedAt + 0.5f - 1e-4f);
  // The item is due 0.5 s after queueing and runs in the first frame at or past that, so at most
  // one frame of 0.1 s late. The 1e-4 absorbs rounding in the summed frame times.
  EXPECT_LT(ranAt, queuedAt + 0.6f + 1e-4f);
}

TEST_F(LoomTest, TwoEqualDelayedItemsBothRunOnce) {
  int runs = 0;
  Loom::Action action = [&](std::any p) { runs += std::any_cast<int>(p); };
  Loom::QueueOnMainThread(action, 1, 0.2f);
  // Same action, parameter and delay as the line before. Removing due items by comparing them
  // could drop both after one run or leave one behind.
  Loom::QueueOnMainThread(action, 1, 0.2f);
  Step(5, 0.1f);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(Loom::Current()->delayedCount(), 0u);
}

TEST_F(LoomTest, ParamReachesTheAction) {
  std::string got;
  // any_cast needs the exact type, which is why a std::string is passed: a bare literal would be
  // stored as const char* and the cast would throw.
  Loom::QueueOnMainThread([&](std::any p) { got = std::any_cast<std::string>(p); },
                          std::string("payload"));
  Step();
  EXPECT_EQ(got, "payload");
}

TEST_F(LoomTest, ThrowingItemIsLoggedAndTheRestOfItsBatchRunsNextDrain) {
  std::vector<int> ran;
  Loom::QueueOnMainThread([&] { ran.push_back(1); });
  Loom::QueueOnMainThread([] { throw std::runtime_error("item failed"); });
  Loom::QueueOnMainThread([&] { ran.push_back(3); });
  Step();
  EXPECT_EQ(ran, std::vector<int>{1});
  EXPECT_TRUE(Logged(eng::LogType::Exception, "item failed"));
  Loom::QueueOnMainThread([&] { ran.push_back(4); });
  Step();
  // Item 3 was left over from the broken batch and keeps its place ahead of item 4, which was
  // queued later.
  EXPECT_EQ(ran, (std::vector<int>{1, 3, 4}));
}

TEST_F(LoomTest, NinthJobWaitsForAFreeSlot) {
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> started{0};
  for (int i = 0; i < 8; ++i) {
    // Each job keeps its slot until `release` is set, so all eight stay busy for as long as the
    // test needs.
    Loom::RunAsync([&] {
      ++started;
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return release; });
    });
  }
  while (started.load() < 8) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(Loom::numThreads.load(), 8);
  std::atomic<bool> ninthReturned{false};
  // RunAsync blocks its caller while no slot is free. On the test's own thread it would never
  // return, as that thread has to release the jobs.
  std::thread caller([&] {
    Loom::RunAsync([] {});
    ninthReturned = true;
  });
  // Real time, long enough for a call that was not held back to have returned.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_FALSE(ninthReturned.load());  // held while all eight slots are busy
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  caller.join();
  EXPECT_TRUE(ninthReturned.load());
  // The jobs refer to locals of this test, so they must have ended before it returns.
  eng::ThreadPool::Drain();
}

TEST_F(LoomTest, FailedJobFreesItsSlotAndIsReportedOnTheMainThread) {
  Loom::RunAsync([] { throw std::runtime_error("save failed: disk full"); });
  eng::ThreadPool::Drain();
  // The slot is free before any frame has run; only the report needs the main thread.
  EXPECT_EQ(Loom::numThreads.load(), 0);
  Step();
  EXPECT_TRUE(Logged(eng::LogType::Warning, "save failed: disk full") ||
              Logged(eng::LogType::Error, "save failed: disk full"));
}

}  // namespace
