/*
 * Gives each test a script environment on top of a running host and takes it down before the host
 * goes. Modules that scripts require are read from the test's assets folder. Scripts run through
 * Eval, which hands results back as text, and Thrown builds on it to turn an exception into its
 * message.
 */
#include "binding_fixture.h"

#include <fstream>
#include <sstream>

namespace zarvo::test {
namespace {
// Reads scripts from a folder (the test's built-in assets).
class FolderLoader : public jsb::ModuleLoader {
 public:
  explicit FolderLoader(std::filesystem::path root) : _root(std::move(root)) {}
  bool FileExists(const std::string& path) override { return std::filesystem::is_regular_file(_root / path); }
  std::string ReadFile(const std::string& path, std::string& debugpath) override {
    debugpath.clear();
    std::ifstream in(_root / path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::filesystem::path _root;
};
}  // namespace

void BindingTest::SetUp() {
  HostTest::SetUp();
  env = jsb::Env::Create(std::make_shared<FolderLoader>(assets()));
  env->Eval("var host = require('host');", "chunk");
}

void BindingTest::TearDown() {
  env->Dispose();
  env.reset();
  HostTest::TearDown();
}

std::string BindingTest::Eval(const std::string& code) { return env->EvalToString(code); }

std::string BindingTest::Thrown(const std::string& code) {
  // The code becomes the body of a function, so a `var` declared in it is gone after the call.
  return Eval("(() => { try { " + code + "; return 'no exception'; } catch (e) { return e.message; } })()");
}

}  // namespace zarvo::test
