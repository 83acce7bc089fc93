// BindingTest: a fresh host (HostTest) and a real script environment with every binding of the
// program, whose module loader reads the test's built-in assets folder. `host` is bound as the
// game's bootstrap line binds it.
#pragma once

#include <memory>
#include <string>

#include "platform/jsbridge/env.h"
#include "support/host_fixture.h"

namespace zarvo::test {

class BindingTest : public HostTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Evaluates `code` and returns its completion value as text.
  std::string Eval(const std::string& code);
  // The message of what `code` throws, or "no exception".
  std::string Thrown(const std::string& code);

  std::shared_ptr<jsb::Env> env;
};

}  // namespace zarvo::test
