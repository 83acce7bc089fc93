// zarvo-host --emit-dts checked by npm's TypeScript compiler: the declarations compile strictly
// together with a module that uses the host types, and refuse a module that misuses them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/engine_fixture.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using zarvo::test::ReadFile;
using zarvo::test::RunProgram;
using zarvo::test::TempDir;
using zarvo::test::WriteFile;

// The fenced code blocks of a Markdown page tagged js, javascript, ts or typescript.
std::vector<std::string> ScriptBlocks(const std::string& page) {
  std::vector<std::string> blocks;
  std::istringstream lines(page);
  std::string line, block;
  bool inside = false, wanted = false;
  while (std::getline(lines, line)) {
    if (line.rfind("```", 0) == 0) {
      if (inside) {
        if (wanted) blocks.push_back(block);
        inside = false;
      } else {
        const std::string tag = line.substr(3);
        wanted = tag == "js" || tag == "javascript" || tag == "ts" || tag == "typescript";
        inside = true;
        block.clear();
      }
      continue;
    }
    if (inside) block += line + "\n";
  }
  return blocks;
}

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
  // tsc on the declarations and `sources` with the settings packing uses (the demo project's
  // own, strict on top, as zarvo-pack derives them); its exit code, output in `out`.
  int CheckAsPacked(const std::vector<fs::path>& sources, std::string& out) {
    const fs::path project = fs::path(ZARVO_SOURCE_DIR) / "demo/game/tsconfig.json";
    nlohmann::json files = nlohmann::json::array({dts.string()});
    for (const auto& s : sources) files.push_back(s.string());
    nlohmann::json config = {
        {"extends", project.string()},
        {"compilerOptions", {{"strict", true}, {"noEmit", true}, {"rootDir", tmp.path().string()}}},
        {"files", files},
        {"include", nlohmann::json::array()},
    };
    const fs::path path = tmp.path() / "tsconfig.check.json";
    WriteFile(path, config.dump(2));
    return RunProgram({node.string(), tsc.string(), "-p", path.string(), "--pretty", "false"}, tmp.path() / "tsc.log", out);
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
  for (const char* part : {"renderItem: ((index: number, item: host.gui.Object) => void) | null;",
                           "Play(onComplete?: (() => void) | null, times?: number, delay?: number): void;",
                           "AddChildAt(child: host.gui.Object | null, index: number): host.gui.Object | null;",
                           "static readonly Inst: host.gui.Stage;", "static readonly Inst: host.Zarvo.Timer;",
                           "class Vector2 {", "constructor(x?: number, y?: number);", "constructor(tex: host.eng.Texture | null);", "declare module 'host' {"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
}

// Every script example of the pages a game developer reads compiles, as it stands, against the
// declarations under the strict settings of a pack: each block as a module of its own.
TEST_F(EmitDtsTest, TheDocsScriptExamplesCompileStrictly) {
  std::vector<fs::path> sources;
  for (const char* page : {"docs/scripting.md", "docs/publishing.md"}) {
    const auto blocks = ScriptBlocks(ReadFile(fs::path(ZARVO_SOURCE_DIR) / page));
    EXPECT_FALSE(blocks.empty()) << page << " has no script examples";
    for (size_t i = 0; i < blocks.size(); ++i) {
      std::string name = fs::path(page).stem().string() + "_" + std::to_string(i) + ".ts";
      WriteFile(tmp.path() / name, "export {};\n" + blocks[i]);
      sources.push_back(tmp.path() / name);
    }
  }
  std::string out;
  EXPECT_EQ(CheckAsPacked(sources, out), 0) << out;
}

// The generic bases are declared under the keys scripts reach them by, typed load handlers
// get their payload's type, and enumerations are named.
TEST_F(EmitDtsTest, GenericBasesHandlersAndEnumerationsAreTyped) {
  const fs::path module = tmp.path() / "typed.ts";
  WriteFile(module, R"(export {};
const sockets: host.Zarvo.SocketManager = host.Zarvo["Singleton<Zarvo.SocketManager>"].Inst;
sockets.onClose = (code) => console.log(code.toFixed(0));
host.Zarvo["MonoSingleton<Zarvo.Timer>"].Inst.updateAction = (ms) => console.log(ms.toFixed(1));
const loads = host.Zarvo.LoadManager.Inst;
loads.LoadTxt('res/config', (url, text) => console.log(url, text === null ? 0 : text.length));
loads.LoadImage('res/pic', (url, image) => { if (image) console.log(image.Tex === null); });
loads.LoadFui('res/ui/lobby', (url, pkg) => { if (pkg) console.log(pkg.name); });
loads.Load('res/config', host.Zarvo.AssetType.Txt);
const names: string[] = host.gui.Package.packages.map(p => p.name);
host.Zarvo.HttpManager.Get('http://127.0.0.1/x', (r) => {
  if (r && r.state === host.Zarvo.HttpState.NetError) console.log(r.url);
}, host.Zarvo.ResponseType.Text);
console.log(names.length);
)");
  std::string out;
  EXPECT_EQ(CheckAsPacked({module}, out), 0) << out;
  const std::string text = ReadFile(dts);
  for (const char* part : {"static readonly \"Singleton<Zarvo.SocketManager>\": {", "enum HttpState {",
                           "LoadTxt(url: string, handler?: ((url: string, data: string | null) => void) | null",
                           "LoadImage(url: string, handler?: ((url: string, data: host.Zarvo.ImageAsset | null) => void) | null"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
  // No parameter is left without a name of its own.
  EXPECT_EQ(text.find("(a0"), std::string::npos);
  EXPECT_EQ(text.find("Singleton$"), std::string::npos);
  // A load handler that expects the wrong payload is refused.
  const fs::path wrong = tmp.path() / "wrong.ts";
  WriteFile(wrong, "export {};\nhost.Zarvo.LoadManager.Inst.LoadTxt('x', (url, data: host.Zarvo.ImageAsset | null) => {});\n");
  EXPECT_NE(CheckAsPacked({wrong}, out), 0) << out;
  EXPECT_NE(out.find("wrong.ts(2,"), std::string::npos) << out;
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
