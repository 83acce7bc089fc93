// The typed loaders and the holders they build, through the real pipeline.
#include <gtest/gtest.h>

#include "platform/engine/material.h"
#include "platform/jsbridge/byte_buffer.h"
#include "platform/skeleton/skeleton.h"
#include "platform/toolkit/texture.h"
#include "resources/asset_holders.h"
#include "resources/resources_fixture.h"

namespace {

using namespace Zarvo;
using namespace zarvo::test;

using HoldersTest = ResourcesTest;

// Packs text as an archive entry of a freely chosen kind. The vector is built from the string's
// iterators, so a zero byte inside the text is kept. The skeleton test needs this to store JSON
// under the Skeleton kind.
eng::Archive::Input Raw(const std::string& name, eng::ArchiveAssetKind kind, const std::string& text) {
  return {name, kind, std::vector<uint8_t>(text.begin(), text.end())};
}

TEST_F(HoldersTest, ImageFromArchiveIsDisposedWhenReleased) {
  PutLocal("res/img/hero.qvx", ArchiveBytes({TextureInput("hero.png", 4, 4, 0xff0000ff), TextureInput("b.png", 1, 1, 0)}));
  // The count is taken before the load and compared again at the end, so textures alive for other
  // reasons do not disturb the check.
  const int textures = eng::Texture::LiveCount();
  Deliveries got;
  lm().LoadImage("res/img/hero", got.handler(), 30);
  ASSERT_TRUE(StepUntilFinished("res/img/hero"));
  auto image = got.payload<std::shared_ptr<ImageAsset>>();
  ASSERT_TRUE(image && image->Tex() && image->ab);
  // b.png is in the archive only as a second candidate; the holder must expose hero.png.
  EXPECT_EQ(image->Tex()->name(), "hero.png");
  EXPECT_EQ(image->Tex()->GetPixel(0, 0), 0xff0000ffu);
  EXPECT_EQ(eng::Archive::LiveCount(), 1);
  lm().ClearAsset("res/img/hero");
  // The test still owns the holder, so clearing the record must empty it in place. Whoever keeps
  // an ImageAsset after the release then finds a null texture instead of a destroyed one.
  EXPECT_FALSE(image->Tex());
  EXPECT_FALSE(image->ab);
  EXPECT_EQ(eng::Archive::LiveCount(), 0);
  EXPECT_EQ(eng::Texture::LiveCount(), textures);
  image->Dispose();  // twice: nothing
  EXPECT_FALSE(image->Tex());
}

TEST_F(HoldersTest, ToolkitTextureOfAnImageHoldsItsOnlyDecodedCopy) {
  PutLocal("res/img/hero.qvx", ArchiveBytes({TextureInput("hero.png", 4, 2, 0x00ff00ff)}));
  Deliveries got;
  lm().LoadImage("res/img/hero", got.handler(), 30);
  ASSERT_TRUE(StepUntilFinished("res/img/hero"));
  auto image = got.payload<std::shared_ptr<ImageAsset>>();
  ASSERT_TRUE(image && image->Tex());
  // This call moves the pixels: it builds the toolkit texture's bitmap and leaves the engine
  // texture without its own copy, which the checks below rely on.
  auto shown = image->NTex();
  ASSERT_TRUE(shown && shown->bitmap());
  EXPECT_EQ(shown->width(), 4);
  EXPECT_EQ(shown->height(), 2);
  // Four bytes per pixel, so 4 by 2 pixels give 32 bytes.
  ASSERT_EQ(shown->bitmap()->pixels.size(), 4u * 2u * 4u);
  // The colour 0x00ff00ff reads as red, green, blue, alpha from the high byte down. At the last
  // pixel (3, 1), byte 1 is therefore green, 0xff.
  EXPECT_EQ(shown->bitmap()->at(3, 1)[1], 0xff);
  // The engine texture gave its pixels up and keeps its size; it is the same toolkit texture
  // on every call.
  EXPECT_TRUE(image->Tex()->pixels().empty());
  // Reading a pixel after the pixels have gone gives 0 and not the former 0x00ff00ff, although
  // width and height still describe a 4 by 2 image.
  EXPECT_EQ(image->Tex()->GetPixel(0, 0), 0u);
  EXPECT_EQ(image->Tex()->width(), 4);
  EXPECT_EQ(image->Tex()->height(), 2);
  EXPECT_EQ(image->NTex(), shown);
  // A second holder of the same engine texture draws the same pixels.
  auto second = std::make_shared<ImageAsset>(image->Tex());
  // This holder starts from an engine texture that is already empty, so it can only draw if it
  // finds the bitmap made through the first holder. The next line checks that it is that very
  // bitmap and not a copy.
  ASSERT_TRUE(second->NTex());
  EXPECT_EQ(second->NTex()->bitmap(), shown->bitmap());
  lm().ClearAsset("res/img/hero");
  // The toolkit texture is still referenced here, so it outlives the record; clearing marks it as
  // disposed instead of leaving it looking usable.
  EXPECT_TRUE(shown->disposed());
}

TEST_F(HoldersTest, FrameStepReleaseCallsOnClearResThenDisposes) {
  PutLocal("res/img/a.qvx", ArchiveBytes({TextureInput("a.png", 2, 2, 0x123456ff)}));
  lm().LoadImage("res/img/a", {}, 30);
  ASSERT_TRUE(StepUntilFinished("res/img/a"));
  auto image = lm().GetData<std::shared_ptr<ImageAsset>>("res/img/a");
  bool texWhenHooked = false;
  // The hook notes whether the texture was still there when it ran. The flag starts as false, so a
  // hook that never runs fails the test just as one that runs after the disposal does.
  lm().OnClearRes = [&](const std::string&) { texWhenHooked = image->Tex() != nullptr; };
  // Nothing calls ClearAsset in this test: the release has to come from the frame steps
  // themselves.
  Step(70, 1.0f);
  EXPECT_TRUE(texWhenHooked);
  EXPECT_FALSE(image->Tex());
  EXPECT_EQ(eng::Archive::LiveCount(), 0);
}

TEST_F(HoldersTest, BufferKeepsItsBytesAndClosesItsArchive) {
  // The explicit length of 4 matters: built from the bare literal, the string would end at the
  // zero byte and hold only two bytes.
  PutLocal("res/data/table.qvx", ArchiveBytes({TextInput("table", std::string("\x01\x02\x00\x03", 4))}));
  PutLocal("blob.bin", std::string("\xff\x00\x7f", 3));
  lm().LoadBuffer("res/data/table");
  lm().LoadBuffer("blob.bin");
  ASSERT_TRUE(StepUntilFinished("res/data/table"));
  ASSERT_TRUE(StepUntilFinished("blob.bin"));
  // No archive is open although both buffers are still loaded: a BufferAsset owns its bytes, so
  // the archive can be closed once they are taken out.
  EXPECT_EQ(eng::Archive::LiveCount(), 0);
  auto table = lm().GetData<std::shared_ptr<BufferAsset>>("res/data/table");
  ASSERT_TRUE(table);
  EXPECT_EQ(table->bytes, (std::vector<uint8_t>{1, 2, 0, 3}));
  auto blob = lm().GetData<std::shared_ptr<BufferAsset>>("blob.bin");
  EXPECT_EQ(blob->bytes, (std::vector<uint8_t>{0xff, 0x00, 0x7f}));
}

TEST_F(HoldersTest, ArrayBufferIsTheSameUntilDisposeWhichDetachesIt) {
  BufferAsset holder(std::vector<uint8_t>{9, 8, 7});
  auto first = holder.arrayBuffer();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->ToVector(), (std::vector<uint8_t>{9, 8, 7}));
  // The buffer is made once and handed out again, so all callers share one object and a single
  // detach reaches them all.
  EXPECT_EQ(holder.arrayBuffer(), first);
  holder.Dispose();
  // A caller may still hold the buffer after Dispose. Detaching makes it report size 0, so it no
  // longer refers to bytes the holder has dropped.
  EXPECT_TRUE(first->detached());
  EXPECT_EQ(first->size(), 0u);
  EXPECT_TRUE(holder.bytes.empty());
  // After Dispose the holder returns null and does not make a new, empty buffer.
  EXPECT_FALSE(holder.arrayBuffer());
  holder.Dispose();
}

TEST_F(HoldersTest, TextFromArchiveAndFromPlainFile) {
  PutLocal("res/txt/motd.qvx", ArchiveBytes({TextInput("motd", "hello there"), TextInput("more", "x")}));
  PutLocal("plain.txt", "plain text");
  lm().LoadTxt("res/txt/motd");
  lm().LoadTxt("plain.txt");
  ASSERT_TRUE(StepUntilFinished("res/txt/motd"));
  ASSERT_TRUE(StepUntilFinished("plain.txt"));
  // The archive holds two texts and the record gets the one of motd; the text of the second entry
  // is not appended.
  EXPECT_EQ(lm().GetData<std::string>("res/txt/motd"), "hello there");
  EXPECT_EQ(lm().GetData<std::string>("plain.txt"), "plain text");
  // The loaded value is a plain string, so the archive need not stay open behind it, unlike the
  // image and atlas holders, which keep theirs in ab.
  EXPECT_EQ(eng::Archive::LiveCount(), 0);
}

TEST_F(HoldersTest, AtlasHoldsItsDescriptionAndTexture) {
  PutLocal("res/atlas/icons.qvx", ArchiveBytes({TextInput("icons.atlas", "icons.png\nsize: 2,2\n"),
                                                TextureInput("icons.png", 2, 2, 0x0000ffff)}));
  lm().LoadAtlas("res/atlas/icons");
  ASSERT_TRUE(StepUntilFinished("res/atlas/icons"));
  auto atlas = lm().GetData<std::shared_ptr<AtlasAsset>>("res/atlas/icons");
  ASSERT_TRUE(atlas && atlas->tex && atlas->ab);
  EXPECT_EQ(atlas->data, "icons.png\nsize: 2,2\n");
  // A reference of its own lets the test look at the texture after Dispose has cleared the
  // holder's pointer.
  auto tex = atlas->tex;
  atlas->Dispose();
  EXPECT_TRUE(tex->destroyed());
  EXPECT_TRUE(atlas->data.empty());
  EXPECT_FALSE(atlas->tex);
  // A second Dispose finds everything already released and must pass without effect.
  atlas->Dispose();
}

TEST_F(HoldersTest, SkeletonMaterialsAllUseTheSkeletonShader) {
  PutLocal("res/sk/hero.qvx",
           ArchiveBytes({Raw("hero.json", eng::ArchiveAssetKind::Skeleton, R"({"atlases":["hero.atlas","fx.atlas"],"bones":[]})"),
                         TextInput("hero.atlas", "hero.png\nsize: 4,4\n\nhero2.png\nsize: 4,4\n"),
                         TextInput("fx.atlas", "fx.png\n"), TextureInput("hero.png", 4, 4, 0xffffffff),
                         TextureInput("hero2.png", 4, 4, 0xffffffff), TextureInput("fx.png", 1, 1, 0xffffffff)}));
  lm().LoadSk("res/sk/hero");
  ASSERT_TRUE(StepUntilFinished("res/sk/hero"));
  auto sk = lm().GetData<std::shared_ptr<SkAsset>>("res/sk/hero");
  ASSERT_TRUE(sk && sk->data);
  // The skeleton's JSON names two atlases, and each name must be resolved to a text entry of the
  // same archive.
  ASSERT_EQ(sk->data->atlases().size(), 2u);
  // Counting guards the loops below: without any material their checks would pass without having
  // run.
  int materials = 0;
  for (auto& atlas : sk->data->atlases())
    for (auto& m : atlas->materials()) {
      ++materials;
      ASSERT_TRUE(m->shader());
      EXPECT_EQ(m->shader()->name(), SkAsset::SkeletonShaderName);
      EXPECT_TRUE(eng::IsSet(m->texture()));
    }
  // One material per atlas page: hero.atlas has two pages, split by the empty line, and fx.atlas
  // has one, so 2 + 1 = 3.
  EXPECT_EQ(materials, 3);
  // Kept so that the destruction can be seen after the clear, which also resets the pointer inside
  // the holder.
  auto data = sk->data;
  lm().ClearAsset("res/sk/hero");
  EXPECT_TRUE(data->destroyed());
  EXPECT_FALSE(sk->data);
  EXPECT_EQ(eng::Archive::LiveCount(), 0);
}

TEST_F(HoldersTest, SkeletonArchiveWithoutSkeletonDataFailsOnce) {
  // The archive itself is valid but holds only a text, so the refusal comes after it was opened.
  // The live count below checks that this failing path closes it too.
  PutLocal("res/sk/empty.qvx", ArchiveBytes({TextInput("x", "y")}));
  lm().LoadSk("res/sk/empty");
  ASSERT_TRUE(StepUntilFinished("res/sk/empty"));
  EXPECT_EQ(lm().GetAsset("res/sk/empty")->state, AssetState::Fail);
  EXPECT_EQ(eng::Archive::LiveCount(), 0);
}

TEST_F(HoldersTest, WrongKindAskedOfGetDataIsLoggedAndEmpty) {
  PutLocal("a.txt", "text");
  lm().LoadTxt("a.txt");
  ASSERT_TRUE(StepUntilFinished("a.txt"));
  // Asking for a kind other than the stored one yields a null pointer and an error line; the
  // stored text is not reinterpreted.
  EXPECT_FALSE(lm().GetData<std::shared_ptr<ImageAsset>>("a.txt"));
  EXPECT_TRUE(Logged(eng::LogType::Error, "does not hold the requested kind"));
}

TEST_F(HoldersTest, HandlerOfAnotherKindGetsNoPayload) {
  PutLocal("a.txt", "text");
  lm().LoadTxt("a.txt");
  ASSERT_TRUE(StepUntilFinished("a.txt"));
  // Starts as a real object, so the null seen afterwards must have been passed in by the handler
  // call.
  std::shared_ptr<ImageAsset> seen = std::make_shared<ImageAsset>();
  bool called = false;
  // The url is already loaded as text, so the handler runs inside this call, with no step in
  // between. It is still told about the url, but its payload is null because the kinds differ.
  lm().LoadImage("a.txt", ResHandler::Of<std::shared_ptr<ImageAsset>>([&](const std::string&, std::shared_ptr<ImageAsset> p) {
                   called = true;
                   seen = p;
                 }));
  EXPECT_TRUE(called);
  EXPECT_FALSE(seen);
  // The later request does not change the record: it keeps the type of the request that loaded it.
  EXPECT_EQ(lm().GetAsset("a.txt")->type, AssetType::Txt);
}

}  // namespace
