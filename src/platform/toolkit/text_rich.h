// Styled text for text fields that enable markup or emoji: the runs a field's text reads into
// (UBB or HTML through Markup, then emoji codes replaced by images), laid out into lines of
// pieces — a span of one run's text on one line, or an inline image — and drawn into the
// field's bitmap (the images are drawn over it, from their own textures).
//
// Layout is linear in the text: each run is cut into words (a run of non-space ASCII, or one
// other character, with the spaces after it), each word is measured once (single characters
// from the fonts' width cache), and a word that does not fit starts a new line. A word wider
// than the wrap width is broken between characters.
//
// Inline images come from packages ("ui://…" URLs) or from the loader the program installs;
// without a loader no other URL shows anything, so a text (a chat line, a server's message)
// never makes the toolkit read a file it names.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/markup.h"
#include "platform/toolkit/texture.h"
#include "platform/toolkit/types.h"

namespace gui {

struct TextFormat;

// Which markup a text field reads its text as.
enum class TextMarkup : uint8_t { None = 0, Ubb = 1, Html = 2 };

// The emoji table: codes (":smile:", or any short text without line breaks) mapped to image
// URLs. Text fields that enable emoji show each code as its image, inline. Codes are matched
// longest first where two start at the same place.
class Emoji {
 public:
  static constexpr size_t MaxCodeLength = 32;
  // False, with the reason in `error`, for an empty code, a code longer than MaxCodeLength or
  // holding a line break, or an empty URL. A code already in the table gets the new URL.
  static bool Add(const std::string& code, const std::string& url, std::string* error = nullptr);
  static void Remove(const std::string& code);
  static void Clear();
  // The URL of a code, or nullopt.
  static std::optional<std::string> Get(const std::string& code);
  static size_t count();
  // Changes with every change of the table (fields lay out again when it moved on).
  static uint32_t version();
  // Splits the text runs at codes: each code becomes an image run that keeps the run's link.
  // At most `maxRuns` runs come out; past that the rest stays text.
  static void Replace(std::vector<MarkupRun>& runs, size_t maxRuns = MarkupLimits{}.maxRuns);
  static void Reset();
};

// Where inline images come from.
class InlineImages {
 public:
  // Gives the texture for a URL that is not a package item's, or null.
  using Loader = std::function<std::shared_ptr<Texture>(const std::string& url)>;
  static void set_loader(Loader loader);
  static const Loader& loader();
  // The texture of a "ui://" image item (its branch variant), else the loader's answer; null
  // when there is none.
  static std::shared_ptr<Texture> Resolve(const std::string& url);
  static void Reset();
};

// A link's place in a laid-out text: the target and the box of one of its pieces.
struct RichLink {
  std::string target;
  Rect area;  // in the field's text box (gutters included)
};

struct RichLayout {
  // Limits against hostile input: an inline image's side in pixels.
  static constexpr int MaxImageSide = 2048;
  // The drawn text's bitmap side in pixels.
  static constexpr int MaxBitmapSide = 8192;

  struct Piece {
    size_t run = 0;                  // index into runs
    std::string text;                // text pieces
    bool isImage = false;
    std::shared_ptr<Texture> image;  // images; null for a missing image (its box stays)
    float x = 0, y = 0, width = 0, height = 0;  // in the field's text box
  };
  struct Line {
    float y = 0, width = 0, height = 0, ascent = 0;
    size_t firstPiece = 0, pieceCount = 0;
  };

  std::vector<MarkupRun> runs;
  std::vector<Piece> pieces;
  std::vector<Line> lines;
  std::vector<RichLink> links;
  float textWidth = 0, textHeight = 0;
  bool truncated = false;  // the markup reached a bound

  // Reads `text` as `markup`, replaces emoji codes when `emoji` is set, and lays the runs out
  // in `base` (a run's own style over it) with lines wrapped at `wrap` pixels (0: no wrap).
  void Build(const std::string& text, TextMarkup markup, bool emoji, const TextFormat& base, float wrap,
             bool singleLine);
  // The text pieces drawn into a textWidth x textHeight bitmap, at most MaxBitmapSide a side
  // (null when there is no text to draw).
  std::shared_ptr<Bitmap> Render(const TextFormat& base) const;
  // The link under a point of the text box, or null.
  const RichLink* LinkAt(Vec2 p) const;
  // A run's format: the base with the run's bold, italic, underline, colour, size and font.
  static TextFormat FormatOf(const MarkupRun& run, const TextFormat& base);
};

}  // namespace gui
