// ColorUtils: colour texts to colours and back, for every UI class of the host and for rich text.
//
// Accepted colour texts: "#RRGGBB", "#RRGGBBAA" and "#RGB" (hexadecimal digits in either case;
// alpha is 1 where the text gives none). Any other text is the colour with all four components 0.
// Main thread only (the cache has no lock).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/toolkit/types.h"

namespace Zarvo {

using Color = gui::Color;

class ColorUtils {
 public:
  static constexpr const char* FullName = "Zarvo.ColorUtils";

  // Every colour text parsed so far, keyed by the text exactly as given ("#ffffff" and
  // "#FFFFFF" are two entries). Grows with every distinct text and is never emptied, except
  // when the engine puts process-wide state back for a fresh start.
  static std::unordered_map<std::string, Color>& _Dic();

  // None or an empty text: white. Otherwise the cached colour, or the parsed one (cached).
  static Color GetColor(const std::optional<std::string>& color);
  static Color GetColor(std::string_view color);
  static Color GetColor(const std::string& color) { return GetColor(std::string_view(color)); }
  static Color GetColor(const char* color) { return GetColor(std::string_view(color ? color : "")); }
  // "#" and red, green, blue as two upper-case hexadecimal digits each (component × 255,
  // rounded half to even, limited to 0…255). Alpha is not written.
  static std::string GetColorHtml(const Color& color);

  // The parser behind GetColor, without the cache: nullopt for a text it does not accept.
  static std::optional<Color> ParseHtml(std::string_view text);
};

}  // namespace Zarvo
