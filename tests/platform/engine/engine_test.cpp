/*
 * Steps the engine by hand and checks the order in which a frame reaches components, tasks,
 * destroyed objects and posted work, along with the clock and shutdown hooks. Traced components
 * append to one shared trace, so calls from different objects fall into a single sequence that is
 * compared with an exact list. The fixture empties that trace before each test, and tests clear it
 * again midway to look at one frame alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;

std::vector<std::string> g_trace;

// The recorded words differ from some method names: OnStart writes ".Start", OnFrame ".Update",
// OnQuit ".Quit", and OnFocus ".Focus" or ".Blur". Expected lists must use the recorded words.
struct Traced : eng::Component {
  std::string tag;
  explicit Traced(std::string t) : tag(std::move(t)) {}
  void OnCreate() override { g_trace.push_back(tag + ".OnCreate"); }
  void OnStart() override { g_trace.push_back(tag + ".Start"); }
  void OnFrame() override { g_trace.push_back(tag + ".Update"); }
  void OnLateFrame() override { g_trace.push_back(tag + ".OnLateFrame"); }
  void OnDisable() override { g_trace.push_back(tag + ".OnDisable"); }
  void OnDestroy() override { g_trace.push_back(tag + ".OnDestroy"); }
  void OnFocus(bool f) override { g_trace.push_back(tag + (f ? ".Focus" : ".Blur")); }
  void OnQuit() override { g_trace.push_back(tag + ".Quit"); }
};

class EngineFrameTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    g_trace.clear();
  }
};

TEST_F(EngineFrameTest, RunsAwakeAtOnceStartBeforeFirstFrameThenUpdateTasksLate) {
  auto* o = eng::SceneObject::Create("a");
  auto* c = o->AddComponent<Traced>("a");
  // No frame has run yet, so OnCreate was called from within AddComponent.
  EXPECT_EQ(g_trace, std::vector<std::string>{"a.OnCreate"});
  auto body1 = []() -> eng::Task {
    for (;;) {
      co_await eng::NextFrame{};
      g_trace.push_back("task");
    }
  };
  // The body runs straight to its first co_await, which comes before the push, so "task" is not
  // recorded until a frame resumes it.
  c->StartTask(body1());
  Step();
  EXPECT_EQ(g_trace, (std::vector<std::string>{"a.OnCreate", "a.Start", "a.Update", "task",
                                                "a.OnLateFrame"}));
}

TEST_F(EngineFrameTest, ComponentAddedDuringFrameStartsInNextFrame) {
  struct Spawner : eng::Component {
    bool done = false;
    void OnFrame() override {
      if (done) return;
      done = true;
      eng::SceneObject::Create("b")->AddComponent<Traced>("b");
    }
  };
  eng::SceneObject::Create("s")->AddComponent<Spawner>();
  Step();
  // "b" was born in the middle of this frame, and gets neither its start nor even the late
  // callback until the next one.
  EXPECT_EQ(g_trace, std::vector<std::string>{"b.OnCreate"});
  g_trace.clear();
  Step();
  EXPECT_EQ(g_trace, (std::vector<std::string>{"b.Start", "b.Update", "b.OnLateFrame"}));
}

TEST_F(EngineFrameTest, ExceptionInCallbackIsLoggedAndFrameGoesOn) {
  struct Thrower : eng::Component {
    void OnFrame() override { throw std::runtime_error("boom in update"); }
  };
  eng::SceneObject::Create("t")->AddComponent<Thrower>();
  // Added after the thrower, so its late callback shows that the frame carried on past the
  // exception.
  eng::SceneObject::Create("a")->AddComponent<Traced>("a");
  Step();
  EXPECT_TRUE(Logged(eng::LogType::Exception, "boom in update"));
  EXPECT_NE(std::find(g_trace.begin(), g_trace.end(), "a.OnLateFrame"), g_trace.end());
  auto lines = logs();
  auto it = std::find_if(lines.begin(), lines.end(),
                         [](auto& l) { return l.type == eng::LogType::Exception; });
  ASSERT_NE(it, lines.end());
  EXPECT_FALSE(it->stack.empty());
}

TEST_F(EngineFrameTest, DestroyRunsAtEndOfFrameAndImmediateAtOnce) {
  auto* a = eng::SceneObject::Create("a");
  a->AddComponent<Traced>("a");
  auto* b = eng::SceneObject::Create("b");
  b->AddComponent<Traced>("b");
  Step();
  g_trace.clear();
  // Destroy just schedules the end: "a" still gets its update and late callbacks in the next
  // frame, and is disabled and destroyed after them.
  eng::SceneObject::Destroy(a);
  EXPECT_TRUE(g_trace.empty());
  eng::SceneObject::DestroyNow(b);
  EXPECT_EQ(g_trace, (std::vector<std::string>{"b.OnDisable", "b.OnDestroy"}));
  g_trace.clear();
  Step();
  EXPECT_EQ(g_trace, (std::vector<std::string>{"a.Update", "a.OnLateFrame", "a.OnDisable",
                                                "a.OnDestroy"}));
  EXPECT_EQ(eng::FindObject("a"), nullptr);
  EXPECT_EQ(eng::FindComponent<Traced>(), nullptr);
}

TEST_F(EngineFrameTest, DestroyingParentDestroysChildren) {
  auto* p = eng::SceneObject::Create("p");
  auto* c = eng::SceneObject::Create("c");
  c->AddComponent<Traced>("c");
  c->SetParent(p);
  eng::SceneObject::DestroyNow(p);
  // This reads the child after its destruction, so the object must stay readable past DestroyNow.
  EXPECT_FALSE(c->alive());
  EXPECT_EQ(g_trace.back(), "c.OnDestroy");
}

TEST_F(EngineFrameTest, FocusAndQuitReachLiveComponents) {
  eng::SceneObject::Create("a")->AddComponent<Traced>("a");
  eng::Engine::SetFocus(false);
  eng::Engine::SetFocus(true);
  eng::Engine::NotifyQuit();
  // No Step was made, so there is no "a.Start": focus and quit reach a component that has not
  // started yet.
  EXPECT_EQ(g_trace, (std::vector<std::string>{"a.OnCreate", "a.Blur", "a.Focus", "a.Quit"}));
}

TEST_F(EngineFrameTest, ClockAdvancesByChosenDeltas) {
  // Three frames of 0.25 give a time of 0.75, counted from zero in a fresh engine.
  Step(3, 0.25f);
  EXPECT_EQ(eng::Time::frameCount(), 3);
  EXPECT_FLOAT_EQ(eng::Time::time(), 0.75f);
  EXPECT_FLOAT_EQ(eng::Time::frameDelta(), 0.25f);
}

TEST_F(EngineFrameTest, RunStopsAtFrameLimitAndCallsQuit) {
  eng::SceneObject::Create("a")->AddComponent<Traced>("a");
  eng::Engine::set_targetFrameRate(1000);
  // With seconds at 0 the frame count is what ends the run. The clock follows fixedDelta and not
  // real time: 5 frames of 0.01 make 0.05.
  EXPECT_EQ(eng::Engine::Run({.frames = 5, .seconds = 0, .fixedDelta = 0.01f}), 5);
  EXPECT_EQ(g_trace.back(), "a.Quit");
  EXPECT_NEAR(eng::Time::time(), 0.05f, 1e-5);
}

TEST_F(EngineFrameTest, PostedWorkRunsAtStartOfNextFrameOnMainThread) {
  int ran = 0;
  // Joining first makes sure the work is already posted, so a count of 0 below means it is waiting
  // for a frame, not that the thread was slow.
  std::thread([&] { eng::Engine::PostToMainThread([&] { ++ran; }); }).join();
  EXPECT_EQ(ran, 0);
  Step();
  EXPECT_EQ(ran, 1);
}

TEST_F(EngineFrameTest, ResetHooksRunAtShutdown) {
  int resets = 0;
  eng::Engine::AddResetHook([&] { ++resets; });
  eng::Engine::Shutdown();
  EXPECT_EQ(resets, 1);
  RestartEngine();
  // The second shutdown leaves the count at 1, so a hook belongs to one engine run and must be
  // added again after a restart.
  eng::Engine::Shutdown();
  EXPECT_EQ(resets, 1);
  RestartEngine();
}

}  // namespace
