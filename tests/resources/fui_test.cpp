// UI packages through the load manager: added to the toolkit once per url, their atlases read
// from the archive, released and reloaded in place.
#include <gtest/gtest.h>

#include "platform/toolkit/byte_buffer.h"
#include "platform/toolkit/package.h"
#include "resources/asset_holders.h"
#include "resources/resources_fixture.h"

namespace {

using namespace Zarvo;
using namespace zarvo::test;

// A package "Main" with one atlas "atlas0.png" (w x h) and one image "icon" on it.
std::vector<uint8_t> PackageDescription(int w, int h) {
  // Fields go out in the order the package reader expects: a header, a count of two items, their
  // records, then one sprite entry. Inserting or dropping a field shifts everything after it.
  gui::ByteBuffer b;
  b.WriteUint(gui::PackageFormat::Magic);
  b.WriteUshort(gui::PackageFormat::Version);
  b.WriteString("pkg01");
  b.WriteString("Main");
  b.WriteUshort(2);
  // Builds each record in its own buffer, because its length is written ahead of its bytes; `tail`
  // appends the fields peculiar to the item's kind.
  auto item = [&](gui::PackageItemKind type, const std::string& id, const std::string& name, auto&& tail) {
    gui::ByteBuffer r;
    r.WriteByte(uint8_t(type));
    r.WriteByte(uint8_t(gui::ObjectKind::Image));
    r.WriteString(id);
    r.WriteString(name);
    r.WriteInt(w);
    r.WriteInt(h);
    r.WriteUshort(0);
    tail(r);
    b.WriteUint(uint32_t(r.bytes().size()));
    b.WriteBytes(r.bytes().data(), r.bytes().size());
  };
  item(gui::PackageItemKind::Atlas, "atlas0", "atlas0", [](gui::ByteBuffer& r) { r.WriteString("atlas0.png"); });
  item(gui::PackageItemKind::Image, "img1", "icon", [](gui::ByteBuffer& r) {
    r.WriteBool(false);
    r.WriteBool(false);
  });
  b.WriteUshort(1);
  b.WriteString("img1");
  b.WriteString("atlas0");
  // The sprite covers the whole atlas: 0, 0, 2, 2 for the 2 x 2 package used below.
  for (int v : {0, 0, w, h}) b.WriteInt(v);
  b.WriteBool(false);
  for (int v : {w, h, 0, 0}) b.WriteInt(v);
  return b.bytes();
}

std::string PackageArchive(uint32_t colour) {
  // The texture's name and size have to agree with the atlas record in the description, which
  // refers to "atlas0.png".
  return ArchiveBytes({{"Main.bytes", eng::ArchiveAssetKind::UiPackage, PackageDescription(2, 2)},
                       TextureInput("atlas0.png", 2, 2, colour)});
}

class FuiTest : public ResourcesTest {
 protected:
  // Registered packages are held statically, so they are dropped here before the engine goes down;
  // a leftover "Main" would upset the package counts of the next test.
  void TearDown() override {
    gui::Package::Reset();
    ResourcesTest::TearDown();
  }
};

TEST_F(FuiTest, PackageIsAddedOnceAndReloadedInPlaceAfterRelease) {
  PutLocal("res/ui/main.qvx", PackageArchive(0xff0000ff));
  Deliveries first;
  lm().LoadFui("res/ui/main", first.handler());
  ASSERT_TRUE(StepUntilFinished("res/ui/main"));
  auto* package = first.payload<gui::Package*>();
  ASSERT_TRUE(package);
  EXPECT_EQ(package->name(), "Main");
  EXPECT_EQ(lm().package.at("res/ui/main"), package);
  auto atlas = package->GetItem("atlas0");
  ASSERT_TRUE(atlas && atlas->Load());
  ASSERT_TRUE(atlas->texture && atlas->texture->bitmap());
  // Colours carry red in the highest byte, so 0xff0000ff gives 0xff in channel 0, and the second
  // archive's 0x00ff00ff gives it in channel 1.
  EXPECT_EQ(atlas->texture->bitmap()->at(1, 1)[0], 0xff);

  // Clearing closes the archive and unloads the package's assets, but the package itself stays
  // registered.
  lm().ClearAsset("res/ui/main");
  EXPECT_FALSE(package->assetsLoaded());
  EXPECT_EQ(gui::Package::packages().size(), 1u);
  EXPECT_EQ(eng::Archive::LiveCount(), 0);

  PutLocal("res/ui/main.qvx", PackageArchive(0x00ff00ff));
  Deliveries second;
  lm().LoadFui("res/ui/main", second.handler());
  ASSERT_TRUE(StepUntilFinished("res/ui/main"));
  // The same object comes back, so pointers taken before the release keep working; `atlas`,
  // fetched during the first load, shows the new pixels below.
  EXPECT_EQ(second.payload<gui::Package*>(), package);
  EXPECT_EQ(gui::Package::packages().size(), 1u);
  EXPECT_TRUE(package->assetsLoaded());
  ASSERT_TRUE(atlas->texture->bitmap());
  EXPECT_EQ(atlas->texture->bitmap()->at(1, 1)[1], 0xff);  // the new archive's pixels
}

TEST_F(FuiTest, ArchiveWithoutPackageDescriptionFailsOnce) {
  // The archive opens but holds only a texture. The load must fail without registering a package,
  // and still close the archive.
  PutLocal("res/ui/none.qvx", ArchiveBytes({TextureInput("atlas0.png", 1, 1, 0)}));
  lm().LoadFui("res/ui/none");
  ASSERT_TRUE(StepUntilFinished("res/ui/none"));
  EXPECT_EQ(lm().GetAsset("res/ui/none")->state, AssetState::Fail);
  EXPECT_TRUE(gui::Package::packages().empty());
  EXPECT_EQ(eng::Archive::LiveCount(), 0);
}

TEST_F(FuiTest, ImageTextureWrapperIsMadeOnceAndDisposedWithTheSpriteTexture) {
  PutLocal("res/img/a.qvx", ArchiveBytes({TextureInput("a.png", 3, 1, 0x102030ff)}));
  lm().LoadImage("res/img/a");
  ASSERT_TRUE(StepUntilFinished("res/img/a"));
  auto image = lm().GetData<std::shared_ptr<ImageAsset>>("res/img/a");
  auto ntex = image->NTex();
  ASSERT_TRUE(ntex);
  EXPECT_EQ(image->NTex(), ntex);
  EXPECT_EQ(ntex->width(), 3);
  image->spriteTex = std::make_shared<gui::Texture>(ntex, gui::Rect{0, 0, 1, 1});
  // A second owner keeps the sprite texture alive after Dispose() lets go of it, so that its
  // disposed state can be read.
  auto sprite = image->spriteTex;
  image->Dispose();
  EXPECT_TRUE(ntex->disposed());
  EXPECT_TRUE(sprite->disposed());
  EXPECT_FALSE(image->spriteTex);
  // After disposal the wrapper is not made anew, and an ImageAsset that never had a texture gives
  // null as well.
  EXPECT_FALSE(image->NTex());
  EXPECT_FALSE(ImageAsset().NTex());
}

}  // namespace
