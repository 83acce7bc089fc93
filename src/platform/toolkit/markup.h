// Text markup for text fields that enable it: the toolkit's UBB tags ([b], [i], [u],
// [color=#RRGGBB], [size=N], [font=name], [url=href], [img]url[/img]) and an HTML subset (<b>,
// <i>, <u>, <font color= size= face=>, <a href=>, <img src= width= height=>, <br>, and the
// entities &lt; &gt; &amp; &quot; &apos; &nbsp; &#N; &#xN;).
//
// A tag is on one line. Parsing is one pass over the text with bounded look-ahead, and bounded: at most
// MarkupLimits::maxInput bytes are read (the rest is dropped), elements nest at most maxDepth
// deep (deeper opening tags are kept as text), and at most maxRuns runs come out (the rest of
// the text joins the last run as plain text). Unknown or malformed tags stay in the text as
// written; closing tags that match no open element are dropped; elements left open end with
// the text. Colours, sizes and link targets are checked: a bad value leaves the format as it
// was. Main thread or any thread (no shared state).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/toolkit/types.h"

namespace gui {

struct MarkupLimits {
  size_t maxInput = 1 << 20;
  int maxDepth = 32;
  size_t maxRuns = 10000;
};

// A run of text in one style, or an inline image (image non-empty, text empty).
struct MarkupRun {
  std::string text;
  bool bold = false, italic = false, underline = false;
  bool hasColor = false;
  Color color;
  int size = 0;          // 0: the field's size
  std::string font;      // empty: the field's font
  std::string link;      // the link's target, or empty
  std::string image;     // an inline image's URL
  int imageWidth = 0, imageHeight = 0;  // 0: the image's own
  bool operator==(const MarkupRun&) const = default;
};

struct MarkupResult {
  std::vector<MarkupRun> runs;
  bool truncated = false;  // a bound was reached
  std::string PlainText() const;
};

class Markup {
 public:
  static MarkupResult ParseUbb(const std::string& text, const MarkupLimits& limits = {});
  static MarkupResult ParseHtml(const std::string& text, const MarkupLimits& limits = {});
  // "#RRGGBB" / "#RRGGBBAA" (and "#RGB"); false for anything else.
  static bool ParseColor(const std::string& text, Color& out);
};

}  // namespace gui
