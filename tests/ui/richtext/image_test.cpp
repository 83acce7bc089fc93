// Inline images of the rich text field, loaded through the load manager from real PNG files:
// their place in a line, the second layout when they arrive, and reused image items.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/toolkit/toolkit.h"
#include "resources/resources_fixture.h"
#include "ui/components/ui_classes.h"
#include "ui/components/z_component.h"
#include "ui/components/z_loader.h"
#include "ui/richtext/rich_text_class.h"
#include "ui/richtext/z_rich_text_field.h"

namespace Zarvo {
namespace {

using zarvo::test::PngBytes;
using zarvo::test::ResourcesTest;

// Takes rich text fields through the two layouts an inline image needs: one with an empty loader
// at 0 x 0, another once the picture has arrived. A test builds a field with Field(), gives it
// markup, lays it out with ensureSizeCorrect(), waits in StepUntilFinished(), then lays it out
// again and compares items, records and sizes. The fields of this fixture's own tests stay off the
// stage, so a pending layout waits until the test asks for it. The screenshot fixture further down
// derives from this one and puts its field on the stage instead.
class RichTextImageTest : public ResourcesTest {
 protected:
  void SetUp() override {
    ResourcesTest::SetUp();
    RegisterUiClasses();
    RegisterRichTextClass();
    // Images in the data folder's cache, as downloaded images are.
    PutLocal("img/a40.png", PngBytes(40, 40, 0xff0000ff));
  }

  // The format is changed on a copy and handed back through the setter. Size 20 matters to the
  // tests below: it keeps a text line lower than the 40 pixel image.
  std::shared_ptr<ZRichTextField> Field() {
    auto field = gui::New<ZRichTextField>();
    auto format = field->textFormat();
    format.size = 20;
    field->set_textFormat(format);
    return field;
  }

  // Throws when i is out of range, and gives null when the item there is of another kind, so a
  // test can tell a wrong item type from a wrong index.
  static GRichTextFieldItemTextSprite* Sprite(const ZRichTextField& field, size_t i) {
    return dynamic_cast<GRichTextFieldItemTextSprite*>(field.items().at(i).get());
  }
  static float Y(const GRichTextFieldItemBase& item) { return item.getView()->y(); }
};

TEST_F(RichTextImageTest, ArrivingImageCausesExactlyOneMoreLayout) {
  auto field = Field();
  field->set_text("a<img>img/a40.png</img>b");
  field->ensureSizeCorrect();
  // Taken as a baseline, since the test is about one layout more and not about how many the first
  // pass needed.
  const int first = field->layoutCount();
  ASSERT_EQ(field->items().size(), 3u);
  auto* sprite = Sprite(*field, 1);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->width(), 0) << "a new loader is placed at 0 x 0 first";
  ASSERT_TRUE(StepUntilFinished("img/a40.png"));
  // The arrival only marks the field as changed; the layout itself runs in the next
  // ensureSizeCorrect().
  EXPECT_TRUE(field->isChange());
  field->ensureSizeCorrect();
  EXPECT_EQ(field->layoutCount(), first + 1);
  // Neither another request nor three idle steps may lay out again. An image that marked the field
  // as changed on every layout would raise the count here.
  field->ensureSizeCorrect();
  Step(3);
  EXPECT_EQ(field->layoutCount(), first + 1) << "no further layout";
  // Looked up again, so the checks hold for whatever item the second layout put at index 1.
  sprite = Sprite(*field, 1);
  EXPECT_EQ(sprite->width(), 40);
  EXPECT_EQ(sprite->height(), 40);
  EXPECT_EQ(field->infos()[1]->width, 40) << "the record counts the image's width";
  EXPECT_EQ(sprite->loader()->url(), "img/a40.png");
  EXPECT_FLOAT_EQ(field->items()[2]->getView()->x(),
                  field->items()[0]->width() + 40) << "b follows the image";
}

TEST_F(RichTextImageTest, FortyPixelImageInATwentyPixelLine) {
  auto field = Field();
  field->set_text("a<img>img/a40.png</img>\nb<img>img/a40.png</img>");
  field->ensureSizeCorrect();
  // Both images share one URL, so a single wait covers the two loaders.
  ASSERT_TRUE(StepUntilFinished("img/a40.png"));
  field->ensureSizeCorrect();
  ASSERT_EQ(field->items().size(), 4u);
  const auto& a = *field->items()[0];
  const auto& image1 = *field->items()[1];
  const auto& b = *field->items()[2];
  const auto& image2 = *field->items()[3];
  ASSERT_EQ(image1.height(), 40);
  ASSERT_EQ(image2.height(), 40);
  const float h = a.height();
  // The positions below hold only for an image taller than its text.
  ASSERT_LT(h, 40);
  const float spacing = static_cast<float>(field->textFormat().lineSpacing);
  EXPECT_FLOAT_EQ(Y(a), 0) << "line 1: the text's top is the line's top";
  EXPECT_FLOAT_EQ(Y(image1), (h - 40) * 0.5f) << "the image starts above it";
  const float line2 = (40 + h) * 0.5f + spacing;
  EXPECT_FLOAT_EQ(Y(b), line2 + (40 - h) * 0.5f) << "line 2: the text is centred";
  EXPECT_FLOAT_EQ(Y(image2), line2) << "the image at the line's top";
  EXPECT_FLOAT_EQ(field->rawHeight(), line2 + 40 + spacing);
}

TEST_F(RichTextImageTest, ReusedImageItemThatStopsEarlyShowsNothing) {
  auto field = Field();
  field->set_text("<img>img/a40.png</img>");
  field->ensureSizeCorrect();
  ASSERT_TRUE(StepUntilFinished("img/a40.png"));
  field->ensureSizeCorrect();
  auto* shown = Sprite(*field, 0);
  ASSERT_EQ(shown->loader()->url(), "img/a40.png");
  field->set_text("<img>ui://NoSuchPackage/NoSuchItem</img>");
  field->ensureSizeCorrect();
  auto* reused = Sprite(*field, 0);
  // Without the same item the checks below would prove nothing, as a fresh loader is empty anyway.
  // The old pointer is only compared here, not followed.
  ASSERT_EQ(reused, shown) << "the free item came back";
  EXPECT_EQ(reused->loader()->url(), "") << "no picture of another text";
  EXPECT_EQ(reused->width(), 0);
  EXPECT_EQ(reused->height(), 0);
  EXPECT_EQ(reused->loader()->texture(), nullptr);
}

TEST_F(RichTextImageTest, LateImageOfAnOldTextNeverReachesTheNewRecords) {
  auto field = Field();
  field->set_text("<img>img/a40.png</img>");
  field->ensureSizeCorrect();
  // A new text before the image arrived; the field is not on the stage, so it waits.
  field->set_text("xyz");
  ASSERT_TRUE(StepUntilFinished("img/a40.png"));
  Step(2);
  // A width of -1 means not measured yet, so this loop has to run before ensureSizeCorrect(). The
  // old image was record 0, which is now x: an arrival that still wrote by index would leave 40
  // there.
  for (auto& info : field->infos()) EXPECT_EQ(info->width, -1) << info->txt;
  field->ensureSizeCorrect();
  ASSERT_EQ(field->items().size(), 1u);
  EXPECT_LT(field->rawWidth(), 60) << "laid out with the measured widths of x, y, z";
}

TEST_F(RichTextImageTest, MissingImageCountsZeroWide) {
  auto field = Field();
  field->set_text("a<img>img/missing.png</img>b");
  field->ensureSizeCorrect();
  const float before = field->rawWidth();
  // A load that fails also counts as finished; the wait does not tell success from failure.
  ASSERT_TRUE(StepUntilFinished("img/missing.png", 6000));
  field->ensureSizeCorrect();
  EXPECT_EQ(Sprite(*field, 1)->width(), 0);
  // The image counted 0 in the first layout too, so its failure must not move the text after it.
  EXPECT_EQ(field->rawWidth(), before);
}

}  // namespace
}  // namespace Zarvo

namespace Zarvo {
namespace {

// A chat panel drawn headless: styled text, a link, an emote (a script's stand-in animation: a
// yellow square) and an inline image, each found on its pixels. The picture is kept as
// chat_panel.png in the test's data folder (and in $ZARVO_SCREENSHOT_DIR when that is set).
class RichTextScreenshotTest : public RichTextImageTest {
 protected:
  // Whole screen pixels; x1 and y1 lie just outside the box, as the loops in Count() stop before
  // them.
  struct Box {
    int x0, y0, x1, y1;
  };
  // Maps two opposite corners to the stage, then scales them to pixels and cuts off the fraction:
  // at scale 1.5 a corner at 20.5 gives 30.
  Box ScreenBox(const GRichTextFieldItemBase& item) {
    const auto* view = item.getView();
    const float s = gui::Stage::Inst()->contentScale();
    const gui::Vec2 a = view->LocalToGlobal({0, 0});
    const gui::Vec2 b = view->LocalToGlobal({view->width(), view->height()});
    return {static_cast<int>(a.x * s), static_cast<int>(a.y * s), static_cast<int>(b.x * s),
            static_cast<int>(b.y * s)};
  }
  // Pixels in the box whose colour is near (r, g, b).
  static int Count(const gui::Bitmap& f, Box box, int r, int g, int b) {
    int n = 0;
    // Clipped to the frame, so an item that reaches past the edge reads no pixels outside the
    // bitmap.
    for (int y = std::max(0, box.y0); y < std::min(f.height, box.y1); ++y) {
      for (int x = std::max(0, box.x0); x < std::min(f.width, box.x1); ++x) {
        const uint8_t* p = f.at(x, y);
        // Each channel may be off by up to 59, which admits softened glyph edges: for 0xFF that is
        // 196 to 255. The 0x20 background stays far from the bright channels looked for.
        if (std::abs(p[0] - r) < 60 && std::abs(p[1] - g) < 60 && std::abs(p[2] - b) < 60) ++n;
      }
    }
    return n;
  }
};

TEST_F(RichTextScreenshotTest, ChatPanelShowsStyledLinesEmotesImagesAndLinks) {
  PutLocal("img/blue.png", PngBytes(24, 24, 0x0000ffff));
  auto* root = gui::Stage::Inst();
  root->SetOffscreenSize(480, 200);
  root->SetContentScale(480, 200);
  auto panel = gui::New<ZComponent>();
  auto back = gui::New<gui::Graph>();
  back->DrawRect(480, 200, 0, gui::Color::Black(), gui::Color::FromRgb(0x202020));
  panel->AddChild(back);
  root->AddChild(panel);

  // Set on the class, not on one field, and before the text is laid out, since the emote asks for
  // its animation then.
  ZRichTextField::LinkAnimActionPlay = [](const std::shared_ptr<ZComponent>& c, const std::string&) {
    auto square = gui::New<gui::Graph>();
    square->DrawRect(30, 30, 0, gui::Color::Black(), gui::Color::FromRgb(0xFFFF00));
    c->AddChild(square);
  };
  auto field = Field();
  auto format = field->textFormat();
  format.color = gui::Color::White();
  field->set_textFormat(format);
  field->set_autoSize(gui::AutoSize::Height);
  // 440 leaves a margin of 20 on both sides of the 480 pixel panel; the height grows with the
  // text.
  field->SetSize(440, 0);
  field->SetPosition(20, 20);
  field->set_text(
      "<font color='#FF3030' bold='1'>[World]</font> Ann: who sells <a type='item' "
      "params='1001'>[Dragon Sword]</a>?<face>smile</face><br>"
      "<font color='#30A0FF'>[Guild]</font> Bob: here <img>img/blue.png</img> ok");
  panel->AddChild(field);
  ASSERT_TRUE(StepUntilFinished("img/blue.png"));
  // Gives the layout caused by the image, and the drawing of it, time to reach the last frame.
  Step(2);
  auto frame = gui::Renderer::LastFrame();
  ASSERT_NE(frame, nullptr);

  ASSERT_EQ(field->items().size(), 9u);
  EXPECT_GT(Count(*frame, ScreenBox(*field->items()[0]), 0xFF, 0x30, 0x30), 10) << "red channel tag";
  EXPECT_GT(Count(*frame, ScreenBox(*field->items()[1]), 0xFF, 0xFF, 0xFF), 10) << "white text";
  EXPECT_GT(Count(*frame, ScreenBox(*field->items()[2]), 0x46, 0xF5, 0x09), 10) << "green link";
  // The square has 30 x 30 = 900 pixels and the image below 24 x 24 = 576, so both limits leave
  // room for edges lost to rounding.
  EXPECT_GT(Count(*frame, ScreenBox(*field->items()[4]), 0xFF, 0xFF, 0x00), 600) << "emote";
  EXPECT_GT(Count(*frame, ScreenBox(*field->items()[7]), 0x00, 0x00, 0xFF), 400) << "image";
  EXPECT_EQ(field->items()[5]->line(), 2);

  const auto shot = data() / "chat_panel.png";
  ASSERT_TRUE(gui::Renderer::SaveLastFrame(shot.string()));
  EXPECT_GT(std::filesystem::file_size(shot), 1000u);
  if (const char* dir = std::getenv("ZARVO_SCREENSHOT_DIR")) {
    std::filesystem::copy_file(shot, std::filesystem::path(dir) / "chat-panel.png",
                               std::filesystem::copy_options::overwrite_existing);
  }
}

}  // namespace
}  // namespace Zarvo
