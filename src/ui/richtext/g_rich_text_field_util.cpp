/*
 * Turns rich text markup into a flat list of pooled records and measures the text of one record.
 * analysisText first rewrites break tags as backslash-n, then walks the element matches in order,
 * sending the text between them to analysisTextStr and each element to analysisTextHtml, which
 * picks a handler by name. Records come out in text order. A pattern that gives up sets
 * g_gaveUpNow anywhere on this path; analysisText then discards the records and rebuilds the list
 * from its input as plain text. That flag is shared, so one analysis must not start while another
 * runs.
 */
#include "ui/richtext/g_rich_text_field_util.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "ui/components/color_utils.h"

namespace Zarvo {

namespace {

uint64_t g_gaveUp = 0;
// Set when a pattern gave up during the current analysis.
bool g_gaveUpNow = false;

gui::Color ToGui(const Color& c) { return {c.r, c.g, c.b, c.a}; }

// Lists the six ASCII characters itself: std::isspace depends on the locale and is undefined for a
// negative char, which a UTF-8 byte can be.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Byte length of the well-formed UTF-8 sequence at `i`, or 0 when the bytes there are not one.
size_t CodePointLength(std::string_view s, size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  size_t len;
  uint32_t cp;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: for E2 82 AC, 0x2 becomes 0x82 and then 0x20AC, the
    // euro sign, with length 3.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms spell a small number with too many bytes: E0 80 80 decodes to 0, under the
  // 0x800 that three bytes start at, and is refused.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;  // surrogates are not characters
  return len;
}

constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";  // U+FFFD

// A pattern that gave up marks the analysis; the caller falls back to plain text.
std::string ReplaceOrKeep(const MarkupPattern& pattern, std::string_view text,
                          std::string_view replacement) {
  std::string out;
  if (!pattern.ReplaceAll(text, replacement, out)) {
    g_gaveUpNow = true;
    return std::string(text);
  }
  return out;
}

// A second pass changes nothing, since no backslash-n pair is left after the first; font content
// does go through twice.
std::string Unescape(std::string_view text) {
  return ReplaceOrKeep(GRichTextFieldUtil::textNReg(), text, GRichTextFieldUtil::textN);
}

void WarnNumber(std::string_view name, std::string_view value) {
  eng::Log::Warning("rich text: attribute " + std::string(name) + "='" + std::string(value) +
                    "' is not a whole number; the format keeps its value");
}

// The searched text must not be empty, or pos would never advance. Runs without a pattern, so it
// has no match limit to hit.
std::string ReplaceLiteral(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  size_t pos = 0;
  for (;;) {
    const size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

// The records of plain text: whole lines and line breaks, or one per code point.
void AppendPlain(const std::string& text, GRichTextAnalysisList& analysisDatas,
                 const std::shared_ptr<gui::TextFormat>& format,
                 const std::shared_ptr<GRichTextAttrDic>& attrDic, bool widthAutoSize) {
  // Whole-line mode keeps each newline as its own record without a format: a, two newlines and b
  // give four records. Empty pieces give none.
  if (widthAutoSize) {
    size_t begin = 0;
    for (;;) {
      const size_t end = text.find('\n', begin);
      const std::string_view piece =
          std::string_view(text).substr(begin, end == std::string::npos ? std::string::npos
                                                                        : end - begin);
      if (!piece.empty()) {
        analysisDatas.push_back(GRichTextAnalysisInfo::newText(std::string(piece), format, attrDic));
      }
      if (end == std::string::npos) break;
      analysisDatas.push_back(GRichTextAnalysisInfo::newText("\n", nullptr, nullptr));
      begin = end + 1;
    }
    return;
  }
  // One record per Unicode code point; bytes that are not UTF-8 become U+FFFD each.
  for (size_t i = 0; i < text.size();) {
    const size_t len = CodePointLength(text, i);
    std::string piece = len ? text.substr(i, len) : std::string(kReplacementChar);
    // A malformed byte advances by one, so reading resumes at the very next byte and a good
    // character after it is kept.
    i += len ? len : 1;
    analysisDatas.push_back(GRichTextAnalysisInfo::newText(std::move(piece), format, attrDic));
  }
}

}  // namespace

// Group 1 captures the name, group 2 the attributes with their leading space, group 3 the content;
// analysisTextHtml reads them by number. The lazy content ends at the first closing tag, whatever
// its name. Compiled once, on the first call.
const MarkupPattern& GRichTextFieldUtil::htmlReg() {
  static const MarkupPattern p(R"(<([^>\s]+)(.*?)>(.*?)</\S+?>)");
  return p;
}
const MarkupPattern& GRichTextFieldUtil::attributesRes() {
  static const MarkupPattern p(R"(\S+?[\s]*=[\s]*["'][\s\S]+?["'])");
  return p;
}
const MarkupPattern& GRichTextFieldUtil::textNReg() {
  static const MarkupPattern p(R"(\\n)");
  return p;
}
const MarkupPattern& GRichTextFieldUtil::textBrReg() {
  static const MarkupPattern p("<br>");
  return p;
}
const MarkupPattern& GRichTextFieldUtil::textBr1Reg() {
  static const MarkupPattern p("<br/>");
  return p;
}

uint64_t GRichTextFieldUtil::GaveUpCount() { return g_gaveUp; }

void GRichTextFieldUtil::analysisText(std::string_view input, GRichTextAnalysisList& analysisDatas,
                                      const gui::TextFormat& defaultFormat, bool widthAutoSize) {
  // Cleared at the start because helpers called on their own, such as getAttributes, can have set
  // it outside an analysis.
  g_gaveUpNow = false;
  // Break tags must go before the element search, which could read one as an element's opening
  // tag. They become backslash-n rather than a real newline because the dot in htmlReg does not
  // match a newline, so an element with a break inside would no longer be found; Unescape makes
  // the newline later.
  std::string text = ReplaceOrKeep(textBrReg(), input, textNStr);
  text = ReplaceOrKeep(textBr1Reg(), text, textNStr);
  clearAnalysisDatas(analysisDatas);

  int32_t faceIdx = 0;
  size_t pos = 0;
  const std::string_view view(text);
  MarkupPattern::Match match;
  // The handlers below can set the flag too, through Unescape or getAttributes, and the loop then
  // ends before another search.
  while (!g_gaveUpNow) {
    const auto result = htmlReg().Find(view, pos, match);
    if (result == MarkupPattern::Result::GaveUp) g_gaveUpNow = true;
    if (result != MarkupPattern::Result::Found) break;
    // The match's own offset: the first occurrence of its text at or after `pos` is the match.
    const size_t start = match.group[0].begin;
    if (start > pos) analysisTextStr(view.substr(pos, start - pos), analysisDatas, defaultFormat,
                                     widthAutoSize, {});
    analysisTextHtml(view, match, analysisDatas, defaultFormat, widthAutoSize, faceIdx);
    pos = match.group[0].end;
  }
  if (!g_gaveUpNow && pos < view.size()) {
    analysisTextStr(view.substr(pos), analysisDatas, defaultFormat, widthAutoSize, {});
  }
  if (g_gaveUpNow) {
    // Hostile or very long markup: drop what was read so far and show the whole text as it is.
    ++g_gaveUp;
    eng::Log::Warning("rich text: markup of " + std::to_string(input.size()) +
                      " bytes is too complex to read; shown as plain text");
    clearAnalysisDatas(analysisDatas);
    g_gaveUpNow = false;
    // Plain replacements here: the patterns already gave up on this text once.
    std::string plain = ReplaceLiteral(input, "<br>", textN);
    plain = ReplaceLiteral(plain, "<br/>", textN);
    plain = ReplaceLiteral(plain, textNStr, textN);
    AppendPlain(plain, analysisDatas, nullptr, nullptr, widthAutoSize);
  }
}

void GRichTextFieldUtil::clearAnalysisDatas(GRichTextAnalysisList* datas) {
  if (!datas) return;
  for (auto& info : *datas) GRichTextAnalysisInfo::FREE(info);
  // Freed records are back in the pool and may be handed out again, so the list must not keep
  // pointers to them.
  datas->clear();
}

void GRichTextFieldUtil::analysisTextHtml(std::string_view text, const MarkupPattern::Match& match,
                                          GRichTextAnalysisList& analysisDatas,
                                          const gui::TextFormat& defaultFormat, bool widthAutoSize,
                                          int32_t& faceIdx) {
  const std::string_view name = match.Text(text, 1);
  const std::string_view attrStr = match.Text(text, 2);
  const std::string content = Unescape(match.Text(text, 3));
  if (name == "font") {
    analysisTextStr(content, analysisDatas, defaultFormat, widthAutoSize, attrStr);
  } else if (name == "a") {
    analysisTextHtmlA(content, analysisDatas, defaultFormat, widthAutoSize, attrStr);
  } else if (name == "img") {
    analysisTextHtmlImg(content, analysisDatas, defaultFormat, widthAutoSize, attrStr);
  } else if (name == "face") {
    // The number is taken before the content is checked, so an empty face uses one up: if the
    // first face is empty, the next gets 1, not 0.
    const int32_t n = faceIdx++;
    analysisTextHtmlFace(content, analysisDatas, defaultFormat, widthAutoSize, attrStr, n);
  } else {
    // Passes the whole match, not just the content, so the tags of an unknown element are shown
    // with its text.
    analysisTextStr(match.Text(text, 0), analysisDatas, defaultFormat, widthAutoSize, {});
  }
}

void GRichTextFieldUtil::analysisTextStr(std::string_view str, GRichTextAnalysisList& analysisDatas,
                                         const gui::TextFormat& defaultFormat, bool widthAutoSize,
                                         std::string_view attrStr) {
  const std::string text = Unescape(str);
  if (text.empty()) return;
  std::shared_ptr<GRichTextAttrDic> attrDic;
  std::shared_ptr<gui::TextFormat> format;
  // Records of this run share one map and one format, so a change through one shows in the others.
  // Without attributes both stay null, and measuring uses the default format.
  if (!attrStr.empty()) {
    attrDic = getAttributes(attrStr);
    format = getFormat(defaultFormat, attrDic.get());
  }
  AppendPlain(text, analysisDatas, format, attrDic, widthAutoSize);
}

void GRichTextFieldUtil::analysisTextHtmlA(std::string_view str,
                                           GRichTextAnalysisList& analysisDatas,
                                           const gui::TextFormat& defaultFormat, bool,
                                           std::string_view attrStr) {
  // A link is a single record in both modes, so the mode flag is unused. It has a map and a format
  // even without attributes: getAttributes then gives an empty map and getFormat a plain copy of
  // the default.
  if (str.empty()) return;
  auto attrDic = getAttributes(attrStr);
  auto format = getFormat(defaultFormat, attrDic.get());
  auto info = GRichTextAnalysisInfo::NEW(GRichTextFieldEnum::TEXT_LINK);
  info->txt = std::string(str);
  info->format = std::move(format);
  info->attrDic = std::move(attrDic);
  analysisDatas.push_back(std::move(info));
}

void GRichTextFieldUtil::analysisTextHtmlImg(std::string_view str,
                                             GRichTextAnalysisList& analysisDatas,
                                             const gui::TextFormat&, bool, std::string_view) {
  if (str.empty()) return;
  auto info = GRichTextAnalysisInfo::NEW(GRichTextFieldEnum::SPRITE);
  info->txt = std::string(str);
  info->width = 0;  // counts 0 wide until the field stores the loaded image's width
  analysisDatas.push_back(std::move(info));
}

void GRichTextFieldUtil::analysisTextHtmlFace(std::string_view str,
                                              GRichTextAnalysisList& analysisDatas,
                                              const gui::TextFormat&, bool, std::string_view,
                                              int32_t faceIdx) {
  if (str.empty()) return;
  auto info = GRichTextAnalysisInfo::NEW(GRichTextFieldEnum::FACE);
  info->txt = std::string(str);
  // Equals the width of the emote item's 30 x 30 component; the two have to change together.
  info->width = 30;
  info->index = faceIdx;
  analysisDatas.push_back(std::move(info));
}

std::shared_ptr<GRichTextAttrDic> GRichTextFieldUtil::getAttributes(std::string_view attrStr) {
  auto dic = std::make_shared<GRichTextAttrDic>();
  if (attrStr.empty()) return dic;
  size_t pos = 0;
  MarkupPattern::Match match;
  for (;;) {
    const auto result = attributesRes().Find(attrStr, pos, match);
    if (result == MarkupPattern::Result::GaveUp) g_gaveUpNow = true;
    if (result != MarkupPattern::Result::Found) break;
    const std::string_view whole = match.Text(attrStr, 0);
    pos = match.group[0].end;
    // The pattern requires an equals sign, so one is always found. For color = '#FF0000' it is at
    // 6, the name trims to color and the value loses its quotes below.
    const size_t eq = whole.find(textEqual);
    const std::string_view name = Trim(whole.substr(0, eq));
    std::string_view value = Trim(whole.substr(eq + 1));
    // The pattern guarantees an opening and a closing quote around at least one character.
    value = value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string_view{};
    (*dic)[std::string(name)] = std::string(value);
  }
  return dic;
}

std::optional<std::string> GRichTextFieldUtil::getAttribute(const GRichTextAttrDic* attr,
                                                            std::string_view key) {
  if (!attr) return std::nullopt;
  auto it = attr->find(std::string(key));
  if (it == attr->end()) return std::nullopt;
  return it->second;
}

std::optional<int32_t> GRichTextFieldUtil::ParseInt32(std::string_view text) {
  text = Trim(text);
  // std::from_chars does not take a plus sign, so it is removed here; +-3 is refused because the
  // rest would otherwise parse as -3.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  // Fails on overflow and on leftover characters: 12px stops after 12 and gives nothing, as does
  // 2147483648.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::shared_ptr<gui::TextFormat> GRichTextFieldUtil::getFormat(const gui::TextFormat& defaultFormat,
                                                               const GRichTextAttrDic* attrDic) {
  auto format = std::make_shared<gui::TextFormat>(defaultFormat);
  if (auto v = getAttribute(attrDic, "font")) format->font = *v;
  if (auto v = getAttribute(attrDic, "fontSize")) {
    if (auto n = ParseInt32(*v)) format->size = *n;
    else WarnNumber("fontSize", *v);
  }
  if (auto v = getAttribute(attrDic, "color")) format->color = ToGui(ColorUtils::GetColor(std::string_view(*v)));
  // Any value other than 1 turns bold off, even when the default format has it on; without the
  // attribute the default stays.
  if (auto v = getAttribute(attrDic, "bold")) format->bold = *v == "1";
  if (auto v = getAttribute(attrDic, "italic")) format->italic = *v == "1";
  if (auto v = getAttribute(attrDic, "stroke")) {
    if (auto n = ParseInt32(*v)) format->outline = static_cast<float>(*n);
    else WarnNumber("stroke", *v);
  }
  if (auto v = getAttribute(attrDic, "strokeColor")) {
    format->outlineColor = ToGui(ColorUtils::GetColor(std::string_view(*v)));
  }
  return format;
}

namespace {
std::shared_ptr<gui::TextField>& TmpTextSlot() {
  static std::shared_ptr<gui::TextField> field;
  return field;
}
}  // namespace

gui::TextField& GRichTextFieldUtil::getTmpText() {
  auto& slot = TmpTextSlot();
  if (!slot) {
    slot = std::make_shared<gui::TextField>();
    // Measured alone, on one line: the width of the record's text itself.
    slot->set_autoSize(gui::AutoSize::Both);
    // The scratch field belongs to the toolkit of this engine run; a fresh engine makes its own.
    eng::Engine::AddResetHook([] { TmpTextSlot().reset(); });
  }
  return *slot;
}

float GRichTextFieldUtil::getAnalysisTextWidth(const GRichTextAnalysisInfo* info,
                                               const gui::TextFormat& defaultFormat) {
  if (!info) return 0;
  // What a text field auto-sized on both axes gives as its text width (the widest line, the
  // gutters and the outline), measured without one.
  const gui::TextFormat& format = info->format ? *info->format : defaultFormat;
  const std::string_view text(info->txt);
  int widest = 0;
  for (size_t start = 0;;) {
    const size_t nl = text.find('\n', start);
    const std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    widest = std::max(widest, gui::Fonts::LineWidth(format, line));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  // The gutters cancel: with 2 pixels a side, a widest line of 50 and an outline of 1 give 50 + 4
  // + 2 = 56, and less 4 that is 52, the text plus its outline on both sides. Rounding up matters
  // only for a fractional outline.
  return std::ceil(static_cast<float>(widest) + 2 * gui::TextField::GUTTER + 2 * format.outline) - GUTTER;
}

}  // namespace Zarvo
