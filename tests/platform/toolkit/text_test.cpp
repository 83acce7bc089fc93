// Text measured with a real font (the default CJK-capable one).
#include <gtest/gtest.h>

#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;

class TextTest : public EngineTest {};

gui::TextFormat Format(int size) {
  gui::TextFormat f;
  f.size = size;
  return f;
}

TEST_F(TextTest, ReportedSizeIncludesATwoPixelGutterOnEachSide) {
  auto tf = std::make_shared<gui::TextField>();
  tf->set_textFormat(Format(20));
  tf->set_text("");
  const float emptyW = tf->textWidth();
  EXPECT_FLOAT_EQ(emptyW, 4);
  tf->set_text("正在检查资源");
  const float cjk = tf->textWidth();
  // Six full-width characters of a 20-pixel font: about 20 pixels each, plus 4 of gutter.
  EXPECT_GT(cjk, 6 * 18 + 4);
  EXPECT_LT(cjk, 6 * 22 + 4 + 1);
  EXPECT_GT(tf->textHeight(), 20 + 4 - 1);
  // The gutter is counted once for the whole text, not per character.
  tf->set_text("正");
  const float one = tf->textWidth() - 4;
  EXPECT_NEAR(cjk - 4, 6 * one, 2);
  // With auto-size Both the field is as big as the text.
  EXPECT_FLOAT_EQ(tf->width(), tf->textWidth());
}

TEST_F(TextTest, LargerFontsMeasureWiderAndLinesAddUp) {
  auto small = std::make_shared<gui::TextField>(), big = std::make_shared<gui::TextField>();
  small->set_textFormat(Format(12));
  big->set_textFormat(Format(24));
  small->set_text("Zarvo 42");
  big->set_text("Zarvo 42");
  EXPECT_GT(big->textWidth() - 4, 1.8f * (small->textWidth() - 4));
  auto two = std::make_shared<gui::TextField>();
  two->set_textFormat(Format(12));
  two->set_text("Zarvo 42\nZarvo 42");
  ASSERT_EQ(two->lines().size(), 2u);
  EXPECT_FLOAT_EQ(two->textWidth(), small->textWidth());
  EXPECT_FLOAT_EQ(two->textHeight(), 2 * (small->textHeight() - 4) + 3 + 4);  // line spacing 3
}

TEST_F(TextTest, FixedWidthWrapsAndHeightModeGrows) {
  auto tf = gui::New<gui::Text>();
  tf->set_textFormat(Format(16));
  tf->set_autoSize(gui::AutoSize::Height);
  tf->set_width(100);
  tf->set_text("正在检查资源正在检查资源");  // 12 characters of about 16 pixels: 2 lines or more
  EXPECT_FLOAT_EQ(tf->width(), 100);
  EXPECT_GE(tf->textField()->lines().size(), 2u);
  for (auto& line : tf->textField()->lines()) EXPECT_LE(line.width, 96);
  EXPECT_FLOAT_EQ(tf->height(), tf->textHeight());

  // Both with a maximum width wraps at that width; without one nothing wraps.
  auto both = gui::New<gui::Text>();
  both->set_textFormat(Format(16));
  both->set_text("正在检查资源正在检查资源");
  EXPECT_EQ(both->textField()->lines().size(), 1u);
  both->set_maxWidth(100);
  EXPECT_GE(both->textField()->lines().size(), 2u);
  EXPECT_LE(both->width(), 100 + 4);
}

// Long texts wrap into lines that each fit, at spaces, losing no character: one paragraph of
// 40,000 words, one of 60,000 characters without a space (mixed widths, multi-byte), and one
// of characters too wide for the field. The layout measures prefixes of the rest, never the
// whole rest per line, so texts this long are laid out at all.
TEST_F(TextTest, LongTextsWrapIntoFittingLinesWithoutLosingACharacter) {
  std::string words;
  for (int i = 0; i < 40000; ++i) words += (i % 7 == 0 ? "wide-word " : "ab ");
  std::string solid;
  for (int i = 0; i < 20000; ++i) solid += "雪a.";
  const struct {
    const char* name;
    std::string text;
    float width;
    bool atSpaces;
  } cases[] = {{"words", words, 300, true}, {"no spaces", solid, 300, false}, {"too narrow", solid.substr(0, 3000), 8, false}};
  for (const auto& c : cases) {
    auto tf = gui::New<gui::Text>();
    tf->set_textFormat(Format(16));
    tf->set_autoSize(gui::AutoSize::Height);
    tf->set_width(c.width);
    tf->set_text(c.text);
    const auto& lines = tf->textField()->lines();
    ASSERT_GE(lines.size(), 2u) << c.name << ": " << (lines.empty() ? -1.f : lines[0].width) << " " << tf->textField()->lines().size();
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
      const auto& line = lines[i];
      // A line holds one character at least, and only one when that one is too wide.
      if (line.text.size() > 3) EXPECT_LE(line.width, c.width - 4) << c.name << " line " << i;
      if (c.atSpaces && i + 1 < lines.size()) EXPECT_EQ(c.text[joined.size() + line.text.size()], ' ') << c.name;
      joined += line.text;
      if (c.atSpaces && i + 1 < lines.size()) joined += ' ';
    }
    std::string expected = c.text;
    while (!expected.empty() && expected.back() == ' ') expected.pop_back();
    while (!joined.empty() && joined.back() == ' ') joined.pop_back();
    EXPECT_TRUE(joined == expected) << c.name << ": " << joined.size() << " of " << expected.size() << " bytes";
  }
}

TEST_F(TextTest, ShrinkKeepsTheSizeAndFitsTheText) {
  auto tf = gui::New<gui::Text>();
  tf->set_autoSize(gui::AutoSize::Shrink);
  tf->SetSize(60, 30);
  tf->set_textFormat(Format(30));
  tf->set_text("正在检查资源");
  EXPECT_FLOAT_EQ(tf->width(), 60);
  EXPECT_FLOAT_EQ(tf->height(), 30);
  EXPECT_LE(tf->textWidth(), 60);
}

// A font size from a package or a script of a billion: shrinking halves its way down to the
// largest size that fits instead of trying every size below.
TEST_F(TextTest, ShrinkFromAHugeFontSizeFindsTheLargestSizeThatFits) {
  auto tf = gui::New<gui::Text>();
  tf->set_autoSize(gui::AutoSize::Shrink);
  tf->SetSize(60, 30);
  tf->set_textFormat(Format(1 << 30));
  tf->set_text("正在检查资源");
  EXPECT_LE(tf->textWidth(), 60);
  EXPECT_LE(tf->textHeight(), 30);
  // The same size as shrinking from a small size gives.
  auto small = gui::New<gui::Text>();
  small->set_autoSize(gui::AutoSize::Shrink);
  small->SetSize(60, 30);
  small->set_textFormat(Format(30));
  small->set_text("正在检查资源");
  EXPECT_FLOAT_EQ(tf->textWidth(), small->textWidth());
}

TEST_F(TextTest, TemplateVariablesAreSubstituted) {
  auto tf = gui::New<gui::Text>();
  tf->set_text("{name=guest} has {count} items");
  EXPECT_EQ(tf->textField()->text(), "{name=guest} has {count} items");  // no variables yet
  tf->SetVar("count", "3");
  tf->FlushVars();
  EXPECT_EQ(tf->textField()->text(), "guest has 3 items");
  tf->SetVar("name", "Ann");
  tf->FlushVars();
  EXPECT_EQ(tf->textField()->text(), "Ann has 3 items");
}

TEST_F(TextTest, CallbacksReportRebuiltLines) {
  auto tf = std::make_shared<gui::TextField>();
  int rebuilt = 0;
  tf->onLinesRebuilt = [&] { ++rebuilt; };
  tf->set_text("a");
  tf->set_text("b");
  EXPECT_EQ(rebuilt, 2);
  EXPECT_NE(tf->RenderedText(), nullptr);
}

}  // namespace
