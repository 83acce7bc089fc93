// HostTest: EngineTest plus the host's process-wide static state put back as a fresh process
// has it after every test.
#pragma once

#include "support/engine_fixture.h"

namespace zarvo::test {

class HostTest : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace zarvo::test
