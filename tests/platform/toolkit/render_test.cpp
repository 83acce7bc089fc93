// Offscreen frames, checked pixel by pixel: shapes, alpha, images, text, masks, filters,
// content scaling, the saved screenshot, and decoded pictures that the renderer keeps as the
// only copy of their pixels.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;

struct Px {
  int r, g, b;
};

class RenderTest : public EngineTest {
 protected:
  gui::Stage* Root(int w, int h, int designW, int designH) {
    auto* root = gui::Stage::Inst();
    root->SetOffscreenSize(w, h);
    root->SetContentScale(designW, designH);
    return root;
  }
  std::shared_ptr<gui::Bitmap> Frame() {
    Step(1);  // the stage draws in the frame's late phase
    auto f = gui::Renderer::LastFrame();
    EXPECT_NE(f, nullptr);
    return f;
  }
  static Px At(const gui::Bitmap& b, int x, int y) {
    const uint8_t* p = b.at(x, y);
    return {p[0], p[1], p[2]};
  }
  static std::shared_ptr<gui::Graph> Rect(float x, float y, float w, float h, uint32_t rgb) {
    auto g = gui::New<gui::Graph>();
    g->SetPosition(x, y);
    g->DrawRect(w, h, 0, gui::Color::Black(), gui::Color::FromRgb(rgb));
    return g;
  }
};

TEST_F(RenderTest, ShapesImagesAndAlphaLandOnTheirPixels) {
  auto* root = Root(200, 100, 200, 100);
  root->AddChild(Rect(10, 10, 50, 30, 0xFF0000));
  auto half = Rect(70, 10, 20, 20, 0x00FF00);
  half->set_alpha(0.5f);
  root->AddChild(half);
  // A 2 x 1 picture (blue, yellow) stretched to 40 x 20.
  auto bmp = gui::Bitmap::Make(2, 1);
  bmp->pixels = {0, 0, 255, 255, 255, 255, 0, 255};
  auto img = gui::New<gui::Image>();
  img->set_texture(std::make_shared<gui::Texture>(bmp));
  img->SetPosition(100, 10);
  img->SetSize(40, 20);
  root->AddChild(img);

  auto f = Frame();
  ASSERT_EQ(f->width, 200);
  ASSERT_EQ(f->height, 100);
  auto red = At(*f, 20, 20);
  EXPECT_EQ(red.r, 255);
  EXPECT_EQ(red.g, 0);
  auto outside = At(*f, 5, 5);
  EXPECT_EQ(outside.r + outside.g + outside.b, 0);
  auto green = At(*f, 80, 20);
  EXPECT_NEAR(green.g, 128, 3);
  EXPECT_EQ(green.r, 0);
  auto left = At(*f, 105, 20), right = At(*f, 135, 20);
  EXPECT_EQ(left.b, 255);
  EXPECT_EQ(left.r, 0);
  EXPECT_EQ(right.r, 255);
  EXPECT_EQ(right.b, 0);
  EXPECT_GE(root->framesRendered(), 1);
}

TEST_F(RenderTest, TextDrawsWithTheDefaultCjkFont) {
  auto* root = Root(200, 100, 200, 100);
  auto text = gui::New<gui::Text>();
  gui::TextFormat fmt;
  fmt.size = 24;
  fmt.color = gui::Color::White();
  text->set_textFormat(fmt);
  text->set_text("正在检查资源");
  text->SetPosition(10, 30);
  root->AddChild(text);
  auto f = Frame();
  int lit = 0, litOutside = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      bool inside = x >= 10 && x < 10 + text->width() && y >= 30 && y < 30 + text->height();
      if (At(*f, x, y).r > 128) (inside ? lit : litOutside)++;
    }
  // Six filled CJK glyphs light a good share of their box; nothing is drawn elsewhere.
  EXPECT_GT(lit, 300);
  EXPECT_EQ(litOutside, 0);
}

TEST_F(RenderTest, MasksClipChildrenAndFiltersChangeColours) {
  auto* root = Root(200, 100, 200, 100);
  auto panel = gui::New<gui::Component>();
  panel->SetPosition(0, 50);
  panel->AddChild(Rect(0, 0, 100, 40, 0xFFFFFF));
  auto maskShape = std::make_shared<gui::Shape>();
  maskShape->SetSize(30, 40);
  maskShape->DrawRect(0, gui::Color::Black(), gui::Color::Black());
  panel->set_mask(maskShape);
  root->AddChild(panel);

  auto tinted = Rect(120, 50, 40, 40, 0xFFFFFF);
  auto filter = std::make_shared<gui::ColorFilter>();
  filter->Tint(gui::Color{1, 0, 0, 1}, 1);
  tinted->set_filter(filter);
  root->AddChild(tinted);

  auto f = Frame();
  EXPECT_EQ(At(*f, 10, 70).g, 255);  // inside the mask
  EXPECT_EQ(At(*f, 50, 70).g, 0);    // clipped
  auto t = At(*f, 140, 70);
  EXPECT_GT(t.r, 200);
  EXPECT_LT(t.g, 100);

  panel->set_mask(nullptr);
  auto g = Frame();
  EXPECT_EQ(At(*g, 50, 70).g, 255);
}

TEST_F(RenderTest, ContentScalingShrinksTheWholeStage) {
  auto* root = Root(100, 50, 200, 100);  // scale 0.5
  root->AddChild(Rect(20, 20, 40, 20, 0xFF0000));
  auto f = Frame();
  ASSERT_EQ(f->width, 100);
  EXPECT_EQ(At(*f, 12, 12).r, 255);  // design (24, 24)
  EXPECT_EQ(At(*f, 35, 12).r, 0);    // design (70, 24): right of the rectangle
  EXPECT_EQ(At(*f, 8, 12).r, 0);
}

TEST_F(RenderTest, ScreenshotIsThePngOfTheLastFrame) {
  auto* root = Root(64, 32, 64, 32);
  root->AddChild(Rect(0, 0, 32, 32, 0x00FF00));
  Frame();
  auto path = data() / "shot.png";
  ASSERT_TRUE(gui::Renderer::SaveLastFrame(path.string()));
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 4);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
  EXPECT_EQ(px[(10 * 64 + 10) * 4 + 1], 255);
  EXPECT_EQ(px[(10 * 64 + 50) * 4 + 1], 0);
  stbi_image_free(px);
  EXPECT_FALSE(gui::Renderer::SaveLastFrame((data() / "no/such/dir/x.png").string()));
  EXPECT_TRUE(Logged(eng::LogType::Error, "cannot write the screenshot"));
}

TEST_F(RenderTest, NothingIsDrawnHeadlessUntilSomethingIsShown) {
  Root(64, 32, 64, 32);
  Step(3);
  EXPECT_EQ(gui::Stage::Inst()->framesRendered(), 0);
  EXPECT_EQ(gui::Renderer::LastFrame(), nullptr);
  EXPECT_FALSE(gui::Renderer::SaveLastFrame((data() / "x.png").string()));
}

// A 2 x 1 PNG: opaque blue, then yellow at alpha 40.
std::shared_ptr<gui::Bitmap> DecodedPicture() {
  const uint8_t rgba[8] = {0, 0, 255, 255, 255, 255, 0, 40};
  std::vector<uint8_t> png;
  stbi_write_png_to_func(
      [](void* out, void* data, int size) {
        auto* bytes = static_cast<const uint8_t*>(data);
        static_cast<std::vector<uint8_t>*>(out)->insert(static_cast<std::vector<uint8_t>*>(out)->end(), bytes,
                                                        bytes + size);
      },
      &png, 2, 1, 4, rgba, 8);
  return gui::Bitmap::Decode(png.data(), png.size());
}

const std::vector<uint8_t> kPictureRgba = {0, 0, 255, 255, 255, 255, 0, 40};

TEST_F(RenderTest, DecodedPictureDrawsAndHitTestsAfterItsPixelsGoToTheUpload) {
  auto* root = Root(200, 100, 200, 100);
  auto bmp = DecodedPicture();
  ASSERT_NE(bmp, nullptr);
  ASSERT_EQ(bmp->pixels, kPictureRgba);
  auto box = gui::New<gui::Component>();
  box->SetSize(40, 20);
  box->SetPosition(100, 10);
  auto img = gui::New<gui::Image>();
  img->set_texture(std::make_shared<gui::Texture>(bmp));
  img->SetSize(40, 20);
  box->AddChild(img);
  root->AddChild(box);

  auto f = Frame();
  EXPECT_EQ(At(*f, 105, 20).b, 255);
  // The software renderer's upload is the one copy now.
  EXPECT_TRUE(bmp->released);
  EXPECT_TRUE(bmp->pixels.empty());

  // Hidden for longer than idle uploads last, then shown again: still drawn.
  box->set_visible(false);
  Step(200);
  box->set_visible(true);
  auto g = Frame();
  EXPECT_EQ(At(*g, 105, 20).b, 255);
  EXPECT_GT(At(*g, 135, 20).r, 0);  // the yellow half, faint

  // A filter needs the pixels: they are read back from the upload, and the picture looks as a
  // twin that kept its pixels looks under the same filter.
  auto twinBitmap = DecodedPicture();
  twinBitmap->releasable = false;
  auto twin = gui::New<gui::Image>();
  twin->set_texture(std::make_shared<gui::Texture>(twinBitmap));
  twin->SetSize(40, 20);
  twin->SetPosition(100, 50);
  root->AddChild(twin);
  auto filter = std::make_shared<gui::ColorFilter>();
  filter->AdjustHue(0.5f);
  img->set_filter(filter);
  twin->set_filter(filter);
  auto h = Frame();
  for (int x : {105, 135}) {
    auto got = At(*h, x, 20), want = At(*h, x, 60);
    EXPECT_EQ(got.r, want.r) << x;
    EXPECT_EQ(got.g, want.g) << x;
    EXPECT_EQ(got.b, want.b) << x;
  }
  EXPECT_NE(At(*h, 105, 20).b, 255);  // the filter changed the blue
  img->set_filter(nullptr);

  // A pixel hit test brings the pixels back, exactly, and keeps them.
  box->set_hitArea(std::make_shared<gui::PixelHitArea>(bmp, 0.5f));
  auto inBox = [&](float x, float y) {
    for (gui::Object* o = root->HitTest(x, y); o; o = o->parent())
      if (o == box.get()) return true;
    return false;
  };
  EXPECT_TRUE(inBox(105, 20));
  EXPECT_FALSE(inBox(135, 20));
  EXPECT_FALSE(bmp->released);
  EXPECT_EQ(bmp->pixels, kPictureRgba);
  Frame();
  EXPECT_EQ(bmp->pixels, kPictureRgba);
  EXPECT_TRUE(inBox(105, 20));
}

TEST_F(RenderTest, ReleasedPixelsComeBackWhenTheRendererGoes) {
  auto* root = Root(64, 32, 64, 32);
  auto bmp = DecodedPicture();
  ASSERT_NE(bmp, nullptr);
  auto img = gui::New<gui::Image>();
  img->set_texture(std::make_shared<gui::Texture>(bmp));
  img->SetSize(32, 16);
  root->AddChild(img);
  Frame();
  ASSERT_TRUE(bmp->released);
  // A new target (another offscreen size) makes a new renderer; the old uploads go.
  root->SetOffscreenSize(80, 40);
  gui::Renderer::Reset();
  EXPECT_FALSE(bmp->released);
  EXPECT_EQ(bmp->pixels, kPictureRgba);
  EXPECT_EQ(gui::Renderer::uploadCount(), 0);
  auto f = Frame();
  EXPECT_EQ(At(*f, 4, 4).b, 255);
  EXPECT_TRUE(bmp->released);
}

TEST_F(RenderTest, RenderedTextKeepsDrawingFromItsUploadAndANewTextReplacesIt) {
  auto* root = Root(200, 100, 200, 100);
  auto text = gui::New<gui::Text>();
  gui::TextFormat fmt;
  fmt.size = 24;
  fmt.color = gui::Color::White();
  text->set_textFormat(fmt);
  text->set_text("正在检查资源");
  root->AddChild(text);
  auto Lit = [&](const gui::Bitmap& f) {
    int lit = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x) lit += At(f, x, y).r > 128;
    return lit;
  };
  const int first = Lit(*Frame());
  EXPECT_GT(first, 300);
  auto rendered = text->textField()->RenderedText();
  ASSERT_TRUE(rendered && rendered->bitmap());
  EXPECT_TRUE(rendered->bitmap()->released);
  rendered.reset();
  const int uploads = gui::Renderer::uploadCount();
  // Hidden for longer than idle uploads last: drawn the same when shown again.
  text->set_visible(false);
  Step(200);
  text->set_visible(true);
  EXPECT_EQ(Lit(*Frame()), first);
  // A shorter text: drawn anew, and the old text's upload is gone by the next frame.
  text->set_text("正在");
  const int second = Lit(*Frame());
  EXPECT_GT(second, 50);
  EXPECT_LT(second, first);
  Step(1);
  EXPECT_EQ(gui::Renderer::uploadCount(), uploads);
}

TEST_F(RenderTest, UploadsFollowTheirBitmapsAndNewPixelsReplaceOld) {
  auto* root = Root(64, 32, 64, 32);
  // Two bitmaps made field by field (version 0 both): each draws its own pixels.
  auto MakeFlat = [](uint8_t r, uint8_t g, uint8_t b) {
    auto bmp = std::make_shared<gui::Bitmap>();
    bmp->width = bmp->height = 1;
    bmp->pixels = {r, g, b, 255};
    bmp->releasable = true;
    return bmp;
  };
  auto left = std::make_shared<gui::Texture>(MakeFlat(255, 0, 0));
  auto right = std::make_shared<gui::Texture>(MakeFlat(0, 255, 0));
  auto a = gui::New<gui::Image>(), b = gui::New<gui::Image>();
  a->set_texture(left);
  a->SetSize(32, 32);
  b->set_texture(right);
  b->SetSize(32, 32);
  b->SetPosition(32, 0);
  root->AddChild(a);
  root->AddChild(b);
  auto f = Frame();
  EXPECT_EQ(At(*f, 10, 10).r, 255);
  EXPECT_EQ(At(*f, 40, 10).g, 255);
  const int uploads = gui::Renderer::uploadCount();
  EXPECT_GE(uploads, 2);

  // New pixels for a root texture (a package reload): drawn at the next frame.
  right->ReplaceBitmap(MakeFlat(0, 0, 255));
  auto g = Frame();
  EXPECT_EQ(At(*g, 40, 10).b, 255);
  EXPECT_EQ(At(*g, 40, 10).g, 0);
  // The old bitmap is gone, and its upload with it.
  Step(1);
  EXPECT_EQ(gui::Renderer::uploadCount(), uploads);

  // A disposed texture lets its pixels go: its upload goes at the next frame.
  root->RemoveChild(a.get());
  a.reset();
  left->Dispose();
  Step(2);
  EXPECT_EQ(gui::Renderer::uploadCount(), uploads - 1);
}

}  // namespace
