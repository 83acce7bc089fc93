// ScriptModuleLoader's two reads and its path rules.
#include <gtest/gtest.h>

#include "host/app.h"
#include "resources/load_manager.h"
#include "script/script_module_loader.h"
#include "script_fixture.h"

namespace zarvo::test {
namespace {

using Zarvo::ScriptModuleLoader;

TEST(ScriptModuleLoaderPaths, PathToUseDropsOnlyATrailingCjs) {
  EXPECT_EQ(ScriptModuleLoader::PathToUse("lib/a.cjs"), "lib/a");
  EXPECT_EQ(ScriptModuleLoader::PathToUse("lib/a.js"), "lib/a.js");
  EXPECT_EQ(ScriptModuleLoader::PathToUse("lib/a.cjs.js"), "lib/a.cjs.js");
  EXPECT_EQ(ScriptModuleLoader::PathToUse(".cjs"), "");
  ScriptModuleLoader l;
  // Existence is answered with true for a path nobody provided; a missing script shows only when
  // it is read, as empty text.
  EXPECT_TRUE(l.FileExists("anything/at/all"));
  EXPECT_FALSE(l.loadNet);
}

// The fixture's own loader has loadNet set, so tests of built-in reads make a second loader, where
// it is false from the start.
class ModuleLoaderTest : public ScriptTest {};

TEST_F(ModuleLoaderTest, BuiltinReadsFollowPathToUse) {
  PutBuiltin("lib/a", "built-in a");
  PutBuiltin("lib/b.js", "built-in b.js");
  ScriptModuleLoader builtin;
  EXPECT_EQ(builtin.ReadFile("lib/a.cjs"), "built-in a");
  EXPECT_EQ(builtin.ReadFile("lib/b.js"), "built-in b.js");
  EXPECT_EQ(builtin.ReadFile("lib/a.js"), "");  // no such resource
  // Starts non-empty to show that this overload overwrites the debug path with an empty one.
  std::string debug = "x";
  EXPECT_EQ(builtin.ReadFile("lib/a", debug), "built-in a");
  EXPECT_EQ(debug, "");
}

TEST_F(ModuleLoaderTest, BuiltinReadNeverLeavesTheAssetsFolder) {
  // The file really exists, so the empty results come from the path rule and not from a failed
  // lookup; both a climbing and an absolute path are tried.
  WriteFile(assets().parent_path() / "secret.txt", "outside");
  ScriptModuleLoader builtin;
  EXPECT_EQ(builtin.ReadFile("../secret.txt"), "");
  EXPECT_EQ(builtin.ReadFile((assets().parent_path() / "secret.txt").string()), "");
}

TEST_F(ModuleLoaderTest, NetReadsGiveOnlyTextsTheLoadManagerHolds) {
  server.Put("js/t.txt", "held text");
  lm().LoadTxt("js/t.txt");
  ASSERT_TRUE(StepUntilFinished("js/t.txt"));
  EXPECT_EQ(loader->ReadFile("js/t.txt"), "held text");
  EXPECT_EQ(loader->ReadFile("js/other.txt"), "");      // no entry
  EXPECT_EQ(loader->ReadFile("JS/T.TXT"), "");          // exactly that path
  lm().ClearAsset("js/t.txt");
  EXPECT_EQ(loader->ReadFile("js/t.txt"), "");          // an entry without data
}

TEST_F(ModuleLoaderTest, LoadLocalEvaluatesAndSkipsAMissingScript) {
  PutBuiltin("js/lib.js", "globalThis.libLoaded = 'yes';");
  // This is not the loader the environment was created with, yet the fixture's Eval sees
  // libLoaded, so the script ran in the shared environment.
  ScriptModuleLoader builtin;
  builtin.LoadLocal("js/lib.js");
  EXPECT_EQ(Eval("libLoaded"), "yes");
  builtin.LoadLocal("js/missing.js");  // skipped without an error
  PutBuiltin("js/bad.js", "throw new Error('bad library');");
  // An error thrown by the script reaches the caller, unlike a missing file.
  EXPECT_THROW(builtin.LoadLocal("js/bad.js"), jsb::ScriptError);
}

}  // namespace
}  // namespace zarvo::test
