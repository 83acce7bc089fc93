// The script environment's heap: a steady stream of short-lived objects, some of them kept for
// a while (a chat feed, per-frame hooks), does not grow the young generation past its start.
#include "platform/jsbridge/env.h"

#include <gtest/gtest.h>

#include <string>

#include "support/engine_fixture.h"
#include "test_types.h"

namespace {

class HeapTest : public zarvo::test::EngineTest {
 protected:
  void TearDown() override {
    if (env) env->Dispose();
    EngineTest::TearDown();
  }
  // The young generation's semi-space ("new_space") as V8 reports it: its size and the
  // memory it holds.
  std::pair<size_t, size_t> NewSpace() {
    v8::Isolate* isolate = env->isolate();
    v8::HeapSpaceStatistics stats;
    for (size_t i = 0; i < isolate->NumberOfHeapSpaces(); ++i) {
      isolate->GetHeapSpaceStatistics(&stats, i);
      if (std::string(stats.space_name()) == "new_space") return {stats.space_size(), stats.physical_space_size()};
    }
    ADD_FAILURE() << "no new_space";
    return {0, 0};
  }
  std::shared_ptr<jsb::Env> env;
};

TEST_F(HeapTest, YoungGenerationKeepsItsStartingSizeUnderSteadyAllocation) {
  env = jsb::Env::Create(std::make_shared<bridge_test::MapLoader>());
  // Many survivors per scavenge is what makes V8 grow the young generation.
  const std::string result = env->EvalToString(R"(
    var window = [];
    var total = 0;
    for (var i = 0; i < 3000000; i++) {
      var line = { id: i, text: 'line ' + i, parts: [i, i + 1] };
      window.push(line);
      if (window.length > 50000) window = window.slice(25000);
      total += line.parts.length;
    }
    String(total);
  )");
  EXPECT_EQ(result, "6000000");
  auto [size, physical] = NewSpace();
  EXPECT_GT(size, 0u);
  // Two semi-spaces of 1 MiB (V8's default grows them to 16 MiB each in this loop).
  EXPECT_LE(size, size_t{2} << 20);
  EXPECT_LE(physical, size_t{2} << 20);
}

}  // namespace
