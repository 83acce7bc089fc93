#include "ui/components/color_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/engine/engine.h"

namespace Zarvo {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The product is taken in float, as the colour holds it; the default rounding mode rounds a
// half to the even neighbour.
int Channel(float component) {
  float scaled = std::nearbyint(component * 255.0f);
  if (!(scaled >= 0)) return 0;  // also NaN
  return static_cast<int>(std::min(scaled, 255.0f));
}

}  // namespace

std::unordered_map<std::string, Color>& ColorUtils::_Dic() {
  static auto* dic = new std::unordered_map<std::string, Color>();
  // Reset hooks run once: the cache arms a new one after each reset, so every fresh engine
  // starts with an empty cache, as a new process would.
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    eng::Engine::AddResetHook([] {
      dic->clear();
      hooked = false;
    });
  }
  return *dic;
}

std::optional<Color> ColorUtils::ParseHtml(std::string_view text) {
  if (text.empty() || text[0] != '#') return std::nullopt;
  std::string_view digits = text.substr(1);
  if (digits.size() != 3 && digits.size() != 6 && digits.size() != 8) return std::nullopt;
  int values[8];
  for (size_t i = 0; i < digits.size(); ++i) {
    values[i] = HexDigit(digits[i]);
    if (values[i] < 0) return std::nullopt;
  }
  auto byte = [&](size_t i) { return static_cast<float>(values[i] * 16 + values[i + 1]) / 255.0f; };
  if (digits.size() == 3) {
    auto nibble = [&](size_t i) { return static_cast<float>(values[i] * 17) / 255.0f; };
    return Color{nibble(0), nibble(1), nibble(2), 1.0f};
  }
  Color c{byte(0), byte(2), byte(4), 1.0f};
  if (digits.size() == 8) c.a = byte(6);
  return c;
}

Color ColorUtils::GetColor(std::string_view color) {
  if (color.empty()) return Color::White();
  auto& dic = _Dic();
  std::string key(color);
  if (auto found = dic.find(key); found != dic.end()) return found->second;
  Color parsed = ParseHtml(color).value_or(Color{0, 0, 0, 0});
  dic.emplace(std::move(key), parsed);
  return parsed;
}

Color ColorUtils::GetColor(const std::optional<std::string>& color) {
  if (!color) return Color::White();
  return GetColor(std::string_view(*color));
}

std::string ColorUtils::GetColorHtml(const Color& color) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", Channel(color.r), Channel(color.g),
                Channel(color.b));
  return text;
}

}  // namespace Zarvo
