// The engine's value types from a script (by copy), the player preferences, and the load
// manager's UI packages and image textures as scripts reach them.
#include <gtest/gtest.h>

#include "binding_fixture.h"
#include "pack_ui_compiler.h"
#include "platform/engine/preferences.h"
#include "platform/engine/texture.h"
#include "platform/toolkit/toolkit.h"
#include "resources/asset_holders.h"
#include "resources/load_manager.h"

namespace zarvo::test {
namespace {

class EngineValuesBindingTest : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    // A `var` at the top level makes these names globals, so a later Eval in the same test still
    // sees them, although it runs as a separate script.
    env->Eval("var eng = host.eng, gui = host.gui, Z = host.Zarvo;");
  }
};

// One script and the exact text its completion value must give.
struct Case {
  const char* script;
  const char* expected;
};

TEST_F(EngineValuesBindingTest, VectorsRectsAndColoursArePassedByCopy) {
  // The rows run in order in one environment and lean on each other: v, r and CU stay globals for
  // the rows after them. Components are floats in the host and doubles in the script, so 3 / 5
  // reads back as 0.6000000238418579. Lerp(v, zero, 2).x is 0 and not -3, because the factor is
  // held to 1. A Rect leaves out its far edge: with xMax 10, x = 9 is inside and x = 10 is not. In
  // hex, 0.5 * 255 = 127.5 becomes 128, written 80, which parses back as 128 / 255 = 0.50196.
  const Case cases[] = {
      {"var v = new eng.Vector2(3, 4); [v.x, v.y, v.magnitude, v.sqrMagnitude]", "3,4,5,25"},
      {"var n = v.normalized; [n.x, n.y, n === v.normalized, n instanceof eng.Vector2]", "0.6000000238418579,0.800000011920929,false,true"},
      {"var w = v.Add({x: 1, y: 1}); [w.x, w.y, v.x]", "4,5,3"},
      {"[v.Sub(new eng.Vector2(1, 1)).x, v.Scale(2).y, v.Equals({x: 3, y: 4}), v.Equals(eng.Vector2.one)]", "2,8,true,false"},
      // A copy: changing what a read gave changes nothing in the host.
      {"var z = eng.Vector2.zero; z.x = 9; [z.x, eng.Vector2.zero.x]", "9,0"},
      {"[eng.Vector2.Dot(v, {x: 1, y: 0}), eng.Vector2.Distance(v, eng.Vector2.zero), eng.Vector2.Lerp(v, eng.Vector2.zero, 2).x]",
       "3,5,0"},
      {"var d = new eng.Vector2(); d.Set(1, 2); [d.x, d.y, String(d)]", "1,2,(1.000000, 2.000000)"},
      {"var p = new eng.Vector3(1, 2, 2); [p.magnitude, eng.Vector3.Cross({x: 1, y: 0, z: 0}, {x: 0, y: 1, z: 0}).z]", "3,1"},
      {"[eng.Vector3.Dot(p, p), eng.Vector3.one.z, new eng.Vector3().z]", "9,1,0"},
      {"var r = new eng.Rect(0, 0, 10, 5); [r.xMax, r.yMax, r.Contains({x: 9, y: 4}), r.Contains({x: 10, y: 0})]",
       "10,5,true,false"},
      {"[r.Overlaps(new eng.Rect(9, 4, 5, 5)), r.Overlaps({x: 10, y: 0, width: 1, height: 1})]", "true,false"},
      {"var c = eng.Color.red; [c.r, c.g, c.a, eng.Color.Lerp(eng.Color.black, eng.Color.white, 0.5).g]", "1,0,1,0.5"},
      // An engine colour serves wherever the toolkit takes a colour.
      {"var img = new gui.Image(); img.color = new eng.Color(0, 0.5, 1); [img.color.g, img.color.a]", "0.5,1"},
      {"var CU = eng.ColorUtility; [CU.ToHex(new eng.Color(1, 0.5, 0)), CU.ToHexWithAlpha({r: 0, g: 0, b: 1, a: 0.5})]",
       "FF8000,0000FF80"},
      {"var p = CU.ParseHex('#3366CC'); [p.r, p.b, p.a, CU.ParseHex('#f00').r, CU.ParseHex('ff000080').a]",
       "0.20000000298023224,0.800000011920929,1,1,0.501960813999176"},
      {"[CU.ParseHex('red'), CU.ParseHex('#12345'), CU.ParseHex('')]", ",,"},
  };
  // The text of an array is its elements joined by commas, with null and undefined as empty text.
  // That is why three colours that do not parse give ',,'.
  for (const auto& c : cases) EXPECT_EQ(Eval(c.script), c.expected) << c.script;
  // A plain object with x and y serves as a vector, but a bare number does not.
  EXPECT_NE(Thrown("v.Add(5)"), "no exception");
  EXPECT_EQ(Thrown("eng.Vector2.Dot(v)"), "eng.Vector2 was expected");  // a missing value is not a zero vector
}

TEST_F(EngineValuesBindingTest, PreferencesKeepValuesAcrossARestart) {
  env->Eval(R"(
    var P = eng.Preferences;
    P.SetInt('level', 7); P.SetFloat('volume', 0.25); P.SetString('name', 'Ann');
    P.SetInt('gone', 1); P.DeleteKey('gone');
  )");
  // The second argument of a getter is the answer for a missing key ('none' gives 5) and also for
  // a key that holds another type: 'level' was stored as an int, so GetString gives 'kind'.
  EXPECT_EQ(Eval("[P.GetInt('level'), P.GetFloat('volume'), P.GetString('name'), P.HasKey('gone'), P.GetInt('none', 5),"
                 " P.GetString('level', 'kind'), P.Save()]"),
            "7,0.25,Ann,false,5,kind,true");
  EXPECT_TRUE(std::filesystem::exists(data() / "preferences.json"));
  // What the next run reads.
  EXPECT_EQ(eng::Preferences::GetInt("level"), 7);
  // The script side is finished here, and the rest is read through the C++ class. TearDown calls
  // Dispose on this same environment again, so a second call must stay harmless.
  env->Dispose();
  RestartEngine();
  EXPECT_EQ(eng::Preferences::GetString("name"), "Ann");
  EXPECT_FLOAT_EQ(eng::Preferences::GetFloat("volume"), 0.25f);
}

TEST_F(EngineValuesBindingTest, PreferencesSaveAtShutdownAndSurviveABadFile) {
  eng::Preferences::SetInt("coins", 12);  // not saved by hand: the shutdown saves it
  RestartEngine();
  EXPECT_EQ(eng::Preferences::GetInt("coins"), 12);
  // Nothing was changed after the last load, so the next shutdown must not save. If it did, it
  // would replace this broken text with good data, and the warning below would not appear.
  WriteFile(data() / "preferences.json", "{ not json");
  RestartEngine();
  EXPECT_FALSE(eng::Preferences::HasKey("coins"));
  EXPECT_TRUE(Logged(eng::LogType::Warning, "preferences.json is not readable"));
  eng::Preferences::SetString("k", "v");
  EXPECT_TRUE(eng::Preferences::Save());
  // The whole file is compared: a key maps to an object that names the type of its value, and the
  // lost coins entry does not come back.
  EXPECT_EQ(ReadFile(data() / "preferences.json"), R"({"k":{"string":"v"}})");
}

TEST_F(EngineValuesBindingTest, ALoadedUiPackageReachesTheHandlerAsAPackageHandle) {
  pack::CompiledPackage pkg;
  std::string error;
  const char* source = R"({"id": "shop0001", "name": "shop", "components": [
    {"id": "pan01", "name": "Panel", "width": 300, "height": 200,
     "children": [{"type": "text", "name": "lbTitle", "text": "Shop"}]}]})";
  ASSERT_TRUE(pack::CompileUiPackage(source, assets(), pkg, error)) << error;
  // The script below asks for 'res/ui/shop', without the data folder and without the extension;
  // the load manager has to supply both.
  ASSERT_TRUE(pack::WriteUiPackage(pkg, data() / "res/ui/shop.qvx", error)) << error;
  env->Eval(R"(
    var LM = Z.LoadManager.Inst, got = [];
    LM.LoadFui('res/ui/shop', (url, p) => {
      got.push(url, p instanceof gui.Package, p.name);
      got.push(gui.Package.CreateObject(p.name, 'Panel').GetChild('lbTitle').asTextField.text);
    });
  )");
  // The handler pushes three values and then one more, so a length of 4 means that it ran to its
  // end. If CreateObject failed, the length would stay at 3 and the wait would run out after 600
  // frames.
  ASSERT_TRUE(StepUntil([&] { return Eval("got.length") == "4"; }, 600));
  EXPECT_EQ(Eval("got.join()"), "res/ui/shop,true,shop,Shop");
  // The load manager's table of packages, read and written.
  EXPECT_EQ(Eval("var table = LM.package; Object.keys(table).join() + ':' + table['res/ui/shop'].id"),
            "res/ui/shop:shop0001");
  // The assignment replaces the whole table. The package moves to its new key, the old key is
  // gone, and the entry with the value 5 is dropped because it is not a package, which leaves one
  // entry.
  env->Eval("LM.package = {'res/ui/other': table['res/ui/shop'], 'res/ui/bad': 5};");
  ASSERT_EQ(Zarvo::LoadManager::Inst().package.size(), 1u);
  EXPECT_EQ(Zarvo::LoadManager::Inst().package.at("res/ui/other")->name(), "shop");
  // CreateObject finds packages by name through a static call, so the loaded ones are cleared here
  // for the tests that follow.
  gui::Package::Reset();
}

TEST_F(EngineValuesBindingTest, ImageAssetTexturesForTheToolkit) {
  // 4 x 2 pixels with 4 bytes each make the 32 bytes.
  auto asset = std::make_shared<Zarvo::ImageAsset>(std::make_shared<eng::Texture>(4, 2, std::vector<uint8_t>(32, 255)));
  SetGlobal("asset", asset);
  EXPECT_EQ(Eval("var nt = asset.NTex; [nt instanceof gui.Texture, nt.width, nt.height, asset.NTex === nt, asset.spriteTex]"),
            "true,4,2,true,");
  env->Eval("asset.spriteTex = nt; var img = new gui.Image(); img.texture = asset.spriteTex;");
  EXPECT_EQ(asset->spriteTex, asset->NTex());
  // The texture went from script to host and back, and still gives the same script object:
  // identity holds, not just equal content.
  EXPECT_EQ(Eval("img.texture === nt"), "true");
  EXPECT_EQ(Thrown("asset.NTex = null"), "no exception");  // read-only: assigning changes nothing
  EXPECT_EQ(Eval("asset.NTex === nt"), "true");
}

}  // namespace
}  // namespace zarvo::test
