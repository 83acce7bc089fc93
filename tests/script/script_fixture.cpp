/*
 * Builds a script environment on top of the resource fixture for each test and takes it down
 * again. SetUp publishes the environment through App before the settings and the host chunk run.
 * TearDown resets the static state that would carry over into the next test.
 */
#include "script_fixture.h"

#include "base/global.h"
#include "host/app.h"
#include "script/crypto_utils.h"
#include "script/js_loader.h"
#include "script/script_settings.h"

namespace zarvo::test {

void ScriptTest::SetUp() {
  ResourcesTest::SetUp();
  loader = std::make_shared<Zarvo::ScriptModuleLoader>();
  env = jsb::Env::Create(loader);
  Zarvo::App::Inst().jsEnv = env;
  Zarvo::ScriptSettings::OnInit(*env);
  env->Eval("var host = require('host');", "chunk");
  loader->loadNet = true;
  Zarvo::JsLoader::Register();
}

void ScriptTest::TearDown() {
  env->Dispose();
  if (Zarvo::App::HasInstance()) Zarvo::App::Inst().jsEnv.reset();
  Zarvo::JsLoader::_EvalList.clear();
  Zarvo::Config::DecryptTs = false;
  Zarvo::CryptoUtils::TsKey.clear();
  ResourcesTest::TearDown();
}

std::string ScriptTest::Marker(const std::string& name) {
  // Reuses the array an earlier module made, so pushes add up in one list.
  return "(globalThis.order = globalThis.order || []).push('" + name + "');";
}

void ScriptTest::PutModule(const std::string& url, const std::string& text) {
  server.Put(url + ".qvx", ArchiveBytes({TextInput(url, text)}));
}

std::string ScriptTest::Order() { return Eval("(globalThis.order || []).join()"); }

}  // namespace zarvo::test
