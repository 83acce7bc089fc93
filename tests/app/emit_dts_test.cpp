// zarvo-host --emit-dts checked by npm's TypeScript compiler: the declarations compile strictly
// together with a module that uses the host types, and refuse a module that misuses them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "support/engine_fixture.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using zarvo::test::ReadFile;
using zarvo::test::RunProgram;
using zarvo::test::TempDir;

// `node` on the PATH, or empty.
fs::path FindNode() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    fs::path candidate = fs::path(dir) / "node";
    std::error_code ec;
    if (!dir.empty() && fs::is_regular_file(candidate, ec)) return candidate;
  }
  return {};
}

class EmitDtsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    node = FindNode();
    if (node.empty()) GTEST_SKIP() << "node is not installed (./run setup installs it)";
    if (!fs::is_regular_file(tsc)) GTEST_SKIP() << tsc << " is missing (./run setup runs npm ci)";
    std::string out;
    ASSERT_EQ(RunProgram({ZARVO_HOST_BIN, "--emit-dts", dts.string()}, tmp.path() / "emit.log", out), 0) << out;
  }
  // tsc --noEmit --strict on the declarations and `module`; its exit code, output in `out`.
  int Check(const fs::path& module, std::string& out) {
    return RunProgram({node.string(), tsc.string(), "--noEmit", "--strict", "--pretty", "false", dts.string(), module.string()},
               tmp.path() / "tsc.log", out);
  }
  TempDir tmp;
  fs::path node;
  const fs::path tsc = fs::path(ZARVO_SOURCE_DIR) / "node_modules/typescript/bin/tsc";
  const fs::path dts = tmp.path() / "zarvo.d.ts";
  const fs::path data = fs::path(ZARVO_SOURCE_DIR) / "tests/app/data";
};

TEST_F(EmitDtsTest, DeclarationsCompileStrictlyWithAModuleThatUsesThem) {
  std::string out;
  EXPECT_EQ(Check(data / "uses_host.ts", out), 0) << out;
  const std::string text = ReadFile(dts);
  // Hooks and callbacks are typed, optional arguments marked, statics static.
  for (const char* part : {"itemRenderer: ((a0: number, a1: host.gui.Object | null) => void) | null;",
                           "Play(onComplete?: (() => void) | null, times?: number, delay?: number): void;",
                           "AddChildAt(child: host.gui.Object | null, index: number): host.gui.Object | null;",
                           "static readonly Inst: host.gui.Stage;", "static readonly Inst: host.Zarvo.Timer;",
                           "class Vector2 {", "constructor(x?: number, y?: number);", "constructor(tex: host.eng.Texture | null);", "declare module 'host' {"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
}

TEST_F(EmitDtsTest, AModuleThatMisusesTheHostTypesIsRefused) {
  std::string out;
  EXPECT_NE(Check(data / "misuses_host.ts", out), 0) << out;
  // One error per misuse line (2 to 6), and none in the declarations themselves.
  for (int line = 2; line <= 6; ++line)
    EXPECT_NE(out.find("misuses_host.ts(" + std::to_string(line) + ","), std::string::npos) << line << "\n" << out;
  EXPECT_EQ(out.find("zarvo.d.ts("), std::string::npos) << out;
}

}  // namespace
