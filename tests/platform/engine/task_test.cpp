#include <gtest/gtest.h>

#include "platform/engine/scene_object.h"
#include "platform/engine/task.h"
#include "platform/engine/time.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;

struct Host : eng::Component {};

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

}  // namespace
