/*
 * Checks two object pools that differ in order and strictness: Pool is reached by type and hands
 * out the oldest recycled object first, while a PoolList is an object of its own and hands out the
 * newest. Item counts its OnRecycle calls, which shows whether a second recycle had any effect.
 */
#include <gtest/gtest.h>

#include "base/pool.h"
#include "support/host_fixture.h"

namespace {

using zarvo::test::HostTest;

struct Item : Zarvo::PoolBase {
  static constexpr const char* FullName = "Zarvo.Test.Item";
  int value = 0;
  int recycled = 0;
  void OnRecycle() override {
    value = 0;
    ++recycled;
  }
};

using PoolTest = HostTest;

TEST_F(PoolTest, PoolHandsOutTheOldestRecycledObject) {
  auto a = Zarvo::Pool::Alloc<Item>();
  auto b = Zarvo::Pool::Alloc<Item>();
  a->Recycle();
  b->Recycle();
  EXPECT_TRUE(a->InPool());
  auto first = Zarvo::Pool::Alloc<Item>();
  EXPECT_EQ(first, a);
  EXPECT_FALSE(first->InPool());
  EXPECT_EQ(Zarvo::Pool::Alloc<Item>(), b);
  EXPECT_NE(Zarvo::Pool::Alloc<Item>(), b);  // empty again: a new one
}

TEST_F(PoolTest, PoolListHandsOutTheNewestRecycledObject) {
  Zarvo::PoolList<Item> pool(100);
  auto a = pool.Alloc();
  auto b = pool.Alloc();
  pool.Recycle(a);
  pool.Recycle(b);
  EXPECT_EQ(pool.Alloc(), b);
  EXPECT_EQ(pool.Alloc(), a);
}

TEST_F(PoolTest, RecyclingTwiceKeepsOneCopy) {
  auto a = Zarvo::Pool::Alloc<Item>();
  a->value = 7;
  a->Recycle();
  a->Recycle();
  // The second Recycle finds the object already pooled and does nothing: no further OnRecycle, no
  // second copy and no error.
  EXPECT_EQ(a->recycled, 1);
  EXPECT_EQ(a->value, 0);
  EXPECT_EQ(Zarvo::Pool::CountOf<Item>(), 1u);
  EXPECT_FALSE(Logged(eng::LogType::Error, "instance already existed"));

  Zarvo::PoolList<Item> list(2);
  auto b = list.Alloc();
  list.Recycle(b);
  // A PoolList also keeps one copy, but logs an error that names the class through FullName.
  list.Recycle(b);
  EXPECT_EQ(list.size(), 1u);
  EXPECT_TRUE(Logged(eng::LogType::Error, "instance already existed:Zarvo.Test.Item"));
}

TEST_F(PoolTest, PoolListIsNotLimitedByMaxNum) {
  Zarvo::PoolList<Item> pool(1);
  std::vector<std::shared_ptr<Item>> items;
  for (int i = 0; i < 5; ++i) items.push_back(pool.Alloc());
  for (auto& i : items) pool.Recycle(i);
  EXPECT_EQ(pool.size(), 5u);
  // MaxNum keeps the value it was given but caps nothing: all five objects went in.
  EXPECT_EQ(pool.MaxNum, 1u);
}

}  // namespace
