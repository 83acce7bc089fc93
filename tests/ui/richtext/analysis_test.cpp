// The markup reader: records of markup texts in both modes, attributes, formats, widths, and
// what hostile or malformed input turns into.
#include <gtest/gtest.h>

#include <set>

#include "support/engine_fixture.h"
#include "ui/components/color_utils.h"
#include "ui/richtext/g_rich_text_field_util.h"

namespace Zarvo {
namespace {

using zarvo::test::EngineTest;

// "T:a|T:\n|L:Go|S:url|F:name#2": kind, text (newline written as \n), face index.
std::string Describe(const GRichTextAnalysisList& list) {
  std::string out;
  for (auto& info : list) {
    if (!out.empty()) out += '|';
    switch (info->type) {
      case GRichTextFieldEnum::TEXT: out += "T:"; break;
      case GRichTextFieldEnum::TEXT_LINK: out += "L:"; break;
      case GRichTextFieldEnum::SPRITE: out += "S:"; break;
      case GRichTextFieldEnum::FACE: out += "F:"; break;
    }
    // A newline is printed as a backslash and an n, which is also how a record holding those two
    // characters looks. Expected strings therefore write \\n for both.
    for (char c : info->txt) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    if (info->type == GRichTextFieldEnum::FACE) out += "#" + std::to_string(info->index);
  }
  return out;
}

// One markup text with the records expected in each mode. The name becomes part of the test's
// name, so it must be unique and made of letters, digits or underscores.
struct MarkupCase {
  const char* name;
  const char* text;
  const char* characters;  // records in character mode
  const char* lines;       // records in whole-line mode
};

// In character mode plain and font text gives one record per character, in whole-line mode one per
// run between breaks; links, images and faces are one record in both. An element ends at the first
// closing tag of whatever name, which is why NoNesting leaves "</font>" over as text. A real
// newline inside an element stops it from matching, while an escaped one does not. Face indexes
// also count an empty face that gives no record: x is 0, y is 2.
const MarkupCase kCases[] = {
    {"BrTag", "a<br>b", "T:a|T:\\n|T:b", "T:a|T:\\n|T:b"},
    {"BrSlashTag", "a<br/>b", "T:a|T:\\n|T:b", "T:a|T:\\n|T:b"},
    {"EscapedBreak", "a\\nb", "T:a|T:\\n|T:b", "T:a|T:\\n|T:b"},
    {"RealNewline", "a\nb", "T:a|T:\\n|T:b", "T:a|T:\\n|T:b"},
    {"UpperCaseBrIsText", "a<BR>b", "T:a|T:<|T:B|T:R|T:>|T:b", "T:a<BR>b"},
    {"FontSpan", "<font color='#FF0000'>xy</font>", "T:x|T:y", "T:xy"},
    {"EscapeInFontSpan", "<font color='#FF0000'>x\\ny</font>", "T:x|T:\\n|T:y",
     "T:x|T:\\n|T:y"},
    {"UnknownElementIsText", "<b>x</b>", "T:<|T:b|T:>|T:x|T:<|T:/|T:b|T:>", "T:<b>x</b>"},
    {"NoNesting", "<font color='#FF0000'>a<a type='t'>b</a></font>",
     "T:a|T:<|T:a|T: |T:t|T:y|T:p|T:e|T:=|T:'|T:t|T:'|T:>|T:b|T:<|T:/|T:f|T:o|T:n|T:t|T:>",
     "T:a<a type='t'>b|T:</font>"},
    {"Link", "<a type='t' params='p'>Go</a>", "L:Go", "L:Go"},
    {"LinkKeepsEscapedBreak", "<a type='t'>x\\ny</a>", "L:x\\ny", "L:x\\ny"},
    {"TextAroundLink", "ab<a type='t'>Go</a>c", "T:a|T:b|L:Go|T:c", "T:ab|L:Go|T:c"},
    {"Faces", "<face>x</face><face></face><face>y</face>", "F:x#0|F:y#2", "F:x#0|F:y#2"},
    {"EmptyImage", "<img></img>", "", ""},
    {"EmptyLink", "a<a type='t'></a>b", "T:a|T:b", "T:a|T:b"},
    {"Image", "<img>res/ui/icon.png</img>", "S:res/ui/icon.png", "S:res/ui/icon.png"},
    {"MissingOwnClosingTag", "<a type='t'>x <font>y</font>", "L:x <font>y", "L:x <font>y"},
    {"BrokenByNewline", "<font color='#FF0000'>a\nb</font>",
     "T:<|T:f|T:o|T:n|T:t|T: |T:c|T:o|T:l|T:o|T:r|T:=|T:'|T:#|T:F|T:F|T:0|T:0|T:0|T:0|T:'|T:>|T:a|"
     "T:\\n|T:b|T:<|T:/|T:f|T:o|T:n|T:t|T:>",
     "T:<font color='#FF0000'>a|T:\\n|T:b</font>"},
    {"Unclosed", "<font>ab", "T:<|T:f|T:o|T:n|T:t|T:>|T:a|T:b", "T:<font>ab"},
    {"Emoji", "a\xF0\x9F\x98\x80" "b", "T:a|T:\xF0\x9F\x98\x80|T:b", "T:a\xF0\x9F\x98\x80" "b"},
    {"Cjk", "\xE4\xB8\xAD\xE6\x96\x87", "T:\xE4\xB8\xAD|T:\xE6\x96\x87", "T:\xE4\xB8\xAD\xE6\x96\x87"},
    {"CjkBeyondTheBasicPlane", "\xF0\xA0\x80\x80!", "T:\xF0\xA0\x80\x80|T:!",
     "T:\xF0\xA0\x80\x80!"},
    {"InvalidUtf8", "a\xFF" "b", "T:a|T:\xEF\xBF\xBD|T:b", "T:a\xFF" "b"},
    {"EmojiInLink", "<a type='t'>\xF0\x9F\x98\x80</a>", "L:\xF0\x9F\x98\x80", "L:\xF0\x9F\x98\x80"},
    {"LeadingBreak", "<br>a", "T:\\n|T:a", "T:\\n|T:a"},
    {"EmptyLinesInWholeLineMode", "a\n\nb", "T:a|T:\\n|T:\\n|T:b", "T:a|T:\\n|T:\\n|T:b"},
    {"EmptyText", "", "", ""},
};

// Found by googletest through the argument's namespace; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const MarkupCase& c, std::ostream* os) { *os << c.name; }

class MarkupCases : public EngineTest, public ::testing::WithParamInterface<MarkupCase> {};

TEST_P(MarkupCases, GivesTheRecordsInBothModes) {
  const MarkupCase& c = GetParam();
  gui::TextFormat format;
  GRichTextAnalysisList list;
  // Both calls fill the same list, so the second one must also replace the first one's records
  // instead of adding to them.
  GRichTextFieldUtil::analysisText(c.text, list, format, false);
  EXPECT_EQ(Describe(list), c.characters) << "character mode";
  GRichTextFieldUtil::analysisText(c.text, list, format, true);
  EXPECT_EQ(Describe(list), c.lines) << "whole-line mode";
}

INSTANTIATE_TEST_SUITE_P(Markup, MarkupCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Base for the tests that look into single records. Read hands the current default format to the
// reader and replaces the records in list, so a test changes format first and reads afterwards.
class RichTextAnalysisTest : public EngineTest {
 protected:
  gui::TextFormat format;
  GRichTextAnalysisList list;
  void Read(const std::string& text, bool wholeLine = false) {
    GRichTextFieldUtil::analysisText(text, list, format, wholeLine);
  }
};

TEST_F(RichTextAnalysisTest, SpanRecordsShareOneFormatAndOneMap) {
  Read("<font color='#FF0000'>xy</font>z");
  ASSERT_EQ(list.size(), 3u);
  ASSERT_TRUE(list[0]->format && list[0]->attrDic);
  // Pointers are compared here, not values: the records of one span must hold the same format
  // object and the same map.
  EXPECT_EQ(list[0]->format, list[1]->format);
  EXPECT_EQ(list[0]->attrDic, list[1]->attrDic);
  EXPECT_EQ(list[0]->format->color, (gui::Color{1, 0, 0, 1}));
  EXPECT_EQ(*list[0]->attrDic, (GRichTextAttrDic{{"color", "#FF0000"}}));
  // Null stands for "no format of its own"; such a record is measured in the default format passed
  // along.
  EXPECT_EQ(list[2]->format, nullptr);
  EXPECT_EQ(list[2]->attrDic, nullptr);
}

TEST_F(RichTextAnalysisTest, LineBreakOfAWholeLineSpanHasNoFormat) {
  // The break is written as a backslash and an n. A real newline would keep the font element from
  // matching, and its tags would come out as text.
  Read("<font color='#FF0000'>a\\nb</font>", true);
  ASSERT_EQ(Describe(list), "T:a|T:\\n|T:b");
  EXPECT_NE(list[0]->format, nullptr);
  EXPECT_EQ(list[1]->format, nullptr);
  EXPECT_EQ(list[1]->attrDic, nullptr);
  EXPECT_EQ(list[0]->attrDic, list[2]->attrDic);
  // In character mode the newline record carries the span's format and map.
  Read("<font color='#FF0000'>a\\nb</font>", false);
  EXPECT_EQ(list[1]->attrDic, list[0]->attrDic);
  EXPECT_EQ(list[1]->format, list[0]->format);
}

TEST_F(RichTextAnalysisTest, FontWithoutAttributesHasNoMapButALinkAlwaysHasOne) {
  // The two elements differ on purpose: a bare font leaves both pointers null, while a bare link
  // gets an empty map and a format of its own that equals the default.
  Read("<font>x</font><a>y</a>");
  ASSERT_EQ(Describe(list), "T:x|L:y");
  EXPECT_EQ(list[0]->attrDic, nullptr);
  EXPECT_EQ(list[0]->format, nullptr);
  ASSERT_NE(list[1]->attrDic, nullptr);
  EXPECT_TRUE(list[1]->attrDic->empty());
  ASSERT_NE(list[1]->format, nullptr);
  EXPECT_EQ(*list[1]->format, format);
}

TEST_F(RichTextAnalysisTest, LinkAttributesGiveTypeAndParams) {
  Read("<a type='t' params='p'>Go</a>");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(*list[0]->attrDic, (GRichTextAttrDic{{"params", "p"}, {"type", "t"}}));
}

// The attribute pattern needs a name, an equals sign, a quote, at least one character and a quote
// of either kind. So bare=1 is skipped, mixed='x" is read as x, and blanks around the equals sign
// are allowed. Names are case-sensitive, and of two equal names the later one wins.
TEST(RichTextAttributes, ReadAsWritten) {
  struct Case {
    const char* attrStr;
    GRichTextAttrDic expected;
  } cases[] = {
      {"", {}},
      {" params='a=1'", {{"params", "a=1"}}},
      {" type='a' type='b'", {{"type", "b"}}},
      {" color=\"#00FF00\" size = '3'", {{"color", "#00FF00"}, {"size", "3"}}},
      {" mixed='x\"", {{"mixed", "x"}}},
      {" bare=1 q='2'", {{"q", "2"}}},
      {" Type='x' type='y'", {{"Type", "x"}, {"type", "y"}}},
      // A pair of empty quotes runs on to the next quote character.
      {" color='' bold='1'", {{"color", "' bold="}}},
  };
  // The result is dereferenced even for the empty string, so getAttributes has to return an empty
  // map there and not null.
  for (const auto& c : cases) {
    EXPECT_EQ(*GRichTextFieldUtil::getAttributes(c.attrStr), c.expected) << c.attrStr;
  }
}

TEST_F(RichTextAnalysisTest, FormatAttributesChangeTheirFields) {
  format.size = 20;
  format.font = "default";
  // The size has blanks and a plus sign around it to show that both are accepted. The unknown name
  // "other" must do no harm.
  GRichTextAttrDic attrs{{"font", "serif"},     {"fontSize", " +24 "},   {"color", "#00FF00"},
                         {"bold", "1"},         {"italic", "1"},         {"stroke", "2"},
                         {"strokeColor", "#0000FF"}, {"other", "kept"}};
  auto f = GRichTextFieldUtil::getFormat(format, &attrs);
  EXPECT_EQ(f->font, "serif");
  EXPECT_EQ(f->size, 24);
  EXPECT_EQ(f->color, (gui::Color{0, 1, 0, 1}));
  EXPECT_TRUE(f->bold);
  EXPECT_TRUE(f->italic);
  EXPECT_EQ(f->outline, 2.0f);
  EXPECT_EQ(f->outlineColor, (gui::Color{0, 0, 1, 1}));
  // A field without an attribute keeps the value copied from the default format.
  EXPECT_EQ(f->lineSpacing, format.lineSpacing);
  EXPECT_EQ(format.size, 20) << "the default format is copied, not changed";
}

TEST_F(RichTextAnalysisTest, OnlyOneIsTrueForBoldAndItalic) {
  // Bold starts as true, so the test can tell "set to false" from "ignored": a value other than
  // "1" switches the flag off.
  format.bold = true;
  GRichTextAttrDic attrs{{"bold", "true"}, {"italic", "yes"}};
  auto f = GRichTextFieldUtil::getFormat(format, &attrs);
  EXPECT_FALSE(f->bold);
  EXPECT_FALSE(f->italic);
}

TEST_F(RichTextAnalysisTest, ColourThatDoesNotParseIsTheEmptyColour) {
  // Unlike a bad number, a bad colour does not leave the default in place: the field becomes zero
  // in all four parts, alpha included.
  Read("<font color='red'>x</font>");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->format->color, (gui::Color{0, 0, 0, 0}));
}

TEST_F(RichTextAnalysisTest, InvalidNumbersKeepTheFormatFieldAndWarnOnce) {
  // Values set here by the test, so that a kept field can be told from one that was overwritten.
  format.size = 18;
  format.outline = 1;
  // In order: a word, nothing, a unit after the digits, a number beyond 32 bits, a fraction,
  // hexadecimal, and two kinds of doubled sign.
  const char* bad[] = {"big", "", "12px", "99999999999", "1.5", "0x10", "--3", "+-3"};
  for (const char* value : bad) {
    const std::string text = std::string("a<font fontSize='") + value + "' stroke='" + value +
                             "' color='#FF0000'>xy</font>b";
    Read(text);
    ASSERT_EQ(Describe(list), "T:a|T:x|T:y|T:b") << value;
    ASSERT_NE(list[1]->format, nullptr);
    EXPECT_EQ(list[1]->format->size, 18) << value;
    EXPECT_EQ(list[1]->format->outline, 1.0f) << value;
    EXPECT_EQ(list[1]->format->color, (gui::Color{1, 0, 0, 1})) << "the rest still applies";
    // The empty value is left out because a pair of empty quotes runs on: fontSize='' stroke=''
    // gives fontSize the text "' stroke=" and no stroke at all. The colour after it is still
    // found.
    if (*value) {
      EXPECT_EQ(list[1]->attrDic->at("fontSize"), value) << "stays in the map";
    }
  }
  // The span "xy" gives two records but one format, so its bad value may be reported only once.
  int warnings = 0;
  for (auto& line : logs()) {
    if (line.type == eng::LogType::Warning && line.text.find("fontSize='big'") != std::string::npos)
      ++warnings;
  }
  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(Logged(eng::LogType::Warning, "stroke='99999999999'"));
}

TEST(RichTextNumbers, DecimalThirtyTwoBitIntegers) {
  EXPECT_EQ(GRichTextFieldUtil::ParseInt32("12"), 12);
  EXPECT_EQ(GRichTextFieldUtil::ParseInt32(" -7 "), -7);
  EXPECT_EQ(GRichTextFieldUtil::ParseInt32("+2147483647"), 2147483647);
  // Written as a subtraction because 2147483648 does not fit an int, and the minus sign is applied
  // only after the literal is read.
  EXPECT_EQ(GRichTextFieldUtil::ParseInt32("-2147483648"), -2147483647 - 1);
  EXPECT_EQ(GRichTextFieldUtil::ParseInt32("2147483648"), std::nullopt);
  // Blanks are accepted at the ends only, and a sign needs digits after it.
  EXPECT_EQ(GRichTextFieldUtil::ParseInt32("1 2"), std::nullopt);
  EXPECT_EQ(GRichTextFieldUtil::ParseInt32("+"), std::nullopt);
}

TEST_F(RichTextAnalysisTest, RecordsAreReusedFromThePool) {
  // Four records, three characters and a face; the next text needs four again, three characters
  // and a link. Reading frees the old four before it takes new ones, so the same objects have to
  // come back.
  Read("<font color='#FF0000'>abc</font><face>x</face>");
  // Addresses only, used for comparison; the list and later the pool hold the records themselves.
  std::set<GRichTextAnalysisInfo*> first;
  for (auto& info : list) first.insert(info.get());
  Read("def<a type='t'>g</a>");
  ASSERT_EQ(list.size(), 4u);
  for (auto& info : list) EXPECT_TRUE(first.count(info.get())) << "a pooled record";
  // -1 marks a width that has not been measured yet. A stale width left in a reused record would
  // be returned for the new text.
  EXPECT_EQ(list[0]->width, -1) << "cleared when freed";
  EXPECT_EQ(list[0]->attrDic, nullptr);
  EXPECT_EQ(list[0]->index, 0);
  // All four records are in use, so none is free; after clearing, all four are.
  EXPECT_EQ(GRichTextAnalysisInfo::_pool().size(), 0u);
  GRichTextFieldUtil::clearAnalysisDatas(list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(GRichTextAnalysisInfo::_pool().size(), 4u);
  // A null list must be accepted and do nothing.
  GRichTextFieldUtil::clearAnalysisDatas(nullptr);
}

TEST_F(RichTextAnalysisTest, FreeingClearsTheSharedMap) {
  Read("<font color='#FF0000'>xy</font>");
  // This extra reference keeps the map alive after the records let go of it. Its contents are
  // still wiped, so attributes needed later must be copied before the records are freed.
  auto map = list[0]->attrDic;
  GRichTextFieldUtil::clearAnalysisDatas(list);
  EXPECT_TRUE(map->empty());
}

TEST_F(RichTextAnalysisTest, ImagesCountZeroAndEmotesThirtyWithoutMeasuring) {
  Read("<img>a.png</img><face>smile</face>");
  ASSERT_EQ(list.size(), 2u);
  // The fixed widths are there right after reading, before anything asks for a measurement.
  EXPECT_EQ(list[0]->width, 0);
  EXPECT_EQ(list[1]->width, 30);
  EXPECT_EQ(list[0]->getTextWidth(format), 0);
  EXPECT_EQ(list[1]->getTextWidth(format), 30);
}

TEST_F(RichTextAnalysisTest, WidthIsTheToolkitWidthWithoutTheGutterMeasuredOnce) {
  format.size = 20;
  Read("W");
  ASSERT_EQ(list.size(), 1u);
  gui::TextField field;
  field.set_textFormat(format);
  field.set_text("W");
  // 4 is the text field's gutters together, which a record's width leaves out.
  const float expected = field.textWidth() - 4;
  // Without this guard the test would also pass if nothing were measured and both sides came out
  // equally tiny.
  ASSERT_GT(expected, 5.0f) << "a real font measured the character";
  EXPECT_EQ(list[0]->getTextWidth(format), expected);
  // A later change of the default format does not change a record already measured...
  gui::TextFormat bigger = format;
  bigger.size = 40;
  EXPECT_EQ(list[0]->getTextWidth(bigger), expected);
  // ...assigning the text again does.
  Read("W");
  // Reading makes a record without a width, so it is measured anew at size 40. Twice the size is
  // expected; the factor 1.5 leaves room for rounding.
  EXPECT_GT(list[0]->getTextWidth(bigger), expected * 1.5f);
}

TEST_F(RichTextAnalysisTest, RecordWithItsOwnFormatIsMeasuredInIt) {
  format.size = 16;
  Read("<font fontSize='32'>m</font>m");
  ASSERT_EQ(list.size(), 2u);
  // The first record is measured at its own 32, the second, which has no format, at the 16 passed
  // in.
  EXPECT_GT(list[0]->getTextWidth(format), list[1]->getTextWidth(format) * 1.5f);
  EXPECT_EQ(GRichTextFieldUtil::getAnalysisTextWidth(nullptr, format), 0);
}

TEST_F(RichTextAnalysisTest, RecordWidthIsWhatATextFieldOfTheRecordMeasures) {
  // A record's width is the text width of a text field auto-sized on both axes holding the
  // record's text (gutters and outline included), less the field's gutters; asked twice, in
  // any order, each text gives the same.
  struct Case {
    const char* text;
    int size;
    bool bold;
    float outline;
  } cases[] = {{"a", 20, false, 0}, {"W", 20, true, 0}, {"\xe4\xb8\xad", 24, false, 0},
               {"ab c", 16, false, 2}, {"x\nthe longer line", 18, false, 0}, {"", 20, false, 0},
               {"a", 31, false, 1}};
  // The second pass asks for each text again after all the others, so a measurement that depended
  // on an earlier text or format would show up as a difference.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.text) + " pass " + std::to_string(pass));
      gui::TextFormat f;
      f.size = c.size;
      f.bold = c.bold;
      f.outline = c.outline;
      gui::TextField field;
      field.set_autoSize(gui::AutoSize::Both);
      field.set_textFormat(f);
      field.set_text(c.text);
      // The record has its own format, so the default one passed to the measuring call below must
      // have no effect.
      auto info = GRichTextAnalysisInfo::newText(c.text, std::make_shared<gui::TextFormat>(f), nullptr);
      EXPECT_EQ(GRichTextFieldUtil::getAnalysisTextWidth(info.get(), format),
                field.textWidth() - GRichTextFieldUtil::GUTTER);
      // Made by hand and in no list, so it has to be given back to the pool here.
      GRichTextAnalysisInfo::FREE(info);
    }
  }
}

TEST_F(RichTextAnalysisTest, CharacterWidthsAddUpPerCharacter) {
  format.size = 20;
  Read("ab");
  const float a = list[0]->getTextWidth(format), b = list[1]->getTextWidth(format);
  Read("ab", true);
  ASSERT_EQ(list.size(), 1u);
  // The two pixels allow for kerning and rounding between the single characters and the whole run.
  EXPECT_NEAR(list[0]->getTextWidth(format), a + b, 2.0f);
  EXPECT_GT(a, 0);
  EXPECT_GT(b, 0);
}

// Hostile markup: the patterns give up under their match limit and the whole text is shown as
// plain text, on the JIT and on the interpreter alike.
class GivingUp : public EngineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(GivingUp, TextThePatternsGiveUpOnIsPlainText) {
  // Both settings are static and apply to every later read. A limit of 5 is far too small for the
  // text below; it is raised again before the second read.
  MarkupPattern::UseJit = GetParam();
  MarkupPattern::MatchLimit = 5;
  gui::TextFormat format;
  GRichTextAnalysisList list;
  std::string text = "x<br><font color='#FF0000'>ab</font>";
  // Each "<a b>" looks like an opening tag, and the only closing tag after them is the final
  // "</c>", so the search has to run across all 200.
  for (int i = 0; i < 200; ++i) text += "<a b>";
  text += "\\n</c>";
  const uint64_t gaveUpBefore = GRichTextFieldUtil::GaveUpCount();  // a total of the process
  GRichTextFieldUtil::analysisText(text, list, format, true);
  EXPECT_EQ(GRichTextFieldUtil::GaveUpCount(), gaveUpBefore + 1);
  EXPECT_TRUE(Logged(eng::LogType::Warning, "shown as plain text"));
  // Breaks still split the text when the patterns give up: x, break, everything up to the escaped
  // break, break, and the closing tag. Only the elements stay unread.
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0]->txt, "x");
  EXPECT_EQ(list[1]->txt, "\n");
  // rfind with position 0 returning 0 means "starts with".
  EXPECT_EQ(list[2]->txt.rfind("<font color='#FF0000'>ab</font><a b><a b>", 0), 0u);
  EXPECT_EQ(list[3]->txt, "\n");
  EXPECT_EQ(list[4]->txt, "</c>");
  for (auto& info : list) EXPECT_EQ(info->format, nullptr);
  MarkupPattern::MatchLimit = 100000;
  GRichTextFieldUtil::analysisText(text, list, format, true);
  EXPECT_EQ(GRichTextFieldUtil::GaveUpCount(), gaveUpBefore + 1) << "the default limit reads it";
  // The same text now starts x, break, and then the font span "ab", so the third record has the
  // span's red.
  EXPECT_EQ(list[2]->format->color, (gui::Color{1, 0, 0, 1}));
}

INSTANTIATE_TEST_SUITE_P(Engines, GivingUp, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Jit" : "Interpreter"; });

TEST(RichTextPatterns, AreCompiledForTheJit) {
  EXPECT_TRUE(GRichTextFieldUtil::htmlReg().jitCompiled());
  // The exact sources are pinned because the expected records above follow from them. In this one
  // the dot does not match a newline, and the closing part takes a tag of whatever name.
  EXPECT_EQ(GRichTextFieldUtil::htmlReg().source(), R"(<([^>\s]+)(.*?)>(.*?)</\S+?>)");
  EXPECT_EQ(GRichTextFieldUtil::attributesRes().source(), R"(\S+?[\s]*=[\s]*["'][\s\S]+?["'])");
  EXPECT_EQ(GRichTextFieldUtil::textNReg().source(), R"(\\n)");
}

}  // namespace
}  // namespace Zarvo
