// Packages and their items, the refresh header of scroll panes and the skeleton loader from a
// script.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include "binding_fixture.h"
#include "pack_ui_compiler.h"
#include "platform/engine/archive.h"
#include "platform/skeleton/skeleton.h"
#include "platform/skeleton/skeleton_loader.h"
#include "platform/toolkit/toolkit.h"
#include "platform/device/device.h"
#include "host/app.h"
#include "host/ui_manager.h"
#include "resources/asset_holders.h"
#include "resources/load_manager.h"
#include "support/ui_package.h"

namespace zarvo::test {
namespace {

// Checks packages, scroll pane refresh headers and skeleton loaders as a script sees them, from
// files that the tests build themselves. Package sources are compiled from JSON into the assets
// folder, and skeleton archives are assembled in memory, then loaded directly or written to disk.
// A test issues script calls, steps frames where the work is deferred, and compares joined text.
// The last test also starts the host, so that resource URLs go through its load manager instead of
// the loader's own lookup.
class ToolkitPackagesBindingTest : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    env->Eval("var gui = host.gui;");
  }
  // The file name has to match the path that scripts pass to AddPackage: 'ui/shop' is read from
  // "ui/shop.bytes". A failed install is a fatal failure, but it returns from this helper alone.
  void Write(const char* source, const std::string& name) {
    ASSERT_TRUE(zarvo::test::InstallUiPackage(source, assets(), "ui/" + name + ".bytes"));
  }
};

// The image is 3 wide and 5 high, so a test that reads 5 knows it got the height of this very
// item.
const char* kArt = R"({"id": "art00001", "name": "art",
  "images": [{"id": "dot01", "name": "dot", "color": "#FFFFFF", "width": 3, "height": 5}]})";

// Panel and its "en" variant differ in size, 120 x 80 against 140 x 90, so an object's width tells
// which of them was built. Row is marked as not exported in order to test the refusal, and the
// dependency on art must be met before this package can be added.
const char* kShop = R"({"id": "shp00001", "name": "shop",
  "dependencies": [{"id": "art00001", "name": "art"}],
  "components": [
    {"id": "pan01", "name": "Panel", "width": 120, "height": 80, "branches": {"en": "pan02"}},
    {"id": "pan02", "name": "Panel_en", "width": 140, "height": 90},
    {"id": "row01", "name": "Row", "extension": "button", "width": 100, "height": 20, "exported": false}
  ]})";

TEST_F(ToolkitPackagesBindingTest, ItemsDependenciesAndObjectsMadeOnALaterFrame) {
  Write(kShop, "shop");
  // The dependency is missing: null, and the reason names it.
  EXPECT_EQ(Eval("gui.Package.AddPackage('ui/shop') === null"), "true");
  EXPECT_EQ(Eval("gui.Package.lastError"),
            "ui: package shop needs the package art (id art00001), which is not added");
  // With art's file now in place, adding shop is enough: the dependency is found and added along
  // with it, which is why two packages are listed. The successful call also clears lastError.
  Write(kArt, "art");
  env->Eval("var shop = gui.Package.AddPackage('ui/shop');");
  EXPECT_EQ(Eval("[gui.Package.lastError === '', gui.Package.packages.length].join()"), "true,2");
  EXPECT_EQ(Eval("shop.dependencies.map(d => d.name + ':' + d.id).join()"), "art:art00001");
  // Both kinds of number appear here: `type` is 1 for each component, while `objectType` separates
  // the plain ones (8) from the button (11).
  EXPECT_EQ(Eval("shop.items.map(i => [i.name, i.id, i.type, i.objectType, i.width, i.height, i.exported].join(' ')).join('|')"),
            "Panel pan01 1 8 120 80 true|Panel_en pan02 1 8 140 90 true|Row row01 1 11 100 20 false");
  EXPECT_EQ(Eval("[gui.PackageItemKind.Component, gui.ObjectKind.Button, gui.LoaderFit.Stretch].join()"), "1,11,4");
  EXPECT_EQ(Eval("var panel = shop.GetItemByName('Panel'); [panel.url, panel.owner.name, panel.branchNames.join(), "
                 "panel.GetVariant('en').name, panel.GetVariant('fr') === null, shop.branchNames.join(), "
                 "shop.GetItem('row01').name, shop.GetItem('none') === null].join()"),
            "ui://shp00001pan01,shop,en,Panel_en,true,en,Row,true");
  // The branch is set for the package class as a whole, so it decides GetBranch here and also what
  // the creation calls below build for 'Panel'.
  env->Eval("gui.Package.branch = 'en';");
  EXPECT_EQ(Eval("panel.GetBranch().name"), "Panel_en");

  env->Eval(R"(
    var made = [];
    gui.Package.CreateObjectAsync('ui://shop/Panel', o => made.push(o ? o.width : null));
    gui.Package.CreateObjectAsync('shop', 'Row', o => made.push(o));
    gui.Package.CreateObjectAsync('shop', 'Panel', o => { throw new Error('bad listener'); });
    gui.Package.CreateObjectAsync('ui://art/dot', o => made.push(o ? o.height : null));
  )");
  // No callback runs inside the call that asked for the object, not even for the request that
  // fails. One frame then serves all four, in the order they were made.
  EXPECT_EQ(Eval("made.length"), "0");
  Step(1);
  // The branch's variant; an item not exported gives null; a throwing callback is logged.
  EXPECT_EQ(Eval("made.join()"), "140,,5");
  // An array join writes null as an empty string, so the joined text alone could not tell null
  // from undefined.
  EXPECT_EQ(Eval("made[1] === null"), "true");
  EXPECT_TRUE(Logged(eng::LogType::Exception, "bad listener"));
  EXPECT_TRUE(Logged(eng::LogType::Error, "item Row of package shop is not exported"));

  // Removed: the item a script still holds forgets its package.
  env->Eval("gui.Package.RemovePackage('shop');");
  EXPECT_EQ(Eval("[panel.owner === null, panel.url === '', gui.Package.GetByName('shop') === null].join()"),
            "true,true,true");
  // The package handle itself raises once its package is gone, while the item handle above still
  // answers with null and an empty URL.
  EXPECT_NE(Thrown("shop.items"), "no exception");
}

// The pane is 100 high and the header 50. The listener calls HoldHeader, which keeps the header
// open after the pointer is lifted until ReleaseHeader is called.
TEST_F(ToolkitPackagesBindingTest, ARefreshHeaderIsHeldByTheScriptUntilItsRefreshEnds) {
  env->Eval(R"(
    var pane = new gui.Component();
    pane.SetSize(200, 100);
    pane.SetupScroll();
    pane.opaque = true;
    gui.Stage.Inst.AddChild(pane);
    var sp = pane.scrollPane;
    sp.inertia = false;
    var header = new gui.Graph();
    header.DrawRect(200, 50, 0, {r: 0, g: 0, b: 0, a: 1}, {r: 1, g: 1, b: 1, a: 1});
    sp.header = header;
    var pulls = 0;
    pane.AddEventListener('onHeaderPulled', () => { pulls++; sp.HoldHeader(); });
  )");
  auto* stage = gui::Stage::Inst();
  stage->OnPointerDown(100, 10);
  // Twelve moves of 10 pixels, with a frame after each, take the pointer from 10 to 130. At half
  // speed that is a pull of 60, more than the header's height of 50.
  for (int y = 20; y <= 130; y += 10) {
    stage->OnPointerMove(100, static_cast<float>(y));
    Step(1);
  }
  EXPECT_EQ(Eval("sp.headerPull"), "60");  // 120 pointer pixels, followed at half
  stage->OnPointerUp(100, 130);
  // The frames give the pane time to settle. It rests at -50, the content pushed down by exactly
  // the header's height, and not at the -60 it was pulled to.
  Step(60);
  EXPECT_EQ(Eval("[pulls, sp.headerHeld, Math.round(sp.posY), sp.header === header].join()"), "1,true,-50,true");
  // Letting go of the header returns the pane to position 0, again over a number of frames.
  env->Eval("sp.ReleaseHeader();");
  Step(60);
  EXPECT_EQ(Eval("[sp.headerHeld, Math.round(sp.posY), sp.headerPull].join()"), "false,0,0");
}

// An archive of one skeleton "hero.skel": a red 4 x 4 body on its root, and an animation "spin".
std::vector<uint8_t> SkeletonArchiveBytes() {
  // The parts find each other by name: the skeleton lists page.atlas, the slot's attachment "red"
  // is a region in that atlas, and the atlas names page.png. The entries written below must keep
  // these names. The root turns from 0 to 360 degrees between time 0 and 1.
  const std::string skeleton = R"({"atlases": ["page.atlas"], "bones": [{"name": "root"}],
    "slots": [{"name": "body", "bone": "root", "attachment": "red"}],
    "animations": {"spin": {"bones": {"root": {"rotate": [[0, 0], [1, 360]]}}}}})";
  const std::string atlas = "page.png\nregion red 0 0 4 4\n";
  std::vector<uint8_t> png;
  const std::vector<uint8_t> red(4 * 4 * 4, 0);
  std::vector<uint8_t> pixels(red);
  // Pixels are four bytes, RGBA. Setting the first and the fourth of each to 255 gives opaque red;
  // green and blue stay 0.
  for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = pixels[i + 3] = 255;
  // The encoder hands its output to the callback, which appends it to `png`. The last argument is
  // the row stride: 4 pixels of 4 bytes make 16.
  stbi_write_png_to_func(
      [](void* ctx, void* d, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(ctx);
        out->insert(out->end(), static_cast<uint8_t*>(d), static_cast<uint8_t*>(d) + size);
      },
      &png, 4, 4, 4, pixels.data(), 16);
  auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  return eng::Archive::Write({
      {"hero.skel", eng::ArchiveAssetKind::Skeleton, bytes(skeleton)},
      {"page.atlas", eng::ArchiveAssetKind::Text, bytes(atlas)},
      {"page.png", eng::ArchiveAssetKind::Texture, png},
  });
}

TEST_F(ToolkitPackagesBindingTest, SkeletonLoadersShowNamedSkeletonsAndSayWhyNot) {
  auto ab = eng::Archive::LoadFromMemory(SkeletonArchiveBytes());
  ASSERT_TRUE(ab);
  auto data = skel::Rig::LoadAll(*ab);
  ASSERT_EQ(data.size(), 1u);
  // The record reaches the script as a global, and AddSkeleton then gives it the name that the
  // loader's `url` refers to.
  SetGlobal("data", data[0]);
  env->Eval(R"(
    gui.SkeletonLoader.AddSkeleton('hero', data);
    var l = new gui.SkeletonLoader();
    l.SetSize(40, 40);
    l.fill = gui.LoaderFit.Scale;
    l.animationName = 'spin';
    l.url = 'hero';
    gui.Stage.Inst.AddChild(l);
  )");
  // Fill and animation name were set before the URL, and both hold once the skeleton is shown.
  // Looping is on without having been asked for.
  EXPECT_EQ(Eval("[l.failed, l.error, l.skeletonData !== null, l.Mixer.GetCurrent(0).animationName, l.loop, "
                 "l.fill].join()"),
            "false,,true,spin,true,1");
  Step(1, 0.25f);
  EXPECT_EQ(Eval("l.Mixer.GetCurrent(0).trackTime"), "0.25");
  // With playing off the track stays at 0.25 although another quarter second passes. Were only the
  // time scale in force, it would read 0.25 + 2 * 0.25 = 0.75.
  env->Eval("l.playing = false; l.timeScale = 2;");
  Step(1, 0.25f);
  EXPECT_EQ(Eval("l.Mixer.GetCurrent(0).trackTime"), "0.25");
  // A URL that cannot be resolved also drops the skeleton shown so far, so the loader does not go
  // on displaying the old one.
  env->Eval("l.url = 'nobody';");
  EXPECT_EQ(Eval("[l.failed, l.skeletonData === null].join()"), "true,true");
  EXPECT_EQ(Eval("l.error"),
            "the URL \"nobody\" names no skeleton (added by name, or an archive \"PATH.qvx[#NAME]\")");
  env->Eval("l.Dispose();");
  EXPECT_NE(Thrown("l.url = 'hero';"), "no exception");
}

TEST_F(ToolkitPackagesBindingTest, TheHostLoadsResourceSkeletonsThroughTheLoadManager) {
  const auto bytes = SkeletonArchiveBytes();
  // The same archive is stored twice: under the data folder for the "res/" URL, which leaves out
  // the extension, and under assets for the loader's direct path, which includes it.
  WriteFile(data() / "res/sk/hero.qvx", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  WriteFile(assets() / "sk/plain.qvx", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  device::Support::Configure({.installerCommand = "", .refuseRestart = false, .argv = {"zarvo-host"}});
  // The host is started before the script creates its loaders, since their "res/" URLs depend on
  // its load manager.
  Zarvo::App::Inst().Run();
  Zarvo::UiManager::Inst().Init();
  env->Eval(R"(
    var hero = new gui.SkeletonLoader(), none = new gui.SkeletonLoader(), plain = new gui.SkeletonLoader();
    hero.url = 'res/sk/hero';
    none.url = 'res/sk/none';
    plain.url = 'sk/plain.qvx';
  )");
  // Not a resource: the loader's own lookup, at once.
  EXPECT_EQ(Eval("plain.skeletonData !== null"), "true");
  EXPECT_EQ(Eval("hero.skeletonData === null"), "true");
  // Resource loads finish on later frames, so hero is still empty just after its URL is set. The
  // wait covers both outcomes, the skeleton that arrives and the missing one that fails.
  ASSERT_TRUE(StepUntil([&] { return Eval("hero.skeletonData !== null && none.failed") == "true"; }, 600));
  // The load manager holds the record the loader shows.
  auto asset = Zarvo::LoadManager::Inst().GetData<std::shared_ptr<Zarvo::SkAsset>>("res/sk/hero");
  ASSERT_TRUE(asset && asset->data);
  // The host's record is handed to the script so that its name can be compared with that of the
  // record the loader shows.
  SetGlobal("loaded", asset->data);
  EXPECT_EQ(Eval("hero.skeletonData.name === loaded.name && hero.Mixer !== null"), "true");
  EXPECT_EQ(Eval("none.error"), "the URL \"res/sk/none\" did not load through the load manager");
  // A package child of the skeleton kind is a skeleton loader in the host.
  EXPECT_NE(dynamic_cast<skel::SkeletonLoader*>(gui::ObjectFactory::NewObject(gui::ObjectKind::ModelLoader).get()),
            nullptr);
}

}  // namespace
}  // namespace zarvo::test
