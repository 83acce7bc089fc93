#include "platform/skeleton/skeleton.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<uint8_t> Png(int w, int h) {
  std::vector<uint8_t> pixels(size_t(w) * h * 4, 0xff), out;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) {
        auto* o = static_cast<std::vector<uint8_t>*>(ctx);
        o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      },
      &out, w, h, 4, pixels.data(), w * 4);
  return out;
}

using SkeletonTest = EngineTest;

TEST_F(SkeletonTest, BuildsAtlasesAndOneMaterialPerPageFromTheArchive) {
  auto archive = eng::Archive::LoadFromMemory(eng::Archive::Write({
      {"hero.skel", eng::ArchiveAssetKind::Skeleton, Bytes(R"({"atlases":["hero.atlas"],"bones":[{"name":"root"}]})")},
      {"hero.atlas", eng::ArchiveAssetKind::Text, Bytes("hero.png\nsize: 8,8\nhead\n  xy: 0, 0\n\nhero_2.png\nsize: 4,4\n")},
      {"hero.png", eng::ArchiveAssetKind::Texture, Png(8, 8)},
      {"hero_2.png", eng::ArchiveAssetKind::Texture, Png(4, 4)},
  }));
  ASSERT_TRUE(archive);
  auto all = skel::SkeletonData::LoadAll(*archive);
  ASSERT_EQ(all.size(), 1u);
  auto& data = all[0];
  EXPECT_EQ(data->name(), "hero.skel");
  EXPECT_NE(data->json().find("\"root\""), std::string::npos);
  ASSERT_EQ(data->atlases().size(), 1u);
  auto atlas = data->atlases()[0];  // a handle: Unload empties the list it came from
  EXPECT_EQ(atlas->pages(), (std::vector<std::string>{"hero.png", "hero_2.png"}));
  ASSERT_EQ(atlas->materials().size(), 2u);
  EXPECT_EQ(atlas->materials()[0]->shader()->name(), "Sprites/Default");
  EXPECT_EQ(atlas->materials()[1]->mainTexture()->width(), 4);
  EXPECT_TRUE(eng::Shader::Find("Skeleton/StraightAlpha"));

  auto material = atlas->materials()[0];
  archive->Unload(true);
  EXPECT_TRUE(data->destroyed());
  EXPECT_TRUE(atlas->destroyed());
  EXPECT_TRUE(material->destroyed());
  EXPECT_TRUE(data->atlases().empty());
}

TEST_F(SkeletonTest, SkeletonsThatDoNotReadAreLeftOutWithAnError) {
  auto archive = eng::Archive::LoadFromMemory(eng::Archive::Write({
      {"bad.skel", eng::ArchiveAssetKind::Skeleton, Bytes("{not json")},
      {"noatlas.skel", eng::ArchiveAssetKind::Skeleton, Bytes(R"({"atlases":["missing.atlas"]})")},
      {"nopage.skel", eng::ArchiveAssetKind::Skeleton, Bytes(R"({"atlases":["a.atlas"]})")},
      {"a.atlas", eng::ArchiveAssetKind::Text, Bytes("gone.png\n")},
      {"good.skel", eng::ArchiveAssetKind::Skeleton, Bytes(R"({"atlases":[]})")},
  }));
  ASSERT_TRUE(archive);
  auto all = skel::SkeletonData::LoadAll(*archive);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]->name(), "good.skel");
  EXPECT_TRUE(Logged(eng::LogType::Error, "skeleton bad.skel: not a JSON object"));
  EXPECT_TRUE(Logged(eng::LogType::Error, "atlas missing.atlas is not in the archive"));
  EXPECT_TRUE(Logged(eng::LogType::Error, "page gone.png"));
}

}  // namespace
