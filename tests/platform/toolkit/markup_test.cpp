// UBB and HTML markup: the runs of well-formed and hostile texts, and the bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolkit/markup.h"

namespace {

using gui::Markup;
using gui::MarkupRun;

// A run written as a short text: flags, then the text, e.g. "b|bold", "c=FF0000|red",
// "img=ui://x", "a=https://z|link".
std::string Describe(const MarkupRun& r) {
  std::string d;
  if (r.bold) d += "b";
  if (r.italic) d += "i";
  if (r.underline) d += "u";
  if (r.hasColor) {
    char buf[16];
    // The half is added because the cast to int cuts off: a channel that comes back as 127.9999
    // must still print as 80, not 7F.
    std::snprintf(buf, sizeof buf, "c=%02X%02X%02X", int(r.color.r * 255 + .5f), int(r.color.g * 255 + .5f),
                  int(r.color.b * 255 + .5f));
    d += buf;
  }
  // Size 0 counts as unset, which is how the rejected [size=9999] shows up as a plain "|x".
  if (r.size) d += " s=" + std::to_string(r.size);
  if (!r.font.empty()) d += " f=" + r.font;
  if (!r.link.empty()) d += " a=" + r.link;
  if (!r.image.empty()) d += " img=" + r.image + (r.imageWidth ? " " + std::to_string(r.imageWidth) + "x" + std::to_string(r.imageHeight) : "");
  return d + "|" + r.text;
}

// The order of the runs is kept, so a text split into too many runs or joined into too few fails
// the comparison, not only a wrong style.
std::vector<std::string> Runs(const gui::MarkupResult& res) {
  std::vector<std::string> out;
  for (auto& r : res.runs) out.push_back(Describe(r));
  return out;
}

struct Case {
  const char* name;
  std::string input;
  std::vector<std::string> runs;
};

TEST(MarkupTest, UbbRuns) {
  // A new run starts where the style changes: "a[b]b[color=#FF0000]c[/color][/b]d" has four.
  // Dropped tags do not split the text, so "a[/b]b" is the single run "ab". A link that is
  // accepted also carries the underline flag.
  const Case cases[] = {
      {"plain", "hello", {"|hello"}},
      {"bold and nested colour", "a[b]b[color=#FF0000]c[/color][/b]d", {"|a", "b|b", "bc=FF0000|c", "|d"}},
      {"size, font, italic, underline", "[size=20][font=mono][i][u]x[/u][/i][/font][/size]", {"iu s=20 f=mono|x"}},
      {"url with a target", "[url=https://zarvo.example/a]go[/url]", {"u a=https://zarvo.example/a|go"}},
      {"url as its own text", "[url]https://z.example[/url]", {"u a=https://z.example|https://z.example"}},
      {"image", "x[img]ui://pkg01img[/img]y", {"|x", " img=ui://pkg01img|", "|y"}},
      {"unknown tags stay as text", "[quote]q[/quote]", {"|[quote]q[/quote]"}},
      {"stray closing tags are dropped", "a[/b]b", {"|ab"}},
      {"unclosed elements end with the text", "[b]bold", {"b|bold"}},
      {"a bracket that opens no tag", "1 [ 2 ] [[b]x", {"|1 [ 2 ] [", "b|x"}},
      {"bad colour and size leave the style", "[color=red][size=9999]x", {"|x"}},
      {"a script link is no link", "[url=javascript:alert(1)]x[/url]", {"|x"}},
      {"a link with spaces or quotes is no link", "[url=\"a b\"]x[/url][url=a\"b]y", {"|xy"}},
      {"an image without its end is text", "[img]ui://x", {"|[img]ui://x"}},
      {"tags across lines are text", "[b\n]x", {"|[b\n]x"}},
      {"closing the outer closes the inner", "[b][i]x[/b]y", {"bi|x", "|y"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Runs(Markup::ParseUbb(c.input)), c.runs) << c.name;
}

TEST(MarkupTest, HtmlRuns) {
  // Numeric entities are decoded only for real characters: &#65; and &#x42; give A and B, while
  // zero, the surrogate D800 and a number past 10FFFF stay as written.
  const Case cases[] = {
      {"entities", "a &lt;b&gt; &amp; &quot;&apos;&#65;&#x42;", {"|a <b> & \"'AB"}},
      {"bad entities stay", "&bogus; &#0; &#xD800; &#99999999; &", {"|&bogus; &#0; &#xD800; &#99999999; &"}},
      {"font attributes", "<font color='#00FF00' size=14 face=\"mono\">x</font>", {"c=00FF00 s=14 f=mono|x"}},
      {"links and images", "<a href=\"event:open\">o</a><img src='ui://p/i' width=16 height=8/>",
       {"u a=event:open|o", " img=ui://p/i 16x8|"}},
      {"br", "a<br>b<br/>c", {"|a\nb\nc"}},
      {"unknown elements drop, their text stays", "<script>x</script><div>y</div>", {"|xy"}},
      {"a lone less-than is text", "1 < 2 and <>", {"|1 < 2 and <>"}},
      {"a script link is no link", "<a href='javascript:x'>l</a>", {"|l"}},
      {"attribute entities", "<a href=\"https://z.example/?a=1&amp;b=2\">q</a>", {"u a=https://z.example/?a=1&b=2|q"}},
      {"case does not matter", "<B>x</b>", {"b|x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Runs(Markup::ParseHtml(c.input)), c.runs) << c.name;
}

TEST(MarkupTest, HostileTextsStayWithinTheBounds) {
  gui::MarkupLimits limits;
  // Small bounds, so that short generated texts can go past each of them in turn.
  limits.maxDepth = 8;
  limits.maxRuns = 50;
  limits.maxInput = 4096;
  // Deep nesting: past the depth the tags are text.
  std::string deep;
  for (int i = 0; i < 20; ++i) deep += "[b]";
  deep += "x";
  auto d = Markup::ParseUbb(deep, limits);
  EXPECT_TRUE(d.truncated);
  // Of the 20 openers the first 8 are taken as styles. The other 12 stay in the text before the x.
  EXPECT_EQ(d.PlainText(), std::string("[b]").append("[b][b][b][b][b][b][b][b][b][b][b]").append("x"));
  // Many runs: the rest joins the last run as plain text, nothing is lost.
  std::string many;
  // Plain y and bold x alternate, so without the bound there would be 200 runs of one character
  // each.
  for (int i = 0; i < 200; ++i) many += (i % 2 ? "[b]x[/b]" : "y");
  auto m = Markup::ParseUbb(many, limits);
  EXPECT_TRUE(m.truncated);
  EXPECT_EQ(m.runs.size(), 50u);
  // 100 y and 100 x. A tag left in the text after the 50th run would make this longer.
  EXPECT_EQ(m.PlainText().size(), 200u);
  // Long input: cut at the bound.
  auto l = Markup::ParseHtml(std::string(10000, 'a'), limits);
  EXPECT_TRUE(l.truncated);
  EXPECT_EQ(l.PlainText().size(), 4096u);
  // Openers without ends, in both syntaxes.
  std::string opens(3000, '[');
  // 3000 characters are under the input bound of 4096, so the text must come back whole.
  EXPECT_EQ(Markup::ParseUbb(opens, limits).PlainText(), opens);
  std::string angles(3000, '<');
  EXPECT_EQ(Markup::ParseHtml(angles, limits).PlainText(), angles);
  // With the default limits a short text must not set the flag, which shows that it is not simply
  // always on.
  EXPECT_FALSE(Markup::ParseHtml("<b>ok</b>").truncated);
}

TEST(MarkupTest, Colours) {
  gui::Color c;
  EXPECT_TRUE(Markup::ParseColor("#FF8000", c));
  EXPECT_FLOAT_EQ(c.g, 128 / 255.0f);
  EXPECT_TRUE(Markup::ParseColor("#f00", c));
  // One digit stands for the full channel: f gives 1, not 15/255.
  EXPECT_FLOAT_EQ(c.r, 1);
  EXPECT_TRUE(Markup::ParseColor("#00000080", c));
  // 0x80 is 128/255, about 0.502, hence the tolerance.
  EXPECT_NEAR(c.a, 0.5, 0.01);
  // Empty, a colour name, five digits, letters outside hex, and six good digits without the
  // leading #.
  for (const char* bad : {"", "red", "#12345", "#GG0000", "FF0000"}) EXPECT_FALSE(Markup::ParseColor(bad, c)) << bad;
}

}  // namespace
