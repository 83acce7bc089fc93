/*
 * Turns a field's text into styled runs, lays them out as pieces on lines, and draws the text
 * pieces into a bitmap. Build parses the markup, lets Emoji::Replace cut image runs out of the
 * text, fills lines from left to right, then aligns them once the widest is known. Render and
 * LinkAt read what Build left in the layout, so Build has to come first, and Render needs the same
 * base format. The emoji table and the image loader are process-wide state without locks, and the
 * table's version number tells fields when a layout is out of date.
 */
#include "platform/toolkit/text_rich.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string_view>
#include <unordered_map>

#include "platform/toolkit/package.h"
#include "platform/toolkit/text_field.h"
#include "platform/toolkit/toolkit_internal.h"

namespace gui {
namespace {

struct EmojiState {
  std::unordered_map<std::string, std::string> urls;
  // Per first byte of a code: the lengths of the codes that start with it, longest first. A
  // text position whose byte starts no code costs one table read.
  std::array<std::vector<size_t>, 256> lengthsByFirst;
  uint32_t version = 1;
};

// Built on first use, so a caller running during static initialization still finds a constructed
// table.
EmojiState& Emojis() {
  static EmojiState s;
  return s;
}

// Rebuilds the length index from the whole table and bumps the version. With the codes ":)", ":("
// and ":smile:", the entry for ':' becomes 7, 2: equal lengths are stored once and the longest is
// tried first. Reading code[0] relies on Add refusing empty codes.
void RebuildLengths(EmojiState& st) {
  for (auto& v : st.lengthsByFirst) v.clear();
  for (auto& [code, url] : st.urls) {
    auto& v = st.lengthsByFirst[static_cast<unsigned char>(code[0])];
    if (std::find(v.begin(), v.end(), code.size()) == v.end()) v.push_back(code.size());
  }
  for (auto& v : st.lengthsByFirst) std::sort(v.rbegin(), v.rend());
  ++st.version;
}

InlineImages::Loader& ImageLoader() {
  static InlineImages::Loader loader;
  return loader;
}

// Byte length of the character at i, which must be below s.size(). It is read from the lead byte
// alone: 0xC3 >> 5 is 0x6, so 2 bytes. A stray or invalid byte counts as 1 and a character cut off
// at the end is shortened to what is left, so loops stepping by this result advance and stay
// inside the text.
size_t Utf8Length(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  return std::min(n, s.size() - i);
}

// Rounds to the nearest byte after clamping: 0.5 gives 127.5 + 0.5 = 128, and values outside 0 to
// 1 become 0 or 255 instead of wrapping.
uint8_t Q(float f) { return static_cast<uint8_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); }

struct Metrics {
  float ascent = 0, descent = 0;
};

// SDL_ttf reports the descent as a negative number below the baseline; it is negated here so that
// ascent + descent is a height. Without a font the size stands in as the ascent, so lines keep a
// height.
Metrics MetricsOf(const TextFormat& f) {
  if (TTF_Font* font = Fonts::Get(f))
    return {static_cast<float>(TTF_FontAscent(font)), static_cast<float>(-TTF_FontDescent(font))};
  return {static_cast<float>(f.size), 0};
}

}  // namespace

// ---- Emoji

bool Emoji::Add(const std::string& code, const std::string& url, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (code.empty()) return fail("an emoji code is empty");
  if (code.size() > MaxCodeLength) return fail("an emoji code is longer than 32 bytes");
  if (code.find('\n') != std::string::npos || code.find('\r') != std::string::npos)
    return fail("an emoji code holds a line break");
  if (url.empty()) return fail("an emoji has no image URL");
  auto& st = Emojis();
  st.urls[code] = url;
  RebuildLengths(st);
  return true;
}

void Emoji::Remove(const std::string& code) {
  auto& st = Emojis();
  // Removing an unknown code leaves the version alone, which spares fields a needless new layout.
  if (st.urls.erase(code)) RebuildLengths(st);
}

void Emoji::Clear() {
  auto& st = Emojis();
  st.urls.clear();
  RebuildLengths(st);
}

std::optional<std::string> Emoji::Get(const std::string& code) {
  auto& st = Emojis();
  auto it = st.urls.find(code);
  if (it == st.urls.end()) return std::nullopt;
  return it->second;
}

size_t Emoji::count() { return Emojis().urls.size(); }
uint32_t Emoji::version() { return Emojis().version; }

// Scans each text run byte by byte. With ":)" in the table, "hi :) yo" matches at i = 3 and yields
// "hi ", the image and " yo". In well-formed UTF-8 a lead byte never equals a continuation byte,
// so a well-formed code cannot match in the middle of a character.
void Emoji::Replace(std::vector<MarkupRun>& runs, size_t maxRuns) {
  auto& st = Emojis();
  if (st.urls.empty()) return;
  std::vector<MarkupRun> out;
  out.reserve(runs.size());
  std::string key;
  for (auto& run : runs) {
    if (!run.image.empty() || run.text.empty() || out.size() >= maxRuns) {
      out.push_back(std::move(run));
      continue;
    }
    const std::string& t = run.text;
    size_t textStart = 0;
    for (size_t i = 0; i < t.size();) {
      const auto& lengths = st.lengthsByFirst[static_cast<unsigned char>(t[i])];
      const std::string* url = nullptr;
      size_t len = 0;
      // Two runs per code at most (the text before it and the image): stop while both fit.
      if (!lengths.empty() && out.size() + 2 < maxRuns) {
        // Longest first, so with both ":)" and ":))" in the table the text ":))" becomes one
        // image, not an image and a stray bracket.
        for (size_t n : lengths) {
          if (n > t.size() - i) continue;
          key.assign(t, i, n);
          if (auto it = st.urls.find(key); it != st.urls.end()) {
            url = &it->second;
            len = n;
            break;
          }
        }
      }
      if (!url) {
        ++i;
        continue;
      }
      if (i > textStart) {
        MarkupRun before = run;
        before.text = t.substr(textStart, i - textStart);
        out.push_back(std::move(before));
      }
      // Copying the run carries its link over to the image. The zero size makes Build fall back to
      // the texture's own size.
      MarkupRun image = run;
      image.text.clear();
      image.image = *url;
      image.imageWidth = image.imageHeight = 0;
      out.push_back(std::move(image));
      i += len;
      textStart = i;
    }
    // A match moves textStart past at least one byte, so 0 means nothing was replaced and the run
    // can be moved whole. `t` refers to run.text and must not be read after that move.
    if (textStart == 0) {
      out.push_back(std::move(run));
    } else if (textStart < t.size()) {
      MarkupRun after = run;
      after.text = t.substr(textStart);
      out.push_back(std::move(after));
    }
  }
  runs = std::move(out);
}

void Emoji::Reset() {
  auto& st = Emojis();
  st.urls.clear();
  for (auto& v : st.lengthsByFirst) v.clear();
  ++st.version;
}

// ---- InlineImages

void InlineImages::set_loader(Loader loader) { ImageLoader() = std::move(loader); }
const InlineImages::Loader& InlineImages::loader() { return ImageLoader(); }

std::shared_ptr<Texture> InlineImages::Resolve(const std::string& url) {
  // A package URL that fails to resolve ends here with null; it is not passed on to the loader.
  if (url.rfind(Package::URL_PREFIX, 0) == 0) {
    auto item = Package::GetItemByURL(url);
    if (item) item = item->getBranch();
    if (!item || item->type != PackageItemKind::Image || !item->Load()) return nullptr;
    return item->texture;
  }
  // Calling an empty std::function throws, hence the test first.
  if (ImageLoader()) return ImageLoader()(url);
  return nullptr;
}

void InlineImages::Reset() { ImageLoader() = nullptr; }

// ---- RichLayout

TextFormat RichLayout::FormatOf(const MarkupRun& run, const TextFormat& base) {
  TextFormat f = base;
  // Styles only add up: a run can switch bold, italic or underline on, but cannot switch off what
  // the base has.
  f.bold = base.bold || run.bold;
  f.italic = base.italic || run.italic;
  f.underline = base.underline || run.underline;
  if (run.hasColor) f.color = run.color;
  if (run.size > 0) f.size = run.size;
  if (!run.font.empty()) f.font = run.font;
  return f;
}

// Works in two passes, because alignment needs the widest line. Until the second pass a piece's x
// counts from the start of its line and its y is not set. Earlier results are cleared first, so
// one layout can be rebuilt again and again.
void RichLayout::Build(const std::string& text, TextMarkup markup, bool emoji, const TextFormat& base, float wrap,
                       bool singleLine) {
  runs.clear();
  pieces.clear();
  lines.clear();
  links.clear();
  truncated = false;
  if (markup == TextMarkup::Ubb || markup == TextMarkup::Html) {
    MarkupResult r = markup == TextMarkup::Ubb ? Markup::ParseUbb(text) : Markup::ParseHtml(text);
    runs = std::move(r.runs);
    truncated = r.truncated;
  } else if (!text.empty()) {
    MarkupRun plain;
    plain.text = text;
    runs.push_back(std::move(plain));
  }
  if (emoji) Emoji::Replace(runs);

  // The outline reaches outside the glyphs, so it widens the margin on all sides.
  const float gutter = TextField::GUTTER + base.outline;
  // The line being filled: where it starts in `pieces`, the pen, its width without trailing
  // spaces, and the tallest ascent and descent so far.
  struct Open {
    size_t first = 0;
    float x = 0, inkWidth = 0, ascent = 0, descent = 0;
    bool hasPieces = false;
  } line;
  Metrics baseMetrics = MetricsOf(base);
  Metrics lastMetrics = baseMetrics;
  float y = gutter, maxWidth = 0;

  auto endLine = [&] {
    Line l;
    l.firstPiece = line.first;
    l.pieceCount = pieces.size() - line.first;
    // A line without pieces takes the metrics of the last text run, or of the base before there
    // was one, so the blank line in "a\n\nb" keeps its height.
    if (!line.hasPieces) {
      line.ascent = std::max(line.ascent, lastMetrics.ascent);
      line.descent = std::max(line.descent, lastMetrics.descent);
    }
    l.ascent = line.ascent;
    l.height = line.ascent + line.descent;
    l.width = line.inkWidth;
    l.y = y;
    lines.push_back(l);
    y += l.height + base.lineSpacing;
    maxWidth = std::max(maxWidth, l.width);
    line = Open{};
    line.first = pieces.size();
  };
  auto addText = [&](size_t runIndex, std::string_view s, float width, float inkWidth, const Metrics& m) {
    // hasPieces guarantees that the last piece belongs to this line; without it, text after a
    // break would be appended to the line above. Words of one run on one line thus share a single
    // piece.
    if (line.hasPieces && !pieces.back().isImage && pieces.back().run == runIndex) {
      pieces.back().text.append(s);
      pieces.back().width += width;
    } else {
      Piece p;
      p.run = runIndex;
      p.text.assign(s);
      p.x = line.x;
      p.width = width;
      p.height = m.ascent + m.descent;
      pieces.push_back(std::move(p));
    }
    // Must come before the pen moves: the ink width is measured from where this text starts and
    // leaves out its trailing spaces.
    line.inkWidth = line.x + inkWidth;
    line.x += width;
    line.ascent = std::max(line.ascent, m.ascent);
    line.descent = std::max(line.descent, m.descent);
    line.hasPieces = true;
  };

  for (size_t ri = 0; ri < runs.size(); ++ri) {
    const MarkupRun& run = runs[ri];
    if (!run.image.empty()) {
      Piece p;
      p.run = ri;
      p.isImage = true;
      p.image = InlineImages::Resolve(run.image);
      float w = static_cast<float>(run.imageWidth), h = static_cast<float>(run.imageHeight);
      if (p.image) {
        const Vec2 own = p.image->originalSize();
        // A missing side follows from the texture's proportions: a 100 x 50 texture with only
        // height 20 given becomes 40 wide. An image that did not resolve keeps the size its run
        // asks for.
        if (w <= 0 && h <= 0) w = own.x, h = own.y;
        else if (w <= 0) w = own.y > 0 ? own.x * h / own.y : h;
        else if (h <= 0) h = own.x > 0 ? own.y * w / own.x : w;
      }
      p.width = std::clamp(w, 0.0f, static_cast<float>(MaxImageSide));
      p.height = std::clamp(h, 0.0f, static_cast<float>(MaxImageSide));
      // An image that is first on its line stays there even when wider than the wrap width, as a
      // new line would give it no more room.
      if (wrap > 0 && line.hasPieces && line.x + p.width > wrap) endLine();
      p.x = line.x;
      line.x += p.width;
      line.inkWidth = line.x;
      // Images stand on the baseline, so they raise the ascent and leave the descent alone.
      line.ascent = std::max(line.ascent, p.height);
      line.hasPieces = true;
      pieces.push_back(std::move(p));
      continue;
    }
    const TextFormat fmt = FormatOf(run, base);
    const Metrics m = MetricsOf(fmt);
    lastMetrics = m;
    std::string_view t = run.text;
    const float spaceWidth = static_cast<float>(Fonts::LineWidth(fmt, " "));
    size_t i = 0;
    while (i < t.size()) {
      // '\r' is dropped, so "\r\n" breaks once. In a single-line field '\n' vanishes too, and
      // "a\nb" reads "ab".
      if (t[i] == '\n' || t[i] == '\r') {
        if (!singleLine && t[i] == '\n') endLine();
        ++i;
        continue;
      }
      // A word: non-space ASCII characters, or one other character; then its spaces.
      size_t end = i;
      // Taking other characters one at a time lets text written without spaces wrap between any
      // two of them.
      if (static_cast<unsigned char>(t[i]) >= 0x80) {
        end += Utf8Length(t, i);
      } else {
        while (end < t.size() && static_cast<unsigned char>(t[end]) < 0x80 && t[end] != ' ' && t[end] != '\n' &&
               t[end] != '\r')
          ++end;
      }
      size_t spaces = end;
      while (spaces < t.size() && t[spaces] == ' ') ++spaces;
      std::string_view word = t.substr(i, end - i);
      const float ink = static_cast<float>(Fonts::LineWidth(fmt, word));
      const float full = ink + spaceWidth * static_cast<float>(spaces - end);
      // Trailing spaces do not count towards the fit. At wrap 100 with the pen at 60, a word of 40
      // with 8 of spaces stays, the pen moves to 108 and the next word wraps.
      if (wrap > 0 && line.hasPieces && line.x + ink > wrap) endLine();
      // After the break above the pen is at 0, so this holds just for a word wider than the wrap
      // width. With wrap 100 and characters 30 wide, three fit (90) and the fourth (120) starts a
      // new line.
      if (wrap > 0 && ink > wrap - line.x && !word.empty()) {
        // Wider than a whole line: broken between characters, at least one a line.
        for (size_t k = 0; k < word.size();) {
          size_t n = Utf8Length(word, k);
          std::string_view ch = word.substr(k, n);
          const float cw = static_cast<float>(Fonts::LineWidth(fmt, ch));
          if (line.hasPieces && line.x + cw > wrap) endLine();
          addText(ri, ch, cw, cw, m);
          k += n;
        }
        if (spaces > end) {
          const float sw = spaceWidth * static_cast<float>(spaces - end);
          const float keepInk = line.inkWidth;
          addText(ri, t.substr(end, spaces - end), sw, 0, m);
          line.inkWidth = keepInk;
        }
      } else {
        addText(ri, t.substr(i, spaces - i), full, ink, m);
      }
      i = spaces;
    }
  }
  // Runs for empty text as well, so there is at least one line to give the field a height, and a
  // final '\n' leaves an empty last line.
  endLine();
  if (!lines.empty()) y -= base.lineSpacing;
  textWidth = std::ceil(maxWidth + 2 * gutter);
  textHeight = std::ceil(y + gutter);

  // Places: lines aligned inside the text box, pieces on the line's baseline.
  const float inner = textWidth - 2 * gutter;
  for (Line& l : lines) {
    float dx = gutter;
    if (base.align == HAlign::Center) dx += std::floor((inner - l.width) / 2);
    else if (base.align == HAlign::Right) dx += inner - l.width;
    for (size_t k = l.firstPiece; k < l.firstPiece + l.pieceCount; ++k) {
      Piece& p = pieces[k];
      p.x += dx;
      if (p.isImage) {
        p.y = l.y + l.ascent - p.height;
      } else {
        // Smaller text is pushed down to share the baseline: on a line of ascent 20, a run of
        // ascent 12 starts 8 below the line's top.
        const Metrics m = MetricsOf(FormatOf(runs[p.run], base));
        p.y = l.y + l.ascent - m.ascent;
      }
      // A link that wraps gets a box for each of its pieces, as tall as the line, so small text is
      // as easy to hit as its neighbours.
      if (!runs[p.run].link.empty()) links.push_back({runs[p.run].link, {p.x, l.y, p.width, l.height}});
    }
  }
}

std::shared_ptr<Bitmap> RichLayout::Render(const TextFormat& base) const {
  // A text laid out wider or taller than a texture can be (a hostile one-line text) is drawn
  // as far as the bound; its layout and links stay whole.
  const int w = std::min(static_cast<int>(std::min(textWidth, 1e9f)), MaxBitmapSide);
  const int h = std::min(static_cast<int>(std::min(textHeight, 1e9f)), MaxBitmapSide);
  if (w <= 0 || h <= 0) return nullptr;
  bool anyText = false;
  for (const Piece& p : pieces) anyText = anyText || (!p.isImage && !p.text.empty());
  // Inline images do not count, so a text made of images alone gets no bitmap.
  if (!anyText) return nullptr;
  auto bmp = Bitmap::Make(w, h);
  const int outline = static_cast<int>(std::lround(base.outline));
  std::string text;
  for (const Piece& p : pieces) {
    if (p.isImage || p.text.empty() || p.x >= w || p.y >= h) continue;
    const TextFormat fmt = FormatOf(runs[p.run], base);
    TTF_Font* font = Fonts::Get(fmt);
    if (!font) continue;
    text.assign(p.text);
    if (p.x + p.width > w) {
      // Only what reaches into the bitmap is rendered: SDL_ttf would make the whole surface.
      float x = p.x;
      size_t k = 0;
      // Keeps characters until the pen reaches the bitmap's edge, including the one that crosses
      // it.
      while (k < text.size() && x < w) {
        const size_t n = Utf8Length(text, k);
        x += static_cast<float>(Fonts::LineWidth(fmt, std::string_view(text).substr(k, n)));
        k += n;
      }
      text.resize(k);
    }
    const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
    // The outline is drawn first so that the fill covers its inner part. SDL_ttf grows an outlined
    // surface on every side, hence the shift by -outline. Colours are rendered opaque and their
    // alpha goes to BlitSurface.
    if (outline > 0) {
      SDL_Color oc{Q(fmt.outlineColor.r), Q(fmt.outlineColor.g), Q(fmt.outlineColor.b), 255};
      TTF_SetFontOutline(font, outline);
      if (SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), oc)) {
        detail::BlitSurface(*bmp, s, x - outline, y - outline, fmt.outlineColor.a);
        SDL_FreeSurface(s);
      }
      // The outline is a setting of the font itself and lasts until changed; left on, the fill
      // below would be outlined too.
      TTF_SetFontOutline(font, 0);
    }
    SDL_Color c{Q(fmt.color.r), Q(fmt.color.g), Q(fmt.color.b), 255};
    if (SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), c)) {
      detail::BlitSurface(*bmp, s, x, y, fmt.color.a);
      SDL_FreeSurface(s);
    }
  }
  return bmp;
}

// Where boxes overlap, the earliest piece wins. The pointer leads into `links` and dies with the
// next Build.
const RichLink* RichLayout::LinkAt(Vec2 p) const {
  for (const RichLink& l : links)
    if (l.area.Contains(p.x, p.y)) return &l;
  return nullptr;
}

}  // namespace gui
