// The XML reader: a document's tree and attributes, and refusals with their line.
#include <gtest/gtest.h>

#include "platform/toolkit/xml.h"

namespace {

TEST(XmlTest, ReadsElementsAttributesAndText) {
  std::string error;
  auto root = gui::Xml::Parse(R"(<?xml version="1.0" encoding="utf-8"?>
<settings version="3" volume="0.75" muted="false">
  <language code="de">Deutsch &amp; mehr</language>
  <language code="zh">中文</language>
  <name><![CDATA[<Player>]]></name>
</settings>)", error);
  ASSERT_NE(root, nullptr) << error;
  EXPECT_EQ(root->name, "settings");
  EXPECT_EQ(root->GetAttributeInt("version"), 3);
  EXPECT_FLOAT_EQ(root->GetAttributeFloat("volume"), 0.75f);
  // The fallback passed in is the opposite of the stored value, so a reader that missed the
  // attribute would return true and fail here.
  EXPECT_FALSE(root->GetAttributeBool("muted", true));
  EXPECT_EQ(root->GetAttribute("missing", "none"), "none");
  EXPECT_EQ(root->GetAttributeInt("volume", -1), -1);  // not a whole number
  // Matches come back in document order, and the sibling `name` element is not among them.
  auto langs = root->Elements("language");
  ASSERT_EQ(langs.size(), 2u);
  EXPECT_EQ(langs[0]->text, "Deutsch & mehr");
  EXPECT_EQ(langs[1]->GetAttribute("code"), "zh");
  EXPECT_EQ(langs[1]->text, "中文");
  ASSERT_NE(root->Child("name"), nullptr);
  EXPECT_EQ(root->Child("name")->text, "<Player>");
  EXPECT_EQ(root->Child("nothing"), nullptr);
}

TEST(XmlTest, RefusesBrokenAndDangerousDocumentsWithTheLine) {
  struct Case {
    std::string text, error;
  };
  std::string deep;
  // Forty tags open and none closes. With the depth limit of 32 set below, the nesting refusal has
  // to come before the reader reaches the end of the text and finds the tags unclosed.
  for (int i = 0; i < 40; ++i) deep += "<a>";
  const Case cases[] = {
      {"<a><b></a>", "line 1: mismatched tag"},
      {"<a>\n<b x='1' x='2'/></a>", "line 2: duplicate attribute"},
      {"", "no element found"},
      {"<!DOCTYPE a [<!ENTITY x \"xx\">]><a>&x;</a>", "document type declaration is not accepted"},
      {"<?xml version='1.0'?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n<!ENTITY lol2 \"&lol;&lol;\">]><lolz>&lol2;</lolz>",
       "not accepted"},
      {"<a>&undefined;</a>", "undefined entity"},
      {deep, "nest deeper than 32"},
  };
  gui::XmlLimits limits;
  limits.maxDepth = 32;
  for (const auto& c : cases) {
    std::string error;
    // Each case gets a fresh error string, and only a fragment of the message is matched, so the
    // rest of its wording may change.
    EXPECT_EQ(gui::Xml::Parse(c.text, error, limits), nullptr) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // The document is 17 bytes long but its text is exactly 10, so this passes only if the limit
  // counts the markup too.
  limits.maxBytes = 10;
  std::string error;
  EXPECT_EQ(gui::Xml::Parse("<a>0123456789</a>", error, limits), nullptr);
  EXPECT_NE(error.find("more than 10"), std::string::npos) << error;
}

}  // namespace
