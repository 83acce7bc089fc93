// The load manager, asset holders and DeflateUtils seen from scripts.
#include <gtest/gtest.h>

#include "base/global.h"
#include "base/loom.h"
#include "base/settings.h"

#include "binding_fixture.h"
#include "resources/asset_holders.h"
#include "resources/deflate_utils.h"
#include "resources/load_manager.h"

namespace zarvo::test {
namespace {

// Fixture for tests that load through the script's load manager. It points the local and the
// stream root at the test's own folders, so a relative url such as txt/a.txt names a file the test
// wrote under data(), and it initialises the Loom before any load is asked for. Tests then call
// the manager from script and step frames until the result arrives.
class ResourcesBindingTest : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    Zarvo::Global::LocalRoot = data().string() + "/";
    Zarvo::Global::StreamPath = assets().string() + "/";
    Zarvo::Loom::Initialize();
  }
};

TEST_F(ResourcesBindingTest, TextLoadsCallTheScriptHandlerAndTheFinishHook) {
  WriteFile(data() / "txt/a.txt", "cached text");
  env->Eval("var got = []; var LM = host.Zarvo.LoadManager.Inst;"
            "LM.OnLoadFinish = (url, data) => got.push('hook:' + url);"
            "var h = (url, data) => got.push(url + '=' + data);"
            "LM.LoadTxt('txt/a.txt', h); LM.LoadTxt('txt/a.txt', h);");
  // The first entry in got ends the wait. The two frames after it leave time for a second call of
  // the handler to show up, so the exact comparison below also proves that none came.
  ASSERT_TRUE(StepUntil([&] { return Eval("got.length") != "0"; }));
  Step(2);
  // The same function given twice for one url is one handler.
  EXPECT_EQ(Eval("got.join('|')"), "txt/a.txt=cached text|hook:txt/a.txt");
  EXPECT_EQ(Eval("LM.GetData('txt/a.txt')"), "cached text");
  // A url that was not loaded reads as null and raises nothing.
  EXPECT_EQ(Eval("LM.GetData('txt/none.txt')"), "null");
  EXPECT_EQ(Eval("LM.HasCleared('txt/a.txt')"), "false");
}

TEST_F(ResourcesBindingTest, LoadOperationsCheckTheirArguments) {
  EXPECT_EQ(Thrown("host.Zarvo.LoadManager.Inst.LoadImage()"), "invalid arguments to LoadImage");
  EXPECT_EQ(Thrown("host.Zarvo.LoadManager.Inst.LoadImage('a.png', 5)"), "invalid arguments to LoadImage");
  EXPECT_EQ(Thrown("host.Zarvo.LoadManager.Inst.Load('a', 2, null, -1, 0)"), "invalid arguments to Load");
  // An unknown kind is not an argument error: Eval returns normally, and the url is left without
  // an asset.
  env->Eval("host.Zarvo.LoadManager.Inst.Load('x.bin', 99)");
  EXPECT_EQ(Zarvo::LoadManager::Inst().GetAsset("x.bin"), nullptr);
  EXPECT_EQ(Eval("[host.Zarvo.LoadManager.MaxCount, host.Zarvo.LoadManager.ClearTime].join()"), "6,30");
}

TEST_F(ResourcesBindingTest, AtlasAssetConstructorRejectsOtherKinds) {
  EXPECT_EQ(Thrown("new host.Zarvo.AtlasAsset(5)"), "invalid arguments to Zarvo.AtlasAsset constructor");
  EXPECT_EQ(Thrown("new host.Zarvo.AtlasAsset('x', 1)"), "invalid arguments to Zarvo.AtlasAsset constructor");
  // With no arguments the constructor is accepted and leaves the texture null.
  EXPECT_EQ(Eval("new host.Zarvo.AtlasAsset().tex"), "null");
}

TEST_F(ResourcesBindingTest, DecompressBytesSkipsTwoBytesByDefault) {
  // Two bytes stand ahead of the compressed stream. DecompressBytes drops two when no count is
  // given, so the call without one and the call with 2 yield the same text.
  std::vector<uint8_t> packed = {0x78, 0x9c};
  auto raw = Zarvo::DeflateUtils::CompressString("inflated text");
  packed.insert(packed.end(), raw.begin(), raw.end());
  env->Eval("var DU = host.Zarvo.DeflateUtils;");
  // The buffer reaches the script as a BufferAsset would give it.
  auto asset = std::make_shared<Zarvo::BufferAsset>(packed);
  SetGlobal("asset", asset);
  // Each byte becomes one character, which holds here because the text is plain ASCII.
  EXPECT_EQ(Eval("String.fromCharCode(...new Uint8Array(DU.DecompressBytes(asset.arrayBuffer)))"), "inflated text");
  EXPECT_EQ(Eval("String.fromCharCode(...new Uint8Array(DU.DecompressBytes(asset.arrayBuffer, 2)))"), "inflated text");
  EXPECT_EQ(Thrown("DU.DecompressBytes(null)"), "invalid arguments to DecompressBytes");
}

TEST_F(ResourcesBindingTest, DecompressBytesPastTheSettingIsAClearScriptError) {
  // The limit is on the output, and it is inclusive. The first buffer inflates to 1 << 20 =
  // 1048576 bytes and is refused; the second inflates to exactly 4096 and passes.
  Zarvo::Settings::Set("inflate_max_bytes", "4096");
  auto bomb = Zarvo::DeflateUtils::CompressBytes(std::vector<uint8_t>(1 << 20, 0));
  SetGlobal("bomb", std::make_shared<Zarvo::BufferAsset>(bomb));
  SetGlobal("small", std::make_shared<Zarvo::BufferAsset>(Zarvo::DeflateUtils::CompressBytes(std::vector<uint8_t>(4096, 7))));
  env->Eval("var DU = host.Zarvo.DeflateUtils;");
  EXPECT_EQ(Thrown("DU.DecompressBytes(bomb.arrayBuffer, 0)"),
            "inflate: the output passes the limit of 4096 bytes (setting inflate_max_bytes)");
  EXPECT_EQ(Eval("DU.DecompressBytes(small.arrayBuffer, 0).byteLength"), "4096");
  // Settings are set through a static call, not on env, so the limit is taken back before another
  // test inflates something.
  Zarvo::Settings::Set("inflate_max_bytes", "");
}

TEST_F(ResourcesBindingTest, BufferAssetSharesItsBytesAndDisposeDetaches) {
  // Reading arrayBuffer twice gives the identical object, not a fresh copy for each read.
  EXPECT_EQ(Eval("var b = new host.Zarvo.BufferAsset(new Uint8Array([1, 2, 3]).buffer);"
                 "var ab = b.arrayBuffer; [ab.byteLength, ab === b.arrayBuffer, new Uint8Array(b.bytes)[2]].join()"),
            "3,true,3");
  env->Eval("b.Dispose();");
  // The script still holds ab, but Dispose has detached it, so it reports length 0 instead of
  // reaching released bytes.
  EXPECT_EQ(Eval("ab.byteLength"), "0");
}

}  // namespace
}  // namespace zarvo::test
