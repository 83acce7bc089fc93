/*
 * Reads and writes size and font through the text format as a whole, and keeps the colour text
 * beside the toolkit's colour.
 */
#include "ui/components/z_text_field.h"

#include "ui/components/color_utils.h"

namespace Zarvo {

ZTextField::ZTextField() { set_touchable(false); }

int32_t ZTextField::fontSize() const { return textFormat().size; }

void ZTextField::set_fontSize(int32_t size) {
  gui::TextFormat format = textFormat();
  // An equal size returns here, so the format is not assigned again.
  if (format.size == size) return;
  format.size = size;
  set_textFormat(format);
}

std::string ZTextField::font() const { return textFormat().font; }

void ZTextField::set_font(const std::string& name) {
  gui::TextFormat format = textFormat();
  if (format.font == name) return;
  format.font = name;
  set_textFormat(format);
}

std::string ZTextField::yColor() {
  if (!_yColor) _yColor = ColorUtils::GetColorHtml(color());
  return *_yColor;
}

void ZTextField::set_yColor(const std::optional<std::string>& value) {
  // Compares optionals: writing none while no text is stored counts as equal, so the colour stays
  // instead of turning black.
  if (value == _yColor) return;
  _yColor = value;
  set_color(value ? ColorUtils::GetColor(*value) : gui::Color::Black());
}

gui::Color ZTextField::color() const { return gui::Text::color(); }

void ZTextField::set_color(gui::Color c) { gui::Text::set_color(c); }

}  // namespace Zarvo
