// zarvo-pack content --scripts: a TypeScript project compiled by npm's TypeScript compiler,
// checked strictly against the host's declarations (zarvo-host --emit-dts), packed as plain
// JavaScript under res/js/, and refused with the compiler's messages on a type error. Both
// programs run as real processes; the packed module runs in a real script environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "binding/binding_fixture.h"
#include "platform/engine/archive.h"
#include "support/process.h"
#include "manifest/manifest.h"

namespace {

namespace fs = std::filesystem;
using zarvo::test::ReadFile;
using zarvo::test::RunProgram;
using zarvo::test::TempDir;
using zarvo::test::WriteFile;

const char* kConfig = R"({
  "compilerOptions": { "target": "es2020", "module": "commonjs", "lib": ["es2020"], "types": [],
                       "rootDir": "src", "strict": false },
  "include": ["src/**/*.ts"]
})";

// A game module that uses host types the declarations describe.
const char* kGoodMain = R"(
const colour: { r: number, g: number, b: number, a: number } = host.Zarvo.ColorUtils.GetColor('#ff8800');
const text: string = host.Zarvo.ColorUtils.GetColorHtml(colour);
(globalThis as unknown as { packed: string }).packed = 'packed ' + text + ' ' + (host.Zarvo.LoadManager.Inst !== null);
)";

class PackScriptsTest : public zarvo::test::BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    ASSERT_TRUE(fs::is_regular_file(tsc)) << tsc << " is missing: ./run setup installs npm's typescript";
    std::string out;
    ASSERT_EQ(RunProgram({ZARVO_HOST_BIN, "--emit-dts", types.string()}, tmp.path() / "dts.log", out), 0) << out;
    WriteFile(game / "tsconfig.json", kConfig);
    WriteFile(src / "res/txt/hello.txt", "hello");
  }
  int Pack(std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {ZARVO_PACK_BIN, "content", src.string(), "-o", out.string(),
                                     "--version", "1", "--scripts", game.string(),
                                     "--types", types.string(), "--tsc", tsc.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return RunProgram(argv, tmp.path() / "pack.log", output);
  }
  // The text of the one asset of the archive `rel` in the packed output.
  std::string Asset(const std::string& rel) {
    auto archive = eng::Archive::LoadFromFile((out / rel).string(), 0);
    if (!archive || archive->entries().empty()) return "(no archive " + rel + ")";
    auto bytes = archive->Payload(archive->entries()[0]);
    return std::string(bytes.begin(), bytes.end());
  }

  TempDir tmp;
  const fs::path tsc = fs::path(ZARVO_SOURCE_DIR) / "node_modules/typescript/bin/tsc";
  const fs::path game = tmp.path() / "game", src = tmp.path() / "content", out = tmp.path() / "out";
  const fs::path types = tmp.path() / "zarvo.d.ts";
  std::string output;
};

TEST_F(PackScriptsTest, AGoodProjectPacksAsPlainJavaScriptThatRunsOnTheHost) {
  WriteFile(game / "src/main.ts", kGoodMain);
  WriteFile(game / "src/parts/shape.ts", "export function area(w: number, h: number): number { return w * h; }\n");
  ASSERT_EQ(Pack(), 0) << output;
  EXPECT_NE(output.find("2 compiled scripts"), std::string::npos) << output;

  // Each output lands where a .js source of the same path would: res/js/<path>.qvx.
  const std::string main = Asset("res/js/main.qvx");
  EXPECT_EQ(main.find(": string"), std::string::npos) << "type annotations left in:\n" << main;
  EXPECT_NE(main.find("GetColorHtml"), std::string::npos) << main;
  EXPECT_NE(Asset("res/js/parts/shape.qvx").find("exports.area = area"), std::string::npos);
  EXPECT_TRUE(fs::exists(out / "res/txt/hello.qvx"));
  const std::string manifest = ReadFile(out / "vs.bytes");
  EXPECT_FALSE(manifest.empty());

  Eval(main);
  EXPECT_EQ(Eval("globalThis.packed"), "packed #FF8800 true");
}

struct Refusal {
  const char* name;
  const char* source;
  const char* message;  // a piece of the compiler's message
};

class PackScriptsRefusalTest : public PackScriptsTest, public ::testing::WithParamInterface<Refusal> {};

// Whatever the project's own settings say (this one turns strict off), the pack is strict and
// checks the host calls against the declarations; nothing of OUT changes on a refusal.
TEST_P(PackScriptsRefusalTest, ATypeErrorRefusesThePackWithTheCompilersMessage) {
  WriteFile(game / "src/main.ts", kGoodMain);
  ASSERT_EQ(Pack(), 0) << output;
  const std::string before = ReadFile(out / "vs.bytes");

  WriteFile(game / "src/main.ts", GetParam().source);
  EXPECT_EQ(Pack(), 1) << output;
  EXPECT_NE(output.find("do not compile"), std::string::npos) << output;
  EXPECT_NE(output.find("src/main.ts("), std::string::npos) << output;
  EXPECT_NE(output.find(GetParam().message), std::string::npos) << output;
  EXPECT_EQ(ReadFile(out / "vs.bytes"), before);
  EXPECT_NE(Asset("res/js/main.qvx").find("GetColorHtml"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, PackScriptsRefusalTest,
    ::testing::Values(
        Refusal{"WrongType", "const n: number = host.Zarvo.ColorUtils.GetColorHtml({r: 1, g: 0, b: 0, a: 1});\n",
                "error TS2322: Type 'string' is not assignable to type 'number'"},
        Refusal{"UnknownHostMember", "host.Zarvo.LoadManager.Inst!.LoadEverything();\n",
                "error TS2339: Property 'LoadEverything' does not exist on type 'LoadManager'"},
        Refusal{"WrongArguments", "host.Zarvo.SocketManager.Inst!.Connect(8702, '127.0.0.1');\n",
                "error TS2345"},
        Refusal{"ImplicitAny", "function twice(x) { return x * 2; }\nconsole.log(twice(2));\n",
                "error TS7006: Parameter 'x' implicitly has an 'any' type"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PackScriptsTest, AScriptThatIsAlsoASourceFileIsRefused) {
  WriteFile(game / "src/main.ts", kGoodMain);
  WriteFile(src / "res/js/main.js", "console.log('old');");
  EXPECT_EQ(Pack(), 1) << output;
  EXPECT_NE(output.find("res/js/main.js is both a file of the sources and an output of the scripts"),
            std::string::npos)
      << output;
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(PackScriptsTest, AMissingCompilerOrDeclarationsIsSaidPlainly) {
  WriteFile(game / "src/main.ts", kGoodMain);
  EXPECT_EQ(RunProgram({ZARVO_PACK_BIN, "content", src.string(), "-o", out.string(), "--scripts", game.string(),
                 "--types", types.string(), "--tsc", (tmp.path() / "none/tsc").string()},
                tmp.path() / "pack.log", output),
            1);
  EXPECT_NE(output.find("npm's TypeScript compiler was not found"), std::string::npos) << output;
  EXPECT_EQ(RunProgram({ZARVO_PACK_BIN, "content", src.string(), "-o", out.string(), "--scripts", game.string(),
                 "--types", (tmp.path() / "none.d.ts").string(), "--tsc", tsc.string()},
                tmp.path() / "pack.log", output),
            1);
  EXPECT_NE(output.find("do not exist (zarvo-host --emit-dts FILE writes them)"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(out));
}

// --ui: UI package sources compile into archives the load manager reads as UI packages; the
// background package's atlases also become archives of their own under res/ui/bg/.
TEST_F(PackScriptsTest, UiPackageSourcesBecomeArchivesAndTheBackgroundAtlasesTheirOwn) {
  WriteFile(game / "src/main.ts", kGoodMain);
  WriteFile(game / "ui/lobby.ui.json", R"({"id": "lbytest1", "name": "Lobby",
    "images": [{"id": "dot0", "name": "dot", "color": "#FF0000", "width": 8, "height": 8}],
    "components": [{"id": "main1", "name": "Main", "width": 100, "height": 50, "children": [
      {"type": "loader", "name": "sky", "url": "ui://bgtest01sky0", "width": 100, "height": 50}]}]})");
  WriteFile(game / "ui/bg.ui.json", R"({"id": "bgtest01", "name": "bg",
    "images": [{"id": "sky0", "name": "sky", "color": "#3070C0", "width": 64, "height": 32}]})");
  ASSERT_EQ(Pack({"--ui", (game / "ui").string()}), 0) << output;

  auto lobby = eng::Archive::LoadFromFile((out / "res/ui/lobby.qvx").string(), 0);
  ASSERT_NE(lobby, nullptr);
  ASSERT_EQ(lobby->entries().size(), 2u);
  EXPECT_EQ(lobby->entries()[0].kind, eng::ArchiveAssetKind::Texture);
  EXPECT_EQ(lobby->entries()[0].name, "Lobby_atlas0.png");
  EXPECT_EQ(lobby->entries()[1].kind, eng::ArchiveAssetKind::UiPackage);
  const auto description = lobby->Payload(lobby->entries()[1]);
  ASSERT_GE(description.size(), 4u);
  EXPECT_EQ(std::string(description.begin(), description.begin() + 4), "ZUIP");

  EXPECT_TRUE(fs::exists(out / "res/ui/bg.qvx"));
  auto atlas = eng::Archive::LoadFromFile((out / "res/ui/bg/bg_atlas0.png.qvx").string(), 0);
  ASSERT_NE(atlas, nullptr);
  ASSERT_EQ(atlas->entries().size(), 1u);
  EXPECT_EQ(atlas->entries()[0].name, "bg_atlas0.png");
  EXPECT_EQ(atlas->entries()[0].kind, eng::ArchiveAssetKind::Texture);
  EXPECT_FALSE(fs::exists(out / "res/ui/lobby/lobby_atlas0.png.qvx"));
  const auto manifest = Zarvo::ReadManifest(ReadFile(out / "vs.bytes"));
  ASSERT_TRUE(manifest.ok) << manifest.error;
  std::vector<std::string> paths;
  for (auto& e : manifest.entries) paths.push_back(e.path);
  EXPECT_NE(std::find(paths.begin(), paths.end(), "res/ui/bg/bg_atlas0.png"), paths.end());
  EXPECT_NE(std::find(paths.begin(), paths.end(), "res/ui/lobby"), paths.end());

  // A broken source refuses the whole pack.
  WriteFile(game / "ui/broken.ui.json", R"({"id": "brk", "name": "broken", "images": [{"id": "x", "file": "../outside.png"}]})");
  EXPECT_EQ(Pack({"--ui", (game / "ui").string()}), 1) << output;
  EXPECT_NE(output.find("broken.ui.json"), std::string::npos) << output;

  // A package name never names a path outside res/ui/.
  fs::remove(game / "ui/broken.ui.json");
  WriteFile(game / "ui/up.ui.json", R"({"id": "up000001", "name": "../up",
    "images": [{"id": "d0", "name": "d", "color": "#FFFFFF", "width": 4, "height": 4}]})");
  EXPECT_EQ(Pack({"--ui", (game / "ui").string()}), 1) << output;
  EXPECT_NE(output.find("the package name \"../up\" cannot name an archive"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(out / "res/up.qvx"));
}

}  // namespace

namespace {

// Without the host's declarations every host name is unknown: the refusal says where they come from.
TEST_F(PackScriptsTest, ScriptsWithoutTheHostsDeclarationsGetAHint) {
  WriteFile(game / "src/main.ts", kGoodMain);
  std::vector<std::string> argv = {ZARVO_PACK_BIN, "content", src.string(), "-o", out.string(),
                                   "--scripts", game.string(), "--tsc", tsc.string()};
  EXPECT_EQ(RunProgram(argv, tmp.path() / "pack.log", output), 1) << output;
  EXPECT_NE(output.find("TS2304"), std::string::npos) << output;
  EXPECT_NE(output.find("hint: "), std::string::npos) << output;
  EXPECT_NE(output.find("zarvo-host --emit-dts"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace

namespace {

// The source maps stay beside the release (never in the manifest, never in an archive), and
// symbolicate maps a report's script position back to the TypeScript line and column.
TEST_F(PackScriptsTest, SourceMapsStayBesideTheReleaseAndSymbolicateMapsAReportToTheSource) {
  const std::string ts =
      "type Pair = { a: number, b: number };\n"
      "\n"
      "function sum(p: Pair): number {\n"
      "  const total: number = p.a + p.b;\n"
      "  throw new Error('boom ' + total);\n"
      "}\n"
      "(globalThis as unknown as { run: () => number }).run = () => sum({ a: 1, b: 2 });\n";
  WriteFile(game / "src/Lobby.ts", ts);
  ASSERT_EQ(Pack({"--json"}), 0) << output;
  EXPECT_TRUE(fs::exists(out / ".zarvo-sourcemaps/res/js/lobby.js.map"));
  const std::string manifest = ReadFile(out / "vs.bytes");
  for (const auto& e : Zarvo::ReadManifest(manifest).entries) EXPECT_EQ(e.path.find(".map"), std::string::npos) << e.path;
  const std::string js = Asset("res/js/lobby.qvx");
  EXPECT_EQ(js.find("sourceMappingURL"), std::string::npos) << js;
  // Where the host would report the throw: its line and column in the packed JavaScript.
  const size_t at = js.find("throw new Error");
  ASSERT_NE(at, std::string::npos) << js;
  const int line = int(std::count(js.begin(), js.begin() + at, '\n')) + 1;
  const int column = int(at - (js.rfind('\n', at) == std::string::npos ? 0 : js.rfind('\n', at) + 1)) + 1;
  const std::string position = "res/js/lobby:" + std::to_string(line) + ":" + std::to_string(column);
  const nlohmann::json report = {{"time", "2026-12-25 18:00:00"},
                                 {"msg", "[Exception]Error: boom 3\n[Stack]Error: boom 3\n    at sum (" + position + ")"},
                                 {"uid", ""}, {"version", "1.0.0"}, {"resVersion", "1"}};
  WriteFile(tmp.path() / "report.json", report.dump() + "\n" + report.dump() + "\n");  // as a collector logs them
  ASSERT_EQ(RunProgram({ZARVO_PACK_BIN, "symbolicate", (tmp.path() / "report.json").string(), "--maps", out.string(),
                        "--json"},
                       tmp.path() / "sym.log", output),
            0)
      << output;
  const size_t json = output.find('[');
  ASSERT_NE(json, std::string::npos) << output;
  const auto mapped = nlohmann::json::parse(output.substr(json, output.rfind(']') - json + 1));
  ASSERT_EQ(mapped.size(), 2u);
  EXPECT_NE(mapped[0]["msg"].get<std::string>().find("at sum (src/Lobby.ts:5:3 (" + position + "))"),
            std::string::npos)
      << mapped[0]["msg"];
}

}  // namespace
