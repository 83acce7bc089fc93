// StrUtils' composite formatting and JsonUtils' records.
#include <gtest/gtest.h>

#include "script/json_utils.h"
#include "script/str_utils.h"

namespace {

using Zarvo::StrUtils;

TEST(StrUtils, FormatStrings) {
  struct Case {
    const char* format;
    StrUtils::Arg arg;
    const char* text;
  };
  // An item is an index, then an optional width and an optional format. P multiplies by 100 first,
  // so 0.12345 becomes 12.345 and prints as 12.3%. A negative width pads on the right. Width
  // counts characters, not bytes: the two Chinese characters take six bytes in UTF-8 but still get
  // two spaces at width 4.
  const Case cases[] = {
      {"{0}", int64_t{42}, "42"},
      {"{0}", 0.5, "0.5"},
      {"{0}", std::string("text"), "text"},
      {"{0:N2}", 1234567.891, "1,234,567.89"},
      {"{0:N1}", 1.25, "1.3"},                 // half away from zero
      {"{0:N2}", 0.125, "0.13"},
      {"{0:N2}", 1.005, "1.00"},               // 1.005 is a little below in binary
      {"{0:N1}", -1234.56, "-1,234.6"},
      {"{0:N}", int64_t{1000}, "1,000.00"},
      {"{0:N0}", 999.5, "1,000"},
      {"{0:P1}", 0.5, "50.0%"},
      {"{0:P1}", 0.12345, "12.3%"},
      {"{0:P0}", 1.0, "100%"},
      {"{0:D4}", int64_t{42}, "0042"},
      {"{0:D}", int64_t{-7}, "-7"},
      {"{0:F3}", 3.14159, "3.142"},
      {"{0:F0}", -0.4, "0"},
      {"{0:X}", int64_t{255}, "FF"},
      {"{0:x4}", int64_t{255}, "00ff"},
      {"[{0,5}]", std::string("ab"), "[   ab]"},
      {"[{0,-5}]", std::string("ab"), "[ab   ]"},
      {"[{0,6:N1}]", 2.0, "[   2.0]"},
      {"[{0,4}]", std::string("中文"), "[  中文]"},
      {"{{{0}}}", int64_t{1}, "{1}"},
  };
  for (const auto& c : cases) EXPECT_EQ(StrUtils::Format(c.format, {c.arg}), c.text) << c.format;
}

TEST(StrUtils, BootTextWithSeveralArguments) {
  EXPECT_EQ(StrUtils::Format("当前下载{0:N1}/{1:N1}M，请耐心等候...{2:P1}", {1.25, 10.0, 0.125}),
            "当前下载1.3/10.0M，请耐心等候...12.5%");
  EXPECT_EQ(StrUtils::Format("需要下载{0:N2}M，是否下载？", {3145728.0 / 1048576}), "需要下载3.00M，是否下载？");
  // Indexes may come in any order and repeat.
  EXPECT_EQ(StrUtils::Format("{1}{0}{1}", {std::string("a"), std::string("b")}), "bab");
}

TEST(StrUtils, MalformedFormatsAreRefused) {
  // The only argument is 0.5, so {1} is out of range and {0:D} fails because D wants an integer.
  // The width -2147483648 is a case of its own: its positive counterpart does not fit a 32-bit
  // int.
  for (const char* bad : {"{", "}", "{x}", "{1}", "{0:Q}", "{0,z}", "{0:D}", "{0,1000000}",
                          "{0,-2147483648}", "{0,999999999}"})
    EXPECT_THROW(StrUtils::Format(bad, {0.5}), std::invalid_argument) << bad;
}

TEST(StrUtils, ConcatUsesTheSharedBuilder) {
  EXPECT_EQ(StrUtils::Concat("ab", "cd"), "abcd");
  EXPECT_EQ(StrUtils::Concat("a", "b", "c"), "abc");
  // The builder keeps the last result until the next call replaces it, so a reference to it would
  // not survive another Format or Concat.
  EXPECT_EQ(StrUtils::stringBuilder, "abc");
  EXPECT_EQ(StrUtils::Format("x", {}), "x");
  EXPECT_EQ(StrUtils::stringBuilder, "x");
}

struct Report {
  std::string time;
  std::string msg;
  int uid = 0;
};
// Written for ordered_json: the fields keep their declaration order.
void to_json(nlohmann::ordered_json& j, const Report& r) { j = {{"time", r.time}, {"msg", r.msg}, {"uid", r.uid}}; }
// at() throws on a missing key and get_to() on a wrong type; Parse turns either into an empty
// record.
void from_json(const nlohmann::ordered_json& j, Report& r) {
  j.at("time").get_to(r.time);
  j.at("msg").get_to(r.msg);
  j.at("uid").get_to(r.uid);
}

TEST(JsonUtils, StringifyKeepsDeclarationOrderAndEscapes) {
  Report r{"12:00", "say \"hi\"\n\ttab \\ 中", 7};
  EXPECT_EQ(Zarvo::JsonUtils::Stringify(r),
            "{\"time\":\"12:00\",\"msg\":\"say \\\"hi\\\"\\n\\ttab \\\\ 中\",\"uid\":7}");
}

TEST(JsonUtils, StringifyOfBadTextGivesEmpty) {
  // These bytes are not valid UTF-8, which the JSON library refuses to write; Stringify answers
  // with empty text instead of an exception.
  Report r{"t", std::string("\xff\xfe"), 1};
  EXPECT_EQ(Zarvo::JsonUtils::Stringify(r), "");
}

TEST(JsonUtils, ParseReadsARecordAndGivesEmptyOnAnyError) {
  // The keys stand in another order than the fields, since reading goes by name.
  Report r = Zarvo::JsonUtils::Parse<Report>("{\"uid\": 3, \"msg\": \"m\", \"time\": \"t\"}");
  EXPECT_EQ(r.uid, 3);
  EXPECT_EQ(r.msg, "m");
  // In the last text time and msg are good and only uid has the wrong type. from_json has filled
  // both by the time it throws, so the empty msg below shows that a half-read record is not
  // returned.
  for (const char* bad : {"", "{", "[1,2]", "{\"uid\": \"three\", \"msg\": \"m\", \"time\": \"t\"}"}) {
    Report e = Zarvo::JsonUtils::Parse<Report>(bad);
    EXPECT_EQ(e.uid, 0) << bad;
    EXPECT_EQ(e.msg, "") << bad;
  }
}

}  // namespace
