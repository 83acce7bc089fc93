// GRichTextFieldUtil: the reader of the rich text markup, and the measurer of its records.
//
// The markup: plain text; line breaks ("<br>", "<br/>", the escape backslash-n, a newline);
// elements "<name attrs>content</any>" that do not nest, named "font" (styled text), "a" (a link),
// "img" (an inline image) and "face" (an emote); any other element is plain text as a whole.
// analysisText turns one text into a flat, ordered list of records for the field's layout.
//
// Malformed markup is never an error. Rich text often carries what other players typed, so:
// a number attribute that does not parse leaves its format field as it was (one warning); a
// text whose patterns hit their match limits is shown as plain text (one warning); in character
// mode each Unicode code point is one record, so an emoji is never cut in two.
// Main thread only; the record pool and the scratch text field are shared by every field.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/toolkit/text_field.h"
#include "ui/richtext/g_rich_text_analysis_info.h"
#include "ui/richtext/markup_pattern.h"

namespace Zarvo {

class GRichTextFieldUtil {
 public:
  static constexpr const char* FullName = "Zarvo.GRichTextFieldUtil";

  // The five patterns, character for character.
  static const MarkupPattern& htmlReg();        // <([^>\s]+)(.*?)>(.*?)</\S+?>
  static const MarkupPattern& attributesRes();  // \S+?[\s]*=[\s]*["'][\s\S]+?["']
  static const MarkupPattern& textNReg();       // \\n
  static const MarkupPattern& textBrReg();      // <br>
  static const MarkupPattern& textBr1Reg();     // <br/>

  static constexpr std::string_view textNStr = "\\n";  // backslash and "n"
  static constexpr std::string_view textN = "\n";
  static constexpr char textN1 = '\n';
  static constexpr char textEqual = '=';
  // The attributes that change the text format, in the order they are applied.
  static constexpr std::array<std::string_view, 7> CANSET_ATTRS = {
      "font", "fontSize", "color", "bold", "italic", "stroke", "strokeColor"};
  static constexpr std::string_view UI_PREFIX = "ui://";
  static constexpr std::string_view BG_PACKAGE = "bg";
  static constexpr std::string_view URL_BG = "res/ui/bg/";
  static constexpr std::string_view COLOR_GREEN = "#46F509";
  // The toolkit's text field reports widths with a 2-pixel gutter on each side.
  static constexpr float GUTTER = 4;

  // Empties `analysisDatas` (freeing its records) and fills it with the records of `text`.
  // widthAutoSize true: whole-line mode, false: character mode.
  static void analysisText(std::string_view text, GRichTextAnalysisList& analysisDatas,
                           const gui::TextFormat& defaultFormat, bool widthAutoSize);
  // Frees every record of the list to the pool, in order, then empties it.
  static void clearAnalysisDatas(GRichTextAnalysisList* datas);
  static void clearAnalysisDatas(GRichTextAnalysisList& datas) { clearAnalysisDatas(&datas); }

  // One element match of htmlReg in `text`.
  static void analysisTextHtml(std::string_view text, const MarkupPattern::Match& match,
                               GRichTextAnalysisList& analysisDatas,
                               const gui::TextFormat& defaultFormat, bool widthAutoSize,
                               int32_t& faceIdx);
  static void analysisTextStr(std::string_view str, GRichTextAnalysisList& analysisDatas,
                              const gui::TextFormat& defaultFormat, bool widthAutoSize,
                              std::string_view attrStr);
  static void analysisTextHtmlA(std::string_view str, GRichTextAnalysisList& analysisDatas,
                                const gui::TextFormat& defaultFormat, bool widthAutoSize,
                                std::string_view attrStr);
  static void analysisTextHtmlImg(std::string_view str, GRichTextAnalysisList& analysisDatas,
                                  const gui::TextFormat& defaultFormat, bool widthAutoSize,
                                  std::string_view attrStr);
  static void analysisTextHtmlFace(std::string_view str, GRichTextAnalysisList& analysisDatas,
                                   const gui::TextFormat& defaultFormat, bool widthAutoSize,
                                   std::string_view attrStr, int32_t faceIdx);

  // Always a new map; empty for an empty `attrStr`. A later duplicate name wins.
  static std::shared_ptr<GRichTextAttrDic> getAttributes(std::string_view attrStr);
  static std::optional<std::string> getAttribute(const GRichTextAttrDic* attr, std::string_view key);
  // A new format: a copy of `defaultFormat` changed by the attributes of CANSET_ATTRS, in order.
  static std::shared_ptr<gui::TextFormat> getFormat(const gui::TextFormat& defaultFormat,
                                                    const GRichTextAttrDic* attrDic);

  // The scratch text field of every measurement, made on the first call, never shown.
  static gui::TextField& getTmpText();
  // One record's width without the gutter; 0 for no record.
  static float getAnalysisTextWidth(const GRichTextAnalysisInfo* info,
                                    const gui::TextFormat& defaultFormat);

  // "+12", " -3 ": a decimal 32-bit integer with optional sign and surrounding white space.
  static std::optional<int32_t> ParseInt32(std::string_view text);

  // Texts whose patterns gave up and were shown as plain text, since the process started.
  static uint64_t GaveUpCount();
};

}  // namespace Zarvo
