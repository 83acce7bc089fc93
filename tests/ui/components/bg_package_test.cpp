/*
 * Checks how images and loaders showing items of the package "bg" get their pixels from an atlas
 * that has to be fetched first. SetUp registers the package without its atlas, puts the atlas on
 * the test server as an archive and hooks the load callbacks; the tests then create objects, step
 * the engine until textures arrive, and compare transfers, reference counts, atlas regions and
 * drawn pixels. Objects hold a reference to the atlas while they use it on stage, and an atlas
 * without references is dropped after a waiting time.
 */
#include <gtest/gtest.h>

#include "platform/engine/archive.h"
#include "ui/components/package_support.h"
#include "ui/components/render_support.h"
#include "ui/components/ui_fixture.h"
#include "ui/components/z_image.h"
#include "ui/components/z_loader.h"

namespace Zarvo {
namespace {

using zarvo::test::PixelAt;
using zarvo::test::RenderNow;

// The background package: two pictures packed into one atlas, and a screen showing them.
const char* kBg = R"({
  "id": "bgpk0001", "name": "bg",
  "images": [
    {"id": "sky0", "name": "sky", "color": "#0000FF", "width": 64, "height": 32},
    {"id": "sun0", "name": "sun", "color": "#FFFF00", "width": 16, "height": 16}
  ],
  "components": [
    {"id": "scr0", "name": "Screen", "width": 400, "height": 300, "children": [
      {"type": "image", "name": "sky1", "src": "sky", "x": 0, "y": 0},
      {"type": "image", "name": "sky2", "src": "sky", "x": 100, "y": 0, "width": 128, "height": 64},
      {"type": "image", "name": "sun1", "src": "sun", "x": 0, "y": 100},
      {"type": "image", "name": "sun2", "src": "sun", "x": 50, "y": 100}
    ]}
  ]
})";

// A package that is not the background package.
const char* kGame = R"({
  "id": "game0001", "name": "game",
  "images": [{"id": "red0", "name": "red", "color": "#FF0000", "width": 8, "height": 8}],
  "components": [{"id": "win0", "name": "Win", "width": 50, "height": 50, "children": [
    {"type": "image", "name": "red", "src": "red"}]}]
})";

// Two names for one atlas: asset records, references and finished loads are keyed by the first,
// while the server is asked for the second, the same path with ".qvx" appended. Counting hits
// under the second tells real transfers apart from uses of an atlas already loaded.
constexpr const char* kAtlasUrl = "res/ui/bg/bg_atlas0.png";
constexpr const char* kAtlasOnServer = "res/ui/bg/bg_atlas0.png.qvx";

class BgPackageTest : public zarvo::test::UiClassesTest {
 protected:
  void SetUp() override {
    UiClassesTest::SetUp();
    // With withAtlases false the PNG bytes are handed back in added.atlases and served below, so a
    // test can delay or count the transfer.
    auto added = zarvo::test::AddCompiledPackage(kBg, /*withAtlases=*/false);
    ASSERT_NE(added.package, nullptr);
    // Sky and sun must share a single atlas, since the tests expect one transfer for both; the
    // check also guards the atlases[0] accesses that follow.
    ASSERT_EQ(added.atlases.size(), 1u);
    ASSERT_EQ(added.atlases[0].first, "bg_atlas0.png");
    const std::string& png = added.atlases[0].second;
    server.Put(kAtlasOnServer,
               zarvo::test::ArchiveBytes({{"bg_atlas0", eng::ArchiveAssetKind::Texture,
                                           std::vector<uint8_t>(png.begin(), png.end())}}));
    bg = added.package;
    // Both hooks write into this fixture: loads counts finished loads per URL, shown lists the
    // URLs of loaders in the order they reported.
    lm().OnLoadFinish = [this](const std::string& url, const Zarvo::Payload&) { ++loads[url]; };
    ZLoader::LoadAction = [this](const std::shared_ptr<ZLoader>& l) { shown.push_back(l->url()); };
  }
  // A gtest ASSERT cannot be used in a function that returns a value, so a failed creation is
  // recorded with EXPECT and the null pointer is returned.
  std::shared_ptr<gui::Component> Screen() {
    auto screen = std::dynamic_pointer_cast<gui::Component>(gui::Package::CreateObject("bg", "Screen"));
    EXPECT_NE(screen, nullptr);
    return screen;
  }
  // A disposed texture counts as missing, because an image still points to its old texture after
  // the atlas has been cleared. Anything that is not an image gives false.
  static bool Textured(gui::Object* o) {
    auto* image = dynamic_cast<gui::Image*>(o);
    return image && image->texture() && !image->texture()->disposed();
  }
  static bool AllTextured(gui::Component& c) {
    for (size_t i = 0; i < c.numChildren(); ++i)
      if (!Textured(c.GetChildAt(i))) return false;
    return true;
  }
  // Takes the item id ("sky0"), not its name ("sky"). Reading the rectangle from the package keeps
  // the tests independent of where the packer placed each picture.
  gui::Rect SpriteRect(const char* itemId) { return bg->GetSprite(itemId)->rect; }

  gui::Package* bg = nullptr;
  std::map<std::string, int> loads;
  std::vector<std::string> shown;
};

TEST_F(BgPackageTest, LoaderOfABgItemLoadsItsAtlasFileAndReportsThatPath) {
  auto loader = std::static_pointer_cast<ZLoader>(gui::ObjectFactory::NewObject(gui::ObjectKind::Loader));
  loader->SetSize(200, 100);
  stage().AddChild(loader);
  // The address is the package id "bgpk0001" followed directly by the item id "sky0"; the loader
  // replaces it with the path of the atlas file.
  loader->set_url("ui://bgpk0001sky0");
  EXPECT_EQ(loader->url(), kAtlasUrl);
  // The sprite is known as soon as the URL is set, before the texture exists.
  ASSERT_TRUE(loader->_sprite.has_value());
  EXPECT_EQ(loader->_sprite->rect, SpriteRect("sky0"));
  ASSERT_TRUE(StepUntil([&] { return loader->texture() != nullptr; }));
  EXPECT_EQ(server.Hits(kAtlasOnServer), 1);
  EXPECT_EQ(loader->texture()->region(), SpriteRect("sky0"));
  EXPECT_FLOAT_EQ(loader->sourceWidth(), 64);
  EXPECT_FLOAT_EQ(loader->sourceHeight(), 32);
  EXPECT_TRUE(Referenced(kAtlasUrl, loader->_uid));
  EXPECT_EQ(shown, std::vector<std::string>{kAtlasUrl});
  RenderNow();
  // The picture covers 64 by 32 inside a loader of 200 by 100, so (30, 15) lies on the sky and
  // (70, 10) just beyond its right edge.
  auto p = PixelAt(30, 15);
  EXPECT_EQ(p.b, 255);
  EXPECT_EQ(p.r, 0);
  // Past the sky's region nothing of the sun is shown.
  EXPECT_NE(PixelAt(70, 10).r, 255);
}

TEST_F(BgPackageTest, LoaderMovedOffABgItemBeforeItArrivedIgnoresIt) {
  // Holding the reply keeps the atlas load open while the loader is given another URL. That change
  // must drop the sprite and the reference at once, not when the reply comes.
  server.Hold(kAtlasOnServer);
  server.Put("img/moon.png", zarvo::test::PatternPng(20, 10, [](int, int) { return 0x808080ffu; }));
  auto loader = gui::New<ZLoader>();
  loader->set_url("ui://bgpk0001sun0");
  stage().AddChild(loader);
  ASSERT_TRUE(Referenced(kAtlasUrl, loader->_uid));
  loader->set_url("img/moon.png");
  EXPECT_FALSE(loader->_sprite.has_value());
  EXPECT_FALSE(Referenced(kAtlasUrl, loader->_uid));
  server.Release(kAtlasOnServer);
  ASSERT_TRUE(StepUntilFinished(kAtlasUrl));
  ASSERT_TRUE(StepUntilFinished("img/moon.png"));
  // Two more steps after both loads have finished give a late atlas result the chance to overwrite
  // the moon, which the checks below would notice.
  Step(2);
  EXPECT_EQ(loader->texture(), holder("img/moon.png")->NTex());
  EXPECT_EQ(shown, std::vector<std::string>{"img/moon.png"});
}

TEST_F(BgPackageTest, ImagesShareOneAtlasLoadEachShowingItsOwnRegionAtItsDesignedSize) {
  auto screen = Screen();
  stage().AddChild(screen);
  ASSERT_TRUE(StepUntil([&] { return AllTextured(*screen); }));
  EXPECT_EQ(server.Hits(kAtlasOnServer), 1);
  EXPECT_EQ(loads[kAtlasUrl], 1);
  auto* sky1 = screen->GetChildAs<ZImage>("sky1");
  auto* sky2 = screen->GetChildAs<ZImage>("sky2");
  auto* sun1 = screen->GetChildAs<ZImage>("sun1");
  auto* sun2 = screen->GetChildAs<ZImage>("sun2");
  ASSERT_TRUE(sky1 && sky2 && sun1 && sun2);
  EXPECT_EQ(sky1->_bgUrl, std::optional<std::string>(kAtlasUrl));
  // One texture per item, shared by its images; each item shows its own region of the atlas.
  EXPECT_EQ(sky1->texture(), sky2->texture());
  EXPECT_EQ(sun1->texture(), sun2->texture());
  EXPECT_EQ(sky1->texture(), bg->GetItem("sky0")->texture);
  EXPECT_EQ(sky1->texture()->region(), SpriteRect("sky0"));
  EXPECT_EQ(sun1->texture()->region(), SpriteRect("sun0"));
  EXPECT_FLOAT_EQ(sky1->width(), 64);
  EXPECT_FLOAT_EQ(sky2->width(), 128);
  EXPECT_FLOAT_EQ(sky2->height(), 64);
  EXPECT_FLOAT_EQ(sun1->width(), 16);
  // One load serves four references, since each image is registered under its own _uid.
  for (auto* image : {sky1, sky2, sun1, sun2}) EXPECT_TRUE(Referenced(kAtlasUrl, image->_uid));

  RenderNow();
  EXPECT_EQ(PixelAt(10, 10).b, 255);
  // sky2 starts at x 100 and is 128 by 64, so it reaches (228, 64). At its natural 64 by 32 it
  // would end at (164, 32) and leave this point empty.
  EXPECT_EQ(PixelAt(220, 60).b, 255);  // the stretched sky
  auto sun = PixelAt(55, 105);
  EXPECT_EQ(sun.r, 255);
  EXPECT_EQ(sun.g, 255);
  EXPECT_EQ(sun.b, 0);

  // A second screen finds the image loaded: no further transfer.
  auto again = Screen();
  stage().AddChild(again);
  // Two steps are enough only because the atlas is already loaded; StepUntil would also accept a
  // second transfer.
  Step(2);
  EXPECT_TRUE(AllTextured(*again));
  EXPECT_EQ(server.Hits(kAtlasOnServer), 1);
}

TEST_F(BgPackageTest, ImagesOffStageKeepTheAtlasForTheClearTimeAndFetchItAgainAfter) {
  auto screen = Screen();
  stage().AddChild(screen);
  ASSERT_TRUE(StepUntil([&] { return AllTextured(*screen); }));
  auto* sky1 = screen->GetChildAs<ZImage>("sky1");

  screen->RemoveFromParent();
  EXPECT_EQ(record(kAtlasUrl)->RefCount(), 0u);
  // The waits of 29 and 31 lie on either side of the clear time. Returning after 29 brings the
  // four references back, and the wait of 60 shows that the earlier countdown no longer applies.
  Wait(29);
  stage().AddChild(screen);
  EXPECT_EQ(record(kAtlasUrl)->RefCount(), 4u);
  Wait(60);
  EXPECT_EQ(record(kAtlasUrl)->state, AssetState::Success);
  EXPECT_EQ(loads[kAtlasUrl], 1);

  screen->RemoveFromParent();
  Wait(31);
  EXPECT_EQ(record(kAtlasUrl)->state, AssetState::None);
  // The image keeps its texture object, now disposed, until it returns to the stage and a second
  // load replaces it.
  EXPECT_TRUE(sky1->texture()->disposed());
  stage().AddChild(screen);
  ASSERT_TRUE(StepUntil([&] { return AllTextured(*screen); }));
  EXPECT_EQ(loads[kAtlasUrl], 2);
  EXPECT_EQ(sky1->texture()->region(), SpriteRect("sky0"));
  EXPECT_FLOAT_EQ(screen->GetChild("sky2")->width(), 128);
  RenderNow();
  EXPECT_EQ(PixelAt(10, 10).b, 255);
}

TEST_F(BgPackageTest, DisposedImagesHoldNoReference) {
  auto screen = Screen();
  stage().AddChild(screen);
  ASSERT_TRUE(StepUntil([&] { return AllTextured(*screen); }));
  ASSERT_EQ(record(kAtlasUrl)->RefCount(), 4u);
  // Dispose alone must release the four references, while the test still owns the screen; the
  // count is read before the pointer is reset.
  screen->Dispose();
  EXPECT_EQ(record(kAtlasUrl)->RefCount(), 0u);
  screen.reset();
  Wait(31);
  EXPECT_EQ(record(kAtlasUrl)->state, AssetState::None);
}

TEST_F(BgPackageTest, ImagesOfOtherPackagesAreBuiltByTheToolkit) {
  ASSERT_NE(zarvo::test::AddCompiledPackage(kGame).package, nullptr);
  auto win = std::dynamic_pointer_cast<gui::Component>(gui::Package::CreateObject("game", "Win"));
  ASSERT_NE(win, nullptr);
  auto* red = win->GetChildAs<ZImage>("red");
  ASSERT_NE(red, nullptr);
  EXPECT_FALSE(red->_bgUrl.has_value());
  // The texture is there without stepping the engine, and no asset record exists for the bg atlas,
  // so creating this image started no load of it.
  EXPECT_NE(red->texture(), nullptr);
  EXPECT_EQ(lm().GetAsset(kAtlasUrl), nullptr);
}

}  // namespace
}  // namespace Zarvo
