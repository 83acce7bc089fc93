#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/engine/scene_object.h"
#include "platform/engine/task.h"
#include "platform/engine/time.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;

struct Host : eng::Component {
  std::function<void()> onFrame;  // runs in the per-frame phase, before the frame tasks
  void OnFrame() override {
    if (onFrame) onFrame();
  }
};

// An operation finished by another thread, as the engine's own are (a read on the worker pool).
struct WorkerOp : eng::Operation {
  std::atomic<bool> done{false};
  bool isDone() const override { return done.load(); }
  std::thread worker;
  void FinishAfter(std::chrono::milliseconds delay) {
    eng::Engine::WorkStarted();
    worker = std::thread([this, delay] {
      std::this_thread::sleep_for(delay);
      done = true;
      eng::Engine::WorkEnded();
    });
  }
  ~WorkerOp() override {
    if (worker.joinable()) worker.join();
  }
};

class TaskTest : public EngineTest {
 protected:
  Host* host = nullptr;
  void SetUp() override {
    EngineTest::SetUp();
    host = eng::SceneObject::Create("host")->AddComponent<Host>();
  }
};

TEST_F(TaskTest, RunsAtOnceToFirstWaitThenOncePerFrame) {
  int steps = 0;
  auto body1 = [&]() -> eng::Task {
    ++steps;
    co_await eng::NextFrame{};
    ++steps;
    co_await eng::NextFrame{};
    ++steps;
  };
  host->StartTask(body1());
  EXPECT_EQ(steps, 1);
  Step();
  EXPECT_EQ(steps, 2);
  Step();
  EXPECT_EQ(steps, 3);
}

TEST_F(TaskTest, WaitSecondsUsesGameTime) {
  float resumedAt = -1;
  Step();  // time 0.1 after the first frame below
  auto body2 = [&]() -> eng::Task {
    co_await eng::WaitSeconds{0.5f};
    resumedAt = eng::Time::time();
  };
  host->StartTask(body2());
  const float start = eng::Time::time();
  for (int i = 0; i < 10 && resumedAt < 0; ++i) Step(1, 0.1f);
  EXPECT_GE(resumedAt, start + 0.5f - 1e-4f);
  EXPECT_LT(resumedAt, start + 0.6f + 1e-4f);
}

TEST_F(TaskTest, WaitUntilAndPolledWaitsArePolledEachFrame) {
  bool flag = false;
  int polls = 0;
  struct Counter : eng::PolledWait {
    int* polls;
    int left = 3;
    bool stillWaiting() override {
      ++*polls;
      return --left > 0;
    }
  } counter;
  counter.polls = &polls;
  bool done = false;
  auto body3 = [&]() -> eng::Task {
    co_await eng::WaitCondition{[&] { return flag; }};
    co_await counter;
    done = true;
  };
  host->StartTask(body3());
  Step(3);
  EXPECT_FALSE(done);
  flag = true;
  Step();  // WaitCondition passes, suspends on the counter
  Step(3);
  EXPECT_TRUE(done);
  EXPECT_EQ(polls, 3);
}

TEST_F(TaskTest, AwaitsChildTaskAndOperation) {
  struct Op : eng::Operation {
    bool done = false;
    bool isDone() const override { return done; }
  } op;
  std::vector<std::string> trace;
  auto child = [&]() -> eng::Task {
    trace.push_back("child start");
    co_await op;
    trace.push_back("child end");
  };
  auto body4 = [&]() -> eng::Task {
    co_await child();
    trace.push_back("parent after child");
  };
  host->StartTask(body4());
  Step(2);
  EXPECT_EQ(trace, std::vector<std::string>{"child start"});
  op.done = true;
  Step(2);
  EXPECT_EQ(trace, (std::vector<std::string>{"child start", "child end", "parent after child"}));
}

TEST_F(TaskTest, ExceptionEndsOnlyThatTaskAndIsLogged) {
  int other = 0;
  auto body5 = []() -> eng::Task {
    co_await eng::NextFrame{};
    throw std::runtime_error("task failed here");
  };
  host->StartTask(body5());
  auto body6 = [&]() -> eng::Task {
    for (;;) {
      co_await eng::NextFrame{};
      ++other;
    }
  };
  host->StartTask(body6());
  Step(3);
  EXPECT_TRUE(Logged(eng::LogType::Exception, "task failed here"));
  EXPECT_EQ(other, 3);
}

TEST_F(TaskTest, TaskDiesWithItsComponent) {
  struct Probe {
    bool* destroyed;
    ~Probe() { *destroyed = true; }
  };
  bool destroyed = false;
  int steps = 0;
  auto body7 = [&]() -> eng::Task {
    Probe p{&destroyed};
    for (;;) {
      co_await eng::NextFrame{};
      ++steps;
    }
  };
  host->StartTask(body7());
  Step();
  eng::SceneObject::Destroy(host->sceneObject());
  Step();
  EXPECT_TRUE(destroyed);
  const int at = steps;
  Step(2);
  EXPECT_EQ(steps, at);
}

TEST_F(TaskTest, StoppedTaskDoesNotResume) {
  int steps = 0;
  auto body8 = [&]() -> eng::Task {
    for (;;) {
      co_await eng::NextFrame{};
      ++steps;
    }
  };
  auto ref = host->StartTask(body8());
  Step();
  ref.Stop();
  Step(2);
  EXPECT_EQ(steps, 1);
  EXPECT_TRUE(ref.done());
}

// A wait for an operation ends in the frame the result is there, also when the task began to
// wait in that frame's per-frame phase; waits for a frame or a condition still begin in the next
// frame and are asked once per frame, however many passes the task phase makes.
TEST_F(TaskTest, AnOperationsResultIsTakenUpInTheFrameItIsThere) {
  struct Op : eng::Operation {
    bool done = false;
    bool isDone() const override { return done; }
  } op;
  int askedFrame = -1, resumedFrame = -1, nextAt = -1, asks = 0;
  auto waitOp = [&]() -> eng::Task {
    co_await op;
    resumedFrame = eng::Time::frameCount();
  };
  auto nextFrame = [&]() -> eng::Task {
    co_await eng::NextFrame{};
    nextAt = eng::Time::frameCount();
  };
  auto condition = [&]() -> eng::Task { co_await eng::WaitCondition{[&] { return ++asks >= 3; }}; };
  host->onFrame = [&] {
    if (askedFrame >= 0) return;
    askedFrame = eng::Time::frameCount();
    host->StartTask(waitOp());
    host->StartTask(nextFrame());
    host->StartTask(condition());
    op.done = true;
  };
  Step();
  EXPECT_EQ(resumedFrame, askedFrame);
  EXPECT_EQ(nextAt, -1);
  EXPECT_EQ(asks, 0);
  Step();
  EXPECT_EQ(nextAt, askedFrame + 1);
  EXPECT_EQ(asks, 1);
  Step(2);
  EXPECT_EQ(asks, 3);
}

// A wait asked at once (a budget turn) is not asked inside the call that started the task, but in
// that frame's task phase; once the task phase has resumed the task, it is asked when the wait
// begins and goes on without a frame when the answer is yes; a no asks again next frame.
TEST_F(TaskTest, AWaitAskedAtOnceGoesOnWithoutAFrameWhenItMay) {
  struct Turn : eng::PolledWait {
    int left = 2;
    int asks = 0;
    bool stillWaiting() override {
      ++asks;
      return left-- <= 0;
    }
    bool askedAtOnce() const override { return true; }
  } turn;
  int firstAt = -1, secondAt = -1, thirdAt = -1;
  auto body = [&]() -> eng::Task {
    co_await turn;
    firstAt = eng::Time::frameCount();
    co_await turn;
    secondAt = eng::Time::frameCount();
    co_await turn;  // refused: asked again next frame
    thirdAt = eng::Time::frameCount();
  };
  host->StartTask(body());
  EXPECT_EQ(turn.asks, 0);
  Step();
  EXPECT_EQ(firstAt, 1);
  EXPECT_EQ(secondAt, 1);
  EXPECT_EQ(thirdAt, -1);
  EXPECT_EQ(turn.asks, 3);
  turn.left = 1;
  Step();
  EXPECT_EQ(thirdAt, 2);
  EXPECT_EQ(turn.asks, 4);
}

// With a settle time the task phase waits for work in flight on another thread and takes its
// result up in the same frame; without one the result waits for a later frame.
TEST_F(TaskTest, ASettleTimeTakesUpWorkInFlightInTheSameFrame) {
  for (const double settle : {0.0, 10.0}) {
    SCOPED_TRACE(settle);
    WorkerOp op;
    int resumedFrame = -1;
    auto body = [&]() -> eng::Task {
      co_await op;
      resumedFrame = eng::Time::frameCount();
    };
    host->StartTask(body());
    op.FinishAfter(std::chrono::milliseconds(100));
    const int frame = eng::Time::frameCount() + 1;
    eng::Engine::Frame(1.0f / 60.0f, settle);
    if (settle > 0) {
      EXPECT_EQ(resumedFrame, frame);
    } else {
      EXPECT_EQ(resumedFrame, -1);
      ASSERT_TRUE(StepUntil([&] { return resumedFrame >= 0; }));
    }
  }
}

}  // namespace
