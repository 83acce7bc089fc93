/*
 * Checks the text classes: how ZTextField keeps a colour text beside the actual colour, how font
 * settings reach the low-level field, and when ZTextFieldA and ZContainer run their callbacks. The
 * colour text and the colour can drift apart, because setting the colour directly does not update
 * a text already kept.
 */
#include <gtest/gtest.h>

#include "platform/toolkit/stage.h"
#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"
#include "ui/components/z_text_field.h"
#include "ui/components/z_text_support.h"

namespace Zarvo {
namespace {

using TextComponentsTest = zarvo::test::EngineTest;

TEST_F(TextComponentsTest, NewTextReadsItsColourAsHtmlAndKeepsIt) {
  auto text = gui::New<ZTextField>();
  EXPECT_FALSE(text->_yColor.has_value());
  EXPECT_EQ(text->yColor(), "#000000");
  // Reading the colour text has stored it, so the getter changes state: it was empty before the
  // call.
  EXPECT_EQ(text->_yColor, std::optional<std::string>("#000000"));
  // Derived only while none is kept: a direct colour change leaves the kept text.
  text->set_color(gui::Color{1, 0, 0, 1});
  EXPECT_EQ(text->yColor(), "#000000");

  auto red = gui::New<ZTextField>();
  red->set_color(gui::Color{1, 0, 0, 1});
  // A text derived from the colour has upper-case digits, while one that was set is returned
  // exactly as given.
  EXPECT_EQ(red->yColor(), "#FF0000");
}

TEST_F(TextComponentsTest, YColorWritesTheParsedColourAndKeepsTheGivenText) {
  auto text = gui::New<ZTextField>();
  text->set_yColor(std::string("#ff8000"));
  EXPECT_EQ(text->yColor(), "#ff8000");
  EXPECT_FLOAT_EQ(text->color().r, 1.0f);
  // The green part 0x80 is 128, so the channel is 128 / 255, about 0.502.
  EXPECT_FLOAT_EQ(text->color().g, 128 / 255.0f);
  EXPECT_FLOAT_EQ(text->textFormat().color.b, 0.0f);
  // An equal text changes nothing, even after a direct colour change.
  text->set_color(gui::Color{0, 0, 1, 1});
  // The comparison is with the kept text, not with the current colour, so the blue stays.
  text->set_yColor(std::string("#ff8000"));
  EXPECT_EQ(text->color(), (gui::Color{0, 0, 1, 1}));
}

TEST_F(TextComponentsTest, YColorNoneStoresNoneAndColoursBlack) {
  auto text = gui::New<ZTextField>();
  text->set_yColor(std::string("#00ff00"));
  text->set_yColor(std::nullopt);
  EXPECT_FALSE(text->_yColor.has_value());
  EXPECT_EQ(text->color(), gui::Color::Black());
  // An unparsable text is the all-zero colour.
  text->set_yColor(std::string("green"));
  EXPECT_EQ(text->color(), (gui::Color{0, 0, 0, 0}));
}

TEST_F(TextComponentsTest, FontSizeAndFontGoThroughTheDefaultFormat) {
  auto text = gui::New<ZTextField>();
  text->set_text("Hello");
  // Measured at the default size, so the growth after set_fontSize shows that the new size reached
  // the layout and not just the stored format.
  const float before = text->textField()->textHeight();
  text->set_fontSize(40);
  EXPECT_EQ(text->fontSize(), 40);
  EXPECT_EQ(text->textFormat().size, 40);
  EXPECT_GT(text->textField()->textHeight(), before);
  text->set_font("default");
  EXPECT_EQ(text->font(), "default");
  EXPECT_EQ(text->textField()->textFormat().font, "default");
}

TEST_F(TextComponentsTest, TextIsNotTouchable) {
  EXPECT_FALSE(gui::New<ZTextField>()->touchable());
}

TEST_F(TextComponentsTest, LowLevelFieldReportsRebuiltLinesAndAutoSizeWrites) {
  auto field = std::make_shared<ZTextFieldA>();
  int rebuilt = 0, autoSized = 0;
  field->func = [&] { ++rebuilt; };
  field->func1 = [&] { ++autoSized; };
  field->set_text("one line");
  field->textWidth();  // lays the text out
  EXPECT_GE(rebuilt, 1);
  // Compared with the count so far, since one layout may report more than one rebuild.
  const int afterFirst = rebuilt;
  field->set_text("another, longer line");
  field->textWidth();
  EXPECT_GT(rebuilt, afterFirst);

  field->set_autoSize(gui::AutoSize::Height);
  EXPECT_EQ(autoSized, 1);
  EXPECT_EQ(field->autoSize(), gui::AutoSize::Height);
  // Setting the same value again still runs the callback: it reports each write, not each change.
  field->set_autoSize(gui::AutoSize::Height);
  EXPECT_EQ(autoSized, 2);
}

TEST_F(TextComponentsTest, ContainerReportsEachSizeCheck) {
  auto container = std::make_shared<ZContainer>();
  int checks = 0;
  container->EnsureSizeCorrect();  // without a callback: nothing to call
  container->SetSizeChangeFunc([&] { ++checks; });
  container->EnsureSizeCorrect();
  container->EnsureSizeCorrect();
  // The call made before the callback was set is not counted, so only the last two remain.
  EXPECT_EQ(checks, 2);
}

}  // namespace
}  // namespace Zarvo
