// BindingTest: a fresh host (HostTest) and a real script environment with every binding of the
// program, whose module loader reads the test's built-in assets folder. `host` is bound as the
// game's bootstrap line binds it.
#pragma once

#include <memory>
#include <string>

#include "platform/jsbridge/convert.h"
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

  // Makes the global `name` the script value of a host value (a host object, a buffer, ...).
  template <class T>
  void SetGlobal(const std::string& name, const T& value) {
    v8::Isolate::Scope is(env->isolate());
    v8::HandleScope hs(env->isolate());
    auto ctx = env->context();
    v8::Context::Scope cs(ctx);
    jsb::Ignore(ctx->Global()->Set(ctx, jsb::Str(env->isolate(), name), jsb::Conv<T>::To(env.get(), value)));
  }

  std::shared_ptr<jsb::Env> env;
};

}  // namespace zarvo::test
