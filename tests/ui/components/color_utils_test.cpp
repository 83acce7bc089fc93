/*
 * Checks the conversion between HTML colour texts and Color values, and the cache that GetColor
 * fills on the way. The cache outlives single calls and is keyed by the exact text; tests that
 * count its entries rely on starting with an empty one.
 */
#include "ui/components/color_utils.h"

#include <gtest/gtest.h>

#include "support/engine_fixture.h"

namespace Zarvo {
namespace {

using ColorUtilsTest = zarvo::test::EngineTest;

struct ParseCase {
  const char* text;
  Color expected;
};

// Three digits are doubled, so "#369" equals "#336699". Six digits give alpha 1, and eight carry
// alpha in the last pair: 80 in "#00ff0080" is 128 / 255, about 0.5.
TEST_F(ColorUtilsTest, ParsesTheAcceptedNotations) {
  const ParseCase cases[] = {
      {"#ffffff", {1, 1, 1, 1}},
      {"#FF0000", {1, 0, 0, 1}},
      {"#336699", {0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1}},
      {"#00ff0080", {0, 1, 0, 0x80 / 255.0f}},
      {"#0000FF00", {0, 0, 1, 0}},
      {"#f00", {1, 0, 0, 1}},
      {"#369", {0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Color got = ColorUtils::GetColor(std::string_view(c.text));
    EXPECT_FLOAT_EQ(got.r, c.expected.r);
    EXPECT_FLOAT_EQ(got.g, c.expected.g);
    EXPECT_FLOAT_EQ(got.b, c.expected.b);
    EXPECT_FLOAT_EQ(got.a, c.expected.a);
  }
}

// ParseHtml reports a bad text as no value, whereas GetColor turns it into transparent black and
// stores that result under the text. Wrong lengths, a missing "#", a non-hex digit and a trailing
// space are all refused.
TEST_F(ColorUtilsTest, TextsItDoesNotAcceptAreTheAllZeroColourAndCached) {
  const char* bad[] = {"red", "#12", "#12345", "#1234567", "#gg0000", "ffffff", "#",
                       "#ffffff ", "#123456789", "rgb(1,2,3)"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ColorUtils::ParseHtml(text).has_value());
    EXPECT_EQ(ColorUtils::GetColor(std::string_view(text)), (Color{0, 0, 0, 0}));
    ASSERT_EQ(ColorUtils::_Dic().count(text), 1u);
    EXPECT_EQ(ColorUtils::_Dic().at(text), (Color{0, 0, 0, 0}));
  }
}

// Having no text is different from having a bad one: the result is opaque white, not the all-zero
// colour, and no entry is made.
TEST_F(ColorUtilsTest, EmptyOrNoneIsWhiteAndNotCached) {
  EXPECT_EQ(ColorUtils::GetColor(std::string_view("")), Color::White());
  EXPECT_EQ(ColorUtils::GetColor(std::optional<std::string>()), Color::White());
  EXPECT_TRUE(ColorUtils::_Dic().empty());
}

TEST_F(ColorUtilsTest, CacheComparesTextsExactlyAndServesStoredColour) {
  ColorUtils::GetColor(std::string_view("#ffffff"));
  ColorUtils::GetColor(std::string_view("#FFFFFF"));
  ColorUtils::GetColor(std::string_view("#ffffff"));
  // Three calls leave two entries, since upper and lower case are separate keys even though both
  // mean white.
  EXPECT_EQ(ColorUtils::_Dic().size(), 2u);
  // What is cached is what is served: a changed entry proves the second call reads the cache.
  ColorUtils::_Dic()["#ffffff"] = Color{0.5f, 0.5f, 0.5f, 1};
  EXPECT_EQ(ColorUtils::GetColor(std::string_view("#ffffff")), (Color{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(ColorUtils::GetColor(std::string_view("#FFFFFF")), Color::White());
}

TEST_F(ColorUtilsTest, CacheStartsEmptyAfterAFreshStart) {
  ColorUtils::GetColor(std::string_view("#123456"));
  // Makes sure there is an entry to lose before the restart; otherwise the final check would pass
  // without any clearing.
  ASSERT_EQ(ColorUtils::_Dic().size(), 1u);
  RestartEngine();
  EXPECT_TRUE(ColorUtils::_Dic().empty());
}

struct HtmlCase {
  Color color;
  const char* expected;
};

// Each channel is limited, multiplied by 255 and rounded, with halves going to the even neighbour.
// Rounding halves up would turn 0.5 into 1 and 2.5 into 3. In the last case 2 becomes FF, -1
// becomes 00, and 0.997 gives 254.2, which is FE.
TEST_F(ColorUtilsTest, HtmlTextIsUpperCaseRgbRoundedHalfToEven) {
  const HtmlCase cases[] = {
      {{1, 1, 1, 1}, "#FFFFFF"},
      {{0.2f, 0.4f, 0.6f, 1}, "#336699"},
      {{0, 0, 0, 1}, "#000000"},
      {{0, 0, 0, 0}, "#000000"},             // alpha is not written
      {{0.5f, 0, 0, 1}, "#800000"},          // 127.5 -> 128 (even)
      {{0.5f / 255.0f, 0, 0, 1}, "#000000"},  // 0.5 -> 0 (even)
      {{1.5f / 255.0f, 0, 0, 1}, "#020000"},  // 1.5 -> 2 (even)
      {{2.5f / 255.0f, 0, 0, 1}, "#020000"},  // 2.5 -> 2 (even)
      {{2, -1, 0.997f, 1}, "#FF00FE"},        // limited to 0..255
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(ColorUtils::GetColorHtml(c.color), c.expected);
  }
}

TEST_F(ColorUtilsTest, HtmlTextOfAParsedColourGivesTheSameDigits) {
  // The samples are in upper case because the output is. Dividing by 255 and multiplying back may
  // miss the whole number slightly in float, and rounding brings it back; 7F, 80 and 81 probe the
  // middle of the range.
  for (const char* text : {"#000000", "#FFFFFF", "#7F8081", "#0A0B0C", "#FE01EF"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ColorUtils::GetColorHtml(ColorUtils::GetColor(std::string_view(text))), text);
  }
}

}  // namespace
}  // namespace Zarvo
