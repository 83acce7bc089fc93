// Rich text markup, often what other players typed: any text reads to records in both modes,
// never crash or hang; the records of a valid UTF-8 text are valid UTF-8 each (a code point is
// never cut in two), and reading again after clearing gives the same records.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ui/richtext/g_rich_text_field_util.h"

namespace {

bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

std::vector<std::string> Texts(const Zarvo::GRichTextAnalysisList& list) {
  std::vector<std::string> out;
  for (const auto& info : list) out.push_back(info->txt);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool valid = ValidUtf8(text);
  gui::TextFormat format;
  for (bool wholeLine : {false, true}) {
    Zarvo::GRichTextAnalysisList list;
    Zarvo::GRichTextFieldUtil::analysisText(text, list, format, wholeLine);
    const std::vector<std::string> first = Texts(list);
    for (const auto& t : first)
      if (valid && !ValidUtf8(t)) std::abort();
    Zarvo::GRichTextFieldUtil::analysisText(text, list, format, wholeLine);
    if (Texts(list) != first) std::abort();
    Zarvo::GRichTextFieldUtil::clearAnalysisDatas(list);
    if (!list.empty()) std::abort();
  }
  return 0;
}
