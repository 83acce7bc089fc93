// Colour texts from markup and scripts: any bytes parse to a colour or to the all-zero colour,
// and the HTML form of a parsed colour parses back to the same red, green and blue.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/components/color_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto parsed = Zarvo::ColorUtils::ParseHtml(text);
  if (parsed) {
    const std::string html = Zarvo::ColorUtils::GetColorHtml(*parsed);
    auto again = Zarvo::ColorUtils::ParseHtml(html);
    if (!again || std::fabs(again->r - parsed->r) > 0.003f || std::fabs(again->g - parsed->g) > 0.003f ||
        std::fabs(again->b - parsed->b) > 0.003f)
      std::abort();
  }
  return 0;
}
