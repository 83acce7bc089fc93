/*
 * Checks two singleton bases: MonoSingleton, whose instance is a component on a scene object, and
 * Singleton, which needs no scene object. Counter counts its Init calls, which tells a new set-up
 * from an existing instance being found again.
 */
#include <gtest/gtest.h>

#include "base/mono_singleton.h"
#include "base/singleton.h"
#include "platform/engine/scene_object.h"
#include "support/host_fixture.h"

namespace {

using zarvo::test::HostTest;

struct Counter : Zarvo::MonoSingleton<Counter> {
  static constexpr const char* FullName = "Zarvo.Test.Counter";
  static inline int inits = 0;
  void Init() override { ++inits; }
};

struct Plain : Zarvo::Singleton<Plain> {
  int value = 0;
};

class SingletonTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The counter is static and outlives the engine of the previous test.
    Counter::inits = 0;
  }
};

TEST_F(SingletonTest, MadeOnFirstUseOnAPersistentObjectNamedAfterTheClass) {
  auto& a = Counter::Inst();
  EXPECT_EQ(Counter::inits, 1);
  ASSERT_NE(a.sceneObject(), nullptr);
  EXPECT_EQ(a.sceneObject()->name(), "Zarvo.Test.Counter");
  EXPECT_TRUE(a.sceneObject()->persistent());
  EXPECT_EQ(&Counter::Inst(), &a);
  EXPECT_EQ(Counter::inits, 1);
}

TEST_F(SingletonTest, FindsAnExistingComponentAndInitsItOnce) {
  auto* placed = eng::SceneObject::Create("placed")->AddComponent<Counter>();
  EXPECT_EQ(Counter::inits, 1);  // its own OnCreate
  EXPECT_EQ(&Counter::Inst(), placed);
  EXPECT_EQ(Counter::inits, 1);
}

TEST_F(SingletonTest, SecondComponentDestroysItself) {
  auto& first = Counter::Inst();
  auto* second = eng::SceneObject::Create("other")->AddComponent<Counter>();
  // Checked before any frame runs: the newcomer is already dead when AddComponent returns, and the
  // first instance stays in place.
  EXPECT_FALSE(second->alive());
  EXPECT_TRUE(Logged(eng::LogType::Error,
                     "Another instance of Zarvo.Test.Counter is already exist! Destroying self..."));
  EXPECT_EQ(&Counter::Inst(), &first);
}

TEST_F(SingletonTest, AfterDestroyInstanceTheNextOneGetsNoInitAndNoPersistence) {
  Counter::Inst();
  Counter::DestroyInstance();
  EXPECT_FALSE(Counter::HasInstance());
  // Lets a frame finish the destruction before the next instance is asked for.
  Step();
  auto& again = Counter::Inst();
  // Still 1 from the first instance: the replacement did not go through Init.
  EXPECT_EQ(Counter::inits, 1);
  EXPECT_FALSE(again.sceneObject()->persistent());
}

TEST_F(SingletonTest, PlainSingletonIsMadeOnceAndForgottenAtReset) {
  Plain::Inst().value = 5;
  EXPECT_EQ(Plain::Inst().value, 5);
  eng::Engine::Shutdown();
  RestartEngine();
  EXPECT_FALSE(Plain::HasInstance());
  // The earlier object held 5, so 0 shows that a new one was made after the restart.
  EXPECT_EQ(Plain::Inst().value, 0);
}

}  // namespace
