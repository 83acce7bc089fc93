// ScriptTest: ResourcesTest (engine, folders, loopback content server) plus the script host as
// Main::InitJs leaves it once the local library ran: App's environment with the host's module
// loader reading from the load manager, and JsLoader as the loader of Js resources.
#pragma once

#include <memory>
#include <string>

#include "platform/jsbridge/env.h"
#include "resources/resources_fixture.h"
#include "script/script_module_loader.h"

namespace zarvo::test {

class ScriptTest : public ResourcesTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Eval(const std::string& code) { return env->EvalToString(code); }
  // Text of a module that appends `name` to the global `order` when evaluated.
  static std::string Marker(const std::string& name);
  // Puts the archive of a script module on the content server for `url` ("res/js/core").
  void PutModule(const std::string& url, const std::string& text);
  // The evaluation order so far ("core,lander").
  std::string Order();

  std::shared_ptr<Zarvo::ScriptModuleLoader> loader;
  std::shared_ptr<jsb::Env> env;
};

}  // namespace zarvo::test
