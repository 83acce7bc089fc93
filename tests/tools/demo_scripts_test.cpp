// The demo game's own script modules, compiled from demo/game by zarvo-pack as `./run demo`
// packs them, and run in a real script environment: the framing of the demo protocol
// (docs/demo-protocol.md) and the chat log's markup.
#include <gtest/gtest.h>

#include <filesystem>

#include "binding/binding_fixture.h"
#include "platform/engine/archive.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using zarvo::test::ReadFile;
using zarvo::test::RunProgram;
using zarvo::test::TempDir;

class DemoScriptsTest : public zarvo::test::BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    const fs::path types = tmp.path() / "zarvo.d.ts", out = tmp.path() / "out";
    ASSERT_EQ(RunProgram({ZARVO_HOST_BIN, "--emit-dts", types.string()}, tmp.path() / "dts.log"), 0);
    const fs::path demo = fs::path(ZARVO_SOURCE_DIR) / "demo";
    ASSERT_EQ(RunProgram({ZARVO_PACK_BIN, "content", (demo / "content").string(), "-o", out.string(),
                          "--scripts", (demo / "game").string(), "--types", types.string(), "--tsc",
                          (fs::path(ZARVO_SOURCE_DIR) / "node_modules/typescript/bin/tsc").string()},
                         tmp.path() / "pack.log"),
              0)
        << ReadFile(tmp.path() / "pack.log");
    // Each helper module as the host's require would give it: its exports, under a global.
    for (const char* name : {"framing", "chat"}) {
      auto archive = eng::Archive::LoadFromFile((out / "res/js" / (std::string(name) + ".qvx")).string(), 0);
      ASSERT_TRUE(archive && !archive->entries().empty()) << name;
      const auto bytes = archive->Payload(archive->entries()[0]);
      Eval("globalThis." + std::string(name) + " = {}; (function (exports) {" +
           std::string(bytes.begin(), bytes.end()) + "\n})(globalThis." + name + ");");
    }
  }
  TempDir tmp;
};

TEST_F(DemoScriptsTest, FramingRoundTripsMessagesCutAcrossAndPackedIntoBlocks) {
  // Three messages (one with Chinese text) in one stream, handed over in every split of it
  // into three blocks: the same three messages come out, in order, each once.
  EXPECT_EQ(Eval(R"JS({
    const parts = [framing.frame({t: 'welcome', motd: 'hi'}), framing.frame({t: 'chat', from: 's', text: '欢迎 <face>smile</face>'}),
                   framing.frame({t: 'pong', id: 7})];
    const all = new Uint8Array(parts.reduce((n, p) => n + p.byteLength, 0));
    let at = 0;
    for (const p of parts) { all.set(new Uint8Array(p), at); at += p.byteLength; }
    let bad = 0, splits = 0;
    for (let i = 0; i <= all.length; i += 3) {
      for (let j = i; j <= all.length; j += 5) {
        const reader = new framing.FrameReader();
        const got = [...reader.push(all.slice(0, i).buffer), ...reader.push(all.slice(i, j).buffer),
                     ...reader.push(all.slice(j).buffer)];
        splits++;
        if (JSON.stringify(got) !== '[{"t":"welcome","motd":"hi"},{"t":"chat","from":"s","text":"欢迎 <face>smile</face>"},{"t":"pong","id":7}]') bad++;
      }
    }
    splits > 100 && bad === 0 ? 'ok' : bad + ' of ' + splits + ' splits differ';
  })JS"), "ok");
  // The length prefix is 4 bytes, little-endian, of the UTF-8 body.
  EXPECT_EQ(Eval("Array.from(new Uint8Array(framing.frame({t: 'é'}))).slice(0, 4).join(',')"), "10,0,0,0");
}

TEST_F(DemoScriptsTest, FramingStopsAtAFrameOutsideTheProtocolAndSkipsBadBodies) {
  EXPECT_EQ(Eval(R"JS({
    const r = new framing.FrameReader();
    const junk = new Uint8Array([5, 0, 0, 0, 123, 110, 111, 112, 101]);   // "{nope": not JSON
    const first = r.push(junk.buffer).length;
    const good = r.push(framing.frame({t: 'ping', id: 1})).length;
    const zero = r.push(new Uint8Array(4).buffer).length;
    const after = r.push(framing.frame({t: 'ping', id: 2})).length;
    [first, good, zero, r.broken, after].join(',');
  })JS"), "0,1,0,true,0");
  EXPECT_EQ(Eval(R"JS({
    const big = new Uint8Array(4); new DataView(big.buffer).setUint32(0, framing.MaxMessage + 1, true);
    const r = new framing.FrameReader(); r.push(big.buffer); String(r.broken);
  })JS"), "true");
}

TEST_F(DemoScriptsTest, TheChatLogKeepsTheNewestLinesAsOneLineMarkupEach) {
  EXPECT_EQ(Eval(R"JS({
    const log = new chat.ChatLog(2);
    log.add('server', 'one');
    log.add('ann<b>', 'two<br>lines');
    log.add('server', "<a type='shop' params='fuel'>Open the shop</a>");
  })JS"), "<font color='#7FB8FF'>ann＜b＞</font> two lines\n"
         "<font color='#FFC040'>[server]</font> <a type='shop' params='fuel'>Open the shop</a>");
}

}  // namespace

namespace {

// `DEMO_PACK_ARGS="--version 2" ./run demo` as docs/publishing.md gives it: the words reach
// zarvo-pack content as separate arguments. Runs the script's own pack step on a small copy.
TEST(RunDemoPackTest, PackArgumentsFromTheEnvironmentAreSplitIntoWords) {
  TempDir tmp;
  zarvo::test::WriteFile(tmp.path() / "content/config/demo.json", "{}");
  const fs::path build = fs::path(ZARVO_PACK_BIN).parent_path().parent_path().parent_path();
  std::string out;
  const int code = RunProgram({"/bin/bash", "-c",
                               "source \"$1\"; BUILD_DIR=$2 DEMO_OUT=$3 DEMO_CONTENT=$4 "
                               "DEMO_PACK_ARGS='--version 2 --app-version 1.4.0' pack_demo",
                               "bash", (fs::path(ZARVO_SOURCE_DIR) / "run").string(), build.string(),
                               (tmp.path() / "demo").string(), (tmp.path() / "content").string()},
                              tmp.path() / "run.log", out);
  ASSERT_EQ(code, 0) << out;
  EXPECT_EQ(ReadFile(tmp.path() / "demo/content/version.txt"), "2");
  EXPECT_EQ(ReadFile(tmp.path() / "demo/content/app_version.txt"), "1.4.0");
  EXPECT_TRUE(fs::exists(tmp.path() / "demo/content/res/js/lander.qvx")) << out;
}

}  // namespace
