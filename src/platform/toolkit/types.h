// Small value types and enumerations shared by the whole UI toolkit.
#pragma once

#include <cstdint>

namespace gui {

struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  bool operator==(const Color&) const = default;
  static Color White() { return {1, 1, 1, 1}; }
  static Color Black() { return {0, 0, 0, 1}; }
  static Color Clear() { return {0, 0, 0, 0}; }
  // 0xRRGGBB with alpha 1.
  static Color FromRgb(uint32_t rgb) {
    return {((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f, (rgb & 0xff) / 255.0f, 1};
  }
};

struct Vec2 {
  float x = 0, y = 0;
  bool operator==(const Vec2&) const = default;
};

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
  bool Contains(float px, float py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  Rect Intersect(const Rect& o) const;
};

inline Rect Rect::Intersect(const Rect& o) const {
  float x0 = x > o.x ? x : o.x, y0 = y > o.y ? y : o.y;
  float x1 = xMax() < o.xMax() ? xMax() : o.xMax(), y1 = yMax() < o.yMax() ? yMax() : o.yMax();
  if (x1 < x0) x1 = x0;
  if (y1 < y0) y1 = y0;
  return {x0, y0, x1 - x0, y1 - y0};
}

// What a package item or a script asks the object factory for. The numbers are stored in
// package files: never renumber.
enum class ObjectKind : uint8_t {
  Image = 0, MovieClip = 1, Graph = 2, Loader = 3, Group = 4, Text = 5, RichText = 6,
  TextInput = 7, Component = 8, List = 9, Label = 10, Button = 11, ComboBox = 12,
  ProgressBar = 13, Slider = 14, ScrollBar = 15, Tree = 16, ModelLoader = 17,
};

// Kinds of package items (stored in package files).
enum class PackageItemKind : uint8_t { Image = 0, Component = 1, Atlas = 2, Misc = 3, MovieClip = 4 };

enum class AutoSize : uint8_t { None = 0, Both = 1, Height = 2, Shrink = 3 };
enum class HAlign : uint8_t { Left = 0, Center = 1, Right = 2 };
enum class VAlign : uint8_t { Top = 0, Middle = 1, Bottom = 2 };

// How a loader fits its content into its own size.
enum class LoaderFit : uint8_t { None = 0, Scale = 1, FitHeight = 2, FitWidth = 3,
                                Stretch = 4, Cover = 5 };

enum class ScreenFit : uint8_t { WidthOrHeight = 0, Width = 1, Height = 2 };

// Relations an object keeps towards another (its target), stored in package files: never
// renumber. "AToB" ties the object's edge or centre A to the target's B (Left, Center, Right
// across; Top, Middle, Bottom down); Width, Height and Size follow the target's size.
enum class RelationKind : uint8_t {
  Width = 0, Height = 1, Size = 2, CenterToCenter = 3, MiddleToMiddle = 4,
  LeftToLeft = 5, LeftToCenter = 6, LeftToRight = 7, CenterToLeft = 8, CenterToRight = 9,
  RightToLeft = 10, RightToCenter = 11, RightToRight = 12,
  TopToTop = 13, TopToMiddle = 14, TopToBottom = 15, MiddleToTop = 16, MiddleToBottom = 17,
  BottomToTop = 18, BottomToMiddle = 19, BottomToBottom = 20,
};
constexpr int kRelationTypeCount = 21;

}  // namespace gui
