// Inline images of the rich text field, loaded through the load manager from real PNG files:
// their place in a line, the second layout when they arrive, and reused image items.
#include <gtest/gtest.h>

#include "platform/toolkit/toolkit.h"
#include "resources/resources_fixture.h"
#include "ui/components/ui_classes.h"
#include "ui/components/z_loader.h"
#include "ui/richtext/rich_text_class.h"
#include "ui/richtext/z_rich_text_field.h"

namespace Zarvo {
namespace {

using zarvo::test::PngBytes;
using zarvo::test::ResourcesTest;

class RichTextImageTest : public ResourcesTest {
 protected:
  void SetUp() override {
    ResourcesTest::SetUp();
    RegisterUiClasses();
    RegisterRichTextClass();
    // Images in the data folder's cache, as downloaded images are.
    PutLocal("img/a40.png", PngBytes(40, 40, 0xff0000ff));
  }

  std::shared_ptr<ZRichTextField> Field() {
    auto field = gui::New<ZRichTextField>();
    auto format = field->textFormat();
    format.size = 20;
    field->set_textFormat(format);
    return field;
  }

  static GRichTextFieldItemTextSprite* Sprite(const ZRichTextField& field, size_t i) {
    return dynamic_cast<GRichTextFieldItemTextSprite*>(field.items().at(i).get());
  }
  static float Y(const GRichTextFieldItemBase& item) { return item.getView()->y(); }
};

TEST_F(RichTextImageTest, ArrivingImageCausesExactlyOneMoreLayout) {
  auto field = Field();
  field->set_text("a<img>img/a40.png</img>b");
  field->ensureSizeCorrect();
  const int first = field->layoutCount();
  ASSERT_EQ(field->items().size(), 3u);
  auto* sprite = Sprite(*field, 1);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->width(), 0) << "a new loader is placed at 0 x 0 first";
  ASSERT_TRUE(StepUntilFinished("img/a40.png"));
  EXPECT_TRUE(field->isChange());
  field->ensureSizeCorrect();
  EXPECT_EQ(field->layoutCount(), first + 1);
  field->ensureSizeCorrect();
  Step(3);
  EXPECT_EQ(field->layoutCount(), first + 1) << "no further layout";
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
  ASSERT_TRUE(StepUntilFinished("img/missing.png", 6000));
  field->ensureSizeCorrect();
  EXPECT_EQ(Sprite(*field, 1)->width(), 0);
  EXPECT_EQ(field->rawWidth(), before);
}

}  // namespace
}  // namespace Zarvo
