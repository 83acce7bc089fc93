// The colour the host's UI classes speak: red, green, blue and alpha as floats from 0 to 1.
#pragma once

namespace Zarvo {

struct Color {
  float r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Color&, const Color&) = default;
  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
};

}  // namespace Zarvo
