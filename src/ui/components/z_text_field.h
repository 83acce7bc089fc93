// ZTextField: the host's text object. Colours travel as colour texts (yColor) and fonts by
// name; the object is not touchable. The rich text field derives from it.
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/toolkit/text.h"

namespace Zarvo {

class ZTextField : public gui::Text {
 public:
  static constexpr const char* FullName = "Zarvo.ZTextField";

  ZTextField();

  // The default format's size; a different value is written into the format, which is then
  // assigned again.
  int32_t fontSize() const;
  void set_fontSize(int32_t size);
  // The default format's font name.
  std::string font() const;
  void set_font(const std::string& name);

  // The colour as text. Read: the stored text; while none is stored, the current colour as
  // "#RRGGBB", which is then stored. Write: an equal value changes nothing; otherwise the value
  // is stored and the colour becomes ColorUtils::GetColor(value), or black for none.
  std::string yColor();
  void set_yColor(const std::optional<std::string>& value);

  gui::Color color() const override;
  void set_color(gui::Color c) override;

  std::optional<std::string> _yColor;
};

}  // namespace Zarvo
