#include "platform/engine/texture.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include "platform/engine/material.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;

std::vector<uint8_t> Encode(bool jpeg, int w, int h, uint32_t rgba) {
  std::vector<uint8_t> pixels;
  for (int i = 0; i < w * h; ++i)
    for (int s = 24; s >= 0; s -= 8) pixels.push_back(uint8_t(rgba >> s));
  std::vector<uint8_t> out;
  auto sink = [](void* ctx, void* data, int size) {
    auto* o = static_cast<std::vector<uint8_t>*>(ctx);
    o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  };
  if (jpeg) stbi_write_jpg_to_func(sink, &out, w, h, 4, pixels.data(), 95);
  else stbi_write_png_to_func(sink, &out, w, h, 4, pixels.data(), w * 4);
  return out;
}

using TextureTest = EngineTest;

TEST_F(TextureTest, DecodesPngAndJpeg) {
  auto png = eng::Texture::Decode(Encode(false, 5, 4, 0x11223344));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width(), 5);
  EXPECT_EQ(png->height(), 4);
  EXPECT_EQ(png->pixels().size(), 5u * 4u * 4u);
  EXPECT_EQ(png->GetPixel(4, 3), 0x11223344u);
  auto jpg = eng::Texture::Decode(Encode(true, 8, 8, 0xff0000ff));
  ASSERT_TRUE(jpg);
  EXPECT_EQ(jpg->width(), 8);
  const uint32_t p = jpg->GetPixel(3, 3);
  EXPECT_GT(p >> 24, 0xf0u);          // red stays red (lossy)
  EXPECT_LT((p >> 16) & 0xff, 0x10u);
  EXPECT_EQ(p & 0xff, 0xffu);         // JPEG is opaque
}

TEST_F(TextureTest, BytesThatAreNotAnImageGiveNoTextureAndAReason) {
  std::string why;
  const std::string junk = "this is not a picture";
  EXPECT_FALSE(eng::Texture::Decode(std::span(reinterpret_cast<const uint8_t*>(junk.data()), junk.size()), &why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(eng::Texture::Decode({}, &why));
  auto png = Encode(false, 4, 4, 0xffffffff);
  png.resize(png.size() / 2);
  EXPECT_FALSE(eng::Texture::Decode(png));
}

// Only PNG and JPEG are decoded: stb_image "decodes" a bare PNM header ("P6") to an image of no
// pixels, and a PNM with short data to pixels it never wrote.
TEST_F(TextureTest, OnlyPngAndJpegAreDecoded) {
  std::string why;
  EXPECT_FALSE(eng::Texture::Decode(std::vector<uint8_t>{'P', '6'}, &why));
  EXPECT_EQ(why, "not a PNG or JPEG image");
  // A PNM whose pixel data ends early would come back with unwritten pixels: not read at all.
  const std::string pnm = "P5 4 4 255\n\x01\x02";
  EXPECT_FALSE(eng::Texture::Decode(std::vector<uint8_t>(pnm.begin(), pnm.end()), &why));
  EXPECT_EQ(why, "not a PNG or JPEG image");
}

TEST_F(TextureTest, AnImageDeclaringAHugeSizeIsRefusedBeforeDecoding) {
  // A real PNG whose header is changed to declare width x height (its pixel data stays 4x4).
  auto declaring = [](uint32_t width, uint32_t height) {
    auto png = Encode(false, 4, 4, 0x336699ff);
    for (int i = 0; i < 4; ++i) {
      png[16 + i] = uint8_t(width >> (24 - 8 * i));  // IHDR width, big-endian
      png[20 + i] = uint8_t(height >> (24 - 8 * i));
    }
    return png;
  };
  struct Case {
    uint32_t width, height;
    const char* why;
  };
  const Case cases[] = {
      {16000, 16000, "image too large: 16000x16000 (at most 8192 a side)"},  // 1 GB of pixels
      {8193, 4, "image too large: 8193x4 (at most 8192 a side)"},
      {4, 100000, "image too large: 4x100000 (at most 8192 a side)"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(eng::Texture::Decode(declaring(c.width, c.height), &why));
    EXPECT_EQ(why, c.why);
  }
  // At the bound the size is accepted (the short pixel data then fails to decode, as before).
  std::string why;
  EXPECT_FALSE(eng::Texture::Decode(declaring(8192, 4), &why));
  EXPECT_EQ(why.find("too large"), std::string::npos) << why;
  EXPECT_TRUE(eng::Texture::Decode(declaring(4, 4)));
}

TEST_F(TextureTest, DestroyedTextureCountsAsNotSetAndFreesItsPixels) {
  const int before = eng::Texture::LiveCount();
  auto tex = eng::Texture::Decode(Encode(false, 2, 2, 0x01020304));
  EXPECT_EQ(eng::Texture::LiveCount(), before + 1);
  EXPECT_TRUE(eng::IsSet(tex));
  tex->Destroy();
  tex->Destroy();
  EXPECT_FALSE(eng::IsSet(tex));
  EXPECT_TRUE(tex->pixels().empty());
  EXPECT_EQ(tex->GetPixel(0, 0), 0u);
  EXPECT_EQ(eng::Texture::LiveCount(), before);
  tex.reset();
  EXPECT_EQ(eng::Texture::LiveCount(), before);
}

TEST_F(TextureTest, ShadersAreFoundByName) {
  EXPECT_TRUE(eng::Shader::Find("sprite"));
  EXPECT_FALSE(eng::Shader::Find("glow"));
  auto glow = eng::Shader::Register("glow");
  EXPECT_EQ(eng::Shader::Find("glow"), glow);
  EXPECT_EQ(eng::Shader::Register("glow"), glow);
  eng::Material m(eng::Shader::Find("sprite"), nullptr);
  m.set_shader(glow);
  EXPECT_EQ(m.shader()->name(), "glow");
}

}  // namespace
