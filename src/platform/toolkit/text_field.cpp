/*
 * Opens fonts by name through SDL_ttf, and wraps, measures and draws a field's text with them.
 * Registration fills a process-wide FontState; FindFont resolves a format there to an open font
 * that stays owned by the cache. A TextField setter that changes something goes through
 * MarkChanged, which lays the lines out at once in BuildLines, while the bitmap waits for
 * RenderedText, called from Draw. Styled fields take the same route but leave layout and rendering
 * to RichLayout. The measuring getters call EnsureSizeCorrect first, so a field that was not laid
 * out yet, or a styled one whose fonts or emoji changed, is brought up to date.
 */
#include "platform/toolkit/text_field.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include "platform/engine/log.h"
#include "platform/toolkit/renderer.h"
#include "platform/toolkit/settings.h"
#include "platform/toolkit/toolkit_internal.h"

namespace gui {
namespace {

// A registered font: a file, or bytes kept in memory (a package's font) for as long as the
// name is registered, because SDL_ttf reads a font's bytes while it is open.
struct FontFile {
  // Read when `bytes` is null; RegisterBytes leaves it empty.
  std::string path;
  int face = 0;
  std::shared_ptr<const std::vector<uint8_t>> bytes;
};

// An open font, and the widths of the single characters measured in it so far.
struct OpenFont {
  // Owned by the cache: closed by ForgetOpenFonts, Fonts::Reset or ~FontState, so a caller of
  // Fonts::Get must not close it.
  TTF_Font* font = nullptr;
  std::unordered_map<uint32_t, int> charWidths;  // by the character's UTF-8 bytes
};

struct FontState {
  bool ttfInit = false;
  std::map<std::string, FontFile> registered;
  // Keyed by the name after the fallback, the clamped size and the style bits, so an unknown name
  // shares the entry of the default font.
  std::map<std::tuple<std::string, int, int>, OpenFont> open;
  std::set<std::string> reported;
  // Starts at 1 while a field's _richFontsVersion starts at 0, so a styled field that was not laid
  // out yet does not look current.
  uint32_t version = 1;
  // The last format asked for (its font name as given, size and style) and its font: texts of
  // one format ask for the same font one after another.
  std::string lastName, lastDefault;
  // StyleOf gives no negative value, so -1 matches no format.
  int lastSize = 0, lastStyle = -1;
  // Points into `open`. A std::map keeps its nodes in place when others are inserted, so this
  // holds until an entry is erased; ForgetOpenFonts and Fonts::Reset set it to null for that
  // reason.
  OpenFont* last = nullptr;
  // Fonts still open when the process ends (no engine reset closed them) are closed with it.
  ~FontState() {
    // Fonts are closed before TTF_Quit, because SDL_ttf must still be up to close them.
    // Fonts::Reset keeps the same order.
    for (auto& [k, f] : open) TTF_CloseFont(f.font);
    if (ttfInit) TTF_Quit();
  }
};

FontState& State() {
  static FontState s;
  return s;
}

void ReportOnce(const std::string& key, const std::string& text) {
  if (State().reported.insert(key).second) eng::Log::Error(text);
}

// Decodes one UTF-8 code point starting at s[i]; returns its byte length (1 for bad bytes).
size_t Utf8Len(std::string_view s, size_t i) {
  // The top bits of the lead byte give the length: 0xE4 >> 4 is 0xE, so 3 bytes. A continuation
  // byte (0x80 to 0xBF) matches no pattern and counts as 1. `i` must be below s.size().
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  // A sequence cut off by the end of the text counts just the bytes that are there.
  return std::min(n, s.size() - i);
}

// Adding 0.5 rounds to the nearest byte: 0.5 becomes 127.5 + 0.5 = 128. The clamp keeps
// out-of-range colours from wrapping in the cast.
uint8_t Q(float f) { return static_cast<uint8_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace

// Alpha-over of a rendered glyph surface (converted to RGBA bytes) onto the bitmap.
void detail::BlitSurface(Bitmap& dst, SDL_Surface* src, int dx, int dy, float alpha) {
  // ABGR8888 names a packed 32-bit value; on a little-endian machine its bytes lie in memory as R,
  // G, B, A, the order read below. The copy is freed at the end, while `src` stays the caller's to
  // free.
  SDL_Surface* s = SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_ABGR8888, 0);
  if (!s) return;
  SDL_LockSurface(s);
  for (int y = 0; y < s->h; ++y) {
    int ty = dy + y;
    // Rows and columns outside the bitmap are skipped, so a glyph may start at a negative
    // position, as an outline can.
    if (ty < 0 || ty >= dst.height) continue;
    const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < s->w; ++x) {
      int tx = dx + x;
      if (tx < 0 || tx >= dst.width) continue;
      const uint8_t* sp = row + x * 4;
      float sa = sp[3] / 255.0f * alpha;
      if (sa <= 0) continue;
      uint8_t* dp = dst.at(tx, ty);
      float da = dp[3] / 255.0f;
      // Straight-alpha "over": the colour sum is divided by the resulting alpha. On an empty pixel
      // (da = 0) oa equals sa and the glyph keeps its full colour; at sa = 0.5 over an opaque
      // pixel oa is 1 and the colours mix half and half.
      float oa = sa + da * (1 - sa);
      for (int k = 0; k < 3; ++k) {
        float v = (sp[k] * sa + dp[k] * da * (1 - sa)) / (oa > 0 ? oa : 1);
        dp[k] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
      }
      dp[3] = Q(oa);
    }
  }
  SDL_UnlockSurface(s);
  SDL_FreeSurface(s);
}

namespace {

// A failure is logged once but not remembered as final: the next call tries TTF_Init again.
// `ttfInit` lets one TTF_Quit match one successful TTF_Init.
bool EnsureTtf() {
  auto& st = State();
  if (st.ttfInit) return true;
  if (TTF_Init() != 0) {
    ReportOnce("ttf", std::string("text: SDL_ttf failed: ") + TTF_GetError());
    return false;
  }
  st.ttfInit = true;
  return true;
}

TTF_Font* OpenFontFile(const FontFile& file, int size) {
  if (file.bytes) {
    // SDL does not copy this memory, so the open font keeps reading the registered vector. The
    // cast fits an int because RegisterBytes limits the size to 64 MB.
    SDL_RWops* rw = SDL_RWFromConstMem(file.bytes->data(), static_cast<int>(file.bytes->size()));
    // The 1 hands the stream to SDL_ttf, which closes it with the font, or at once when opening
    // fails.
    return rw ? TTF_OpenFontIndexRW(rw, 1, size, file.face) : nullptr;
  }
  return TTF_OpenFontIndex(file.path.c_str(), size, file.face);
}

// Closes the open fonts of `name`, so that the next text in it opens what is registered now.
void ForgetOpenFonts(const std::string& name) {
  auto& st = State();
  for (auto it = st.open.begin(); it != st.open.end();) {
    if (std::get<0>(it->first) == name) {
      TTF_CloseFont(it->second.font);
      it = st.open.erase(it);
    } else {
      ++it;
    }
  }
  // Cleared even when no font was closed: an unknown name may be remembered here with the default
  // font, and once that name is registered the next lookup has to start over.
  st.last = nullptr;
}

// Checks everything before it changes anything, so a refused font leaves the name with what it
// had.
bool AddFont(const std::string& name, FontFile file, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (name.empty()) return fail("a font needs a name");
  if (file.face < 0) return fail("font " + name + ": no face " + std::to_string(file.face));
  if (!EnsureTtf()) return fail(std::string("SDL_ttf failed: ") + TTF_GetError());
  // Opened once now, so that a bad file is refused here rather than in every later text.
  TTF_Font* probe = OpenFontFile(file, 12);
  if (!probe) {
    const std::string where = file.bytes ? "the bytes given" : file.path;
    return fail("font " + name + ": " + where + " is not a font file (" + TTF_GetError() + ")");
  }
  TTF_CloseFont(probe);
  // The old fonts are closed before the assignment below, which may release the bytes they read
  // from.
  ForgetOpenFonts(name);
  State().registered[name] = std::move(file);
  // Styled fields compare this number in EnsureSizeCorrect and lay themselves out again when it
  // moved.
  ++State().version;
  return true;
}

}  // namespace

bool Fonts::Register(const std::string& name, const std::string& path, int face, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    if (error) *error = "font " + name + ": no file " + path;
    return false;
  }
  // When file_size fails it returns the largest uintmax_t, so a file whose size cannot be read is
  // refused by the limit test as well.
  if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) > MaxFontBytes || ec) {
    if (error) *error = "font " + name + ": " + path + " is not a regular file of at most 64 MB";
    return false;
  }
  return AddFont(name, {path, face, nullptr}, error);
}

bool Fonts::RegisterBytes(const std::string& name, std::vector<uint8_t> bytes, int face, std::string* error) {
  if (bytes.empty() || bytes.size() > MaxFontBytes) {
    if (error) *error = "font " + name + ": " + (bytes.empty() ? "no bytes" : "more than 64 MB");
    return false;
  }
  // The bytes are moved into a shared vector, so the FontFile copies FindFont makes share one
  // buffer.
  return AddFont(name, {"", face, std::make_shared<const std::vector<uint8_t>>(std::move(bytes))}, error);
}

void Fonts::Unregister(const std::string& name) {
  auto& st = State();
  // An unknown name leaves the version alone, which spares styled fields a needless layout.
  if (st.registered.erase(name) == 0) return;
  ForgetOpenFonts(name);
  ++st.version;
}

std::vector<std::string> Fonts::names() {
  std::vector<std::string> out;
  for (auto& [name, file] : State().registered) out.push_back(name);
  return out;
}

uint32_t Fonts::version() { return State().version; }

bool Fonts::registered(const std::string& name) {
  // The empty name and "default" count as registered because FindFont resolves them without a
  // registry entry.
  return name == DefaultName || name.empty() || State().registered.count(name) > 0;
}

namespace {

// These bits are part of the cache key. The outline is not among them: RenderedText sets it on the
// shared font for one drawing and takes it back.
int StyleOf(const TextFormat& format) {
  return (format.bold ? TTF_STYLE_BOLD : 0) | (format.italic ? TTF_STYLE_ITALIC : 0) |
         (format.underline ? TTF_STYLE_UNDERLINE : 0);
}

// Tries the last font, then the open ones, then opens the file. A null result is not cached, so
// the next call tries to open the font again, though the error is logged once.
OpenFont* FindFont(const TextFormat& format) {
  auto& st = State();
  const int size = std::clamp(format.size, 1, 512);
  const int style = StyleOf(format);
  // The default font's name is compared too: changing that setting changes what an empty or
  // unknown name resolves to, though the format stays equal.
  if (st.last && st.lastSize == size && st.lastStyle == style && st.lastName == format.font &&
      st.lastDefault == Settings::defaultFont)
    return st.last;
  if (!EnsureTtf()) return nullptr;
  std::string name = format.font.empty() ? Settings::defaultFont : format.font;
  // Starts from the built-in default file; a registered entry for the name, or for the default
  // name after the fallback, replaces it.
  FontFile file{Settings::defaultFontPath, Settings::defaultFontFace, nullptr};
  if (auto it = st.registered.find(name); it != st.registered.end()) {
    file = it->second;
  } else if (name != Fonts::DefaultName && name != Settings::defaultFont) {
    // An unknown font name falls back to the default font, as a missing system font would.
    name = Settings::defaultFont;
    if (auto d = st.registered.find(name); d != st.registered.end()) file = d->second;
  }
  auto key = std::make_tuple(name, size, style);
  auto it = st.open.find(key);
  if (it == st.open.end()) {
    TTF_Font* font = OpenFontFile(file, size);
    if (!font) {
      const std::string where = file.bytes ? "font " + name : file.path;
      ReportOnce("open:" + where, "text: cannot open the font " + where + ": " + TTF_GetError());
      return nullptr;
    }
    // Set once when the font is opened; since the style is in the key, no other style shares this
    // font.
    TTF_SetFontStyle(font, style);
    it = st.open.emplace(key, OpenFont{font, {}}).first;
  }
  st.last = &it->second;
  st.lastDefault = Settings::defaultFont;
  // The name as given, not the resolved one, because the next call compares it before resolving
  // anything.
  st.lastName = format.font;
  st.lastSize = size;
  st.lastStyle = style;
  return st.last;
}

}  // namespace

TTF_Font* Fonts::Get(const TextFormat& format) {
  OpenFont* f = FindFont(format);
  return f ? f->font : nullptr;
}

int Fonts::LineWidth(const TextFormat& format, std::string_view text) {
  if (text.empty()) return 0;
  OpenFont* f = FindFont(format);
  if (!f) return 0;
  int w = 0, h = 0;
  // One character when the lead byte's length covers the whole text: "é" is C3 A9, length 2 of 2.
  // For "ab" the length is 1 of 2, so it is measured as a line below.
  if (text.size() <= 4 && Utf8Len(text, 0) == text.size()) {
    // One character: measured once per font.
    uint32_t key = 0;
    // Packs the bytes into one number, first byte highest: E4 B8 AD becomes 0xE4B8AD.
    for (unsigned char c : text) key = key << 8 | c;
    auto [it, fresh] = f->charWidths.try_emplace(key, 0);
    if (fresh) {
      // SDL_ttf wants a terminated string, which a string_view does not promise.
      const std::string one(text);
      TTF_SizeUTF8(f->font, one.c_str(), &w, &h);
      it->second = w;
    }
    return it->second;
  }
  const std::string line(text);
  TTF_SizeUTF8(f->font, line.c_str(), &w, &h);
  return w;
}

void Fonts::Reset() {
  auto& st = State();
  for (auto& [k, f] : st.open) TTF_CloseFont(f.font);
  st.open.clear();
  st.last = nullptr;
  st.registered.clear();
  st.reported.clear();
  // Raised, not set back to 1, so fields laid out before the reset notice that their fonts are
  // gone.
  ++st.version;
  if (st.ttfInit) TTF_Quit();
  st.ttfInit = false;
}

// ---- TextField

TextField::TextField() { _touchable = false; }
TextField::~TextField() = default;

void TextField::set_text(const std::string& text) {
  // `_dirty` starts true, so even a first empty text is laid out.
  if (text == _text && !_dirty) return;
  _text = text;
  MarkChanged();
}

void TextField::set_textFormat(const TextFormat& format) {
  _format = format;
  MarkChanged();
}

void TextField::set_autoSize(AutoSize mode) {
  _autoSize = mode;
  MarkChanged();
}

void TextField::set_maxWidth(float w) {
  if (w == _maxWidth) return;
  _maxWidth = w;
  MarkChanged();
}

void TextField::set_singleLine(bool v) {
  if (v == _singleLine) return;
  _singleLine = v;
  MarkChanged();
}

// Lays out before the setter returns, so the field's size is already right for the caller. The
// bitmap is just marked stale, so several changes in a row cost one rendering.
void TextField::MarkChanged() {
  _dirty = true;
  _renderedDirty = true;
  BuildLines();
}

void TextField::set_markup(TextMarkup markup) {
  if (markup == _markup) return;
  _markup = markup;
  MarkChanged();
}

void TextField::set_emojiEnabled(bool v) {
  if (v == _emoji) return;
  _emoji = v;
  MarkChanged();
}

void TextField::EnsureSizeCorrect() {
  // A styled field also follows the emoji table and the fonts registered since its layout.
  if (_dirty || (styled() && (_richEmojiVersion != Emoji::version() || _richFontsVersion != Fonts::version())))
    BuildLines();
}

// The next layout refills the same object, so use what it holds before changing the field.
const RichLayout* TextField::richLayout() {
  EnsureSizeCorrect();
  return styled() ? _rich.get() : nullptr;
}

Vec2 TextField::TextOrigin() {
  EnsureSizeCorrect();
  if (_autoSize == AutoSize::Both) return {0, 0};
  // Whole pixels, like the bitmap the plain path draws. Example: a text 80 wide centred in a field
  // 200 wide starts at x = 60. The result is negative when the text is larger than the field.
  const float tw = std::floor(_textWidth), th = std::floor(_textHeight);
  Vec2 o;
  if (_format.align == HAlign::Center) o.x = (_width - tw) / 2;
  else if (_format.align == HAlign::Right) o.x = _width - tw;
  if (_format.verticalAlign == VAlign::Middle) o.y = (_height - th) / 2;
  else if (_format.verticalAlign == VAlign::Bottom) o.y = _height - th;
  return o;
}

const RichLink* TextField::LinkAt(Vec2 local) {
  const RichLayout* rich = richLayout();
  if (!rich || rich->links.empty()) return nullptr;
  const Vec2 o = TextOrigin();
  return rich->LinkAt({local.x - o.x, local.y - o.y});
}

void TextField::BuildStyledLines() {
  _dirty = false;
  _renderedDirty = true;
  _fontScale = 1;
  if (!_rich) _rich = std::make_unique<RichLayout>();
  _richEmojiVersion = Emoji::version();
  _richFontsVersion = Fonts::version();
  float wrap = 0;
  // With auto-size Both the width follows the text, so the wrap comes from _maxWidth; otherwise it
  // is the field's width less both gutters.
  if (!_singleLine) wrap = _autoSize == AutoSize::Both ? _maxWidth : _width - 2 * GUTTER;
  if (wrap < 0) wrap = 0;
  _rich->Build(_text, _markup, _emoji, _format, wrap, _singleLine);
  _lines.clear();
  for (const auto& l : _rich->lines) {
    Line line{{}, l.width, l.height, l.y};
    // The pieces of a line are joined again, so lines() also answers for a styled field.
    for (size_t k = l.firstPiece; k < l.firstPiece + l.pieceCount; ++k) line.text += _rich->pieces[k].text;
    _lines.push_back(std::move(line));
  }
  _textWidth = _rich->textWidth;
  _textHeight = _rich->textHeight;
  // OnSizeChanged returns early while this is set; without it the field's own resize in Height
  // mode would start another layout from inside this one.
  _updatingSize = true;
  if (_autoSize == AutoSize::Both) SetSize(_textWidth, _textHeight);
  else if (_autoSize == AutoSize::Height) SetSize(_width, _textHeight);
  _updatingSize = false;
  if (onLinesRebuilt) onLinesRebuilt();
}

float TextField::textWidth() {
  EnsureSizeCorrect();
  return _textWidth;
}

float TextField::textHeight() {
  EnsureSizeCorrect();
  return _textHeight;
}

const std::vector<TextField::Line>& TextField::lines() {
  EnsureSizeCorrect();
  return _lines;
}

// With auto-size Both the size is a result of the text, so a resize needs no layout. In Shrink
// mode the height matters as well as the width, since the font size is chosen to fit both.
void TextField::OnSizeChanged() {
  // A fixed width changes where lines wrap.
  if (!_updatingSize && _autoSize != AutoSize::Both) MarkChanged();
}

void TextField::BuildLines() {
  if (styled()) {
    BuildStyledLines();
    return;
  }
  _dirty = false;
  _renderedDirty = true;
  _lines.clear();
  TextFormat fmt = _format;
  float wrap = 0;
  if (!_singleLine) wrap = _autoSize == AutoSize::Both ? _maxWidth : _width - 2 * GUTTER;
  if (_autoSize != AutoSize::Both && wrap <= 0) wrap = 0;

  // Lays out at one format and overwrites _lines, _textWidth and _textHeight, so the last call
  // decides what the field shows.
  auto layout = [&](const TextFormat& f) {
    _lines.clear();
    TTF_Font* font = Fonts::Get(f);
    // Without a font the widths measure 0 and the format's size stands in for the line height, so
    // the text still takes up room.
    float lineHeight = font ? static_cast<float>(TTF_FontHeight(font)) : static_cast<float>(f.size);
    auto measure = [&](const std::string& s) -> float {
      int w = 0, h = 0;
      if (font && !s.empty()) TTF_SizeUTF8(font, s.c_str(), &w, &h);
      return static_cast<float>(w + (s.empty() ? 0 : f.letterSpacing * 0));
    };
    size_t start = 0;
    std::vector<std::string> paragraphs;
    // An empty paragraph keeps its place: "a\n\nb" gives "a", "" and "b", and an empty text gives
    // one empty paragraph.
    while (true) {
      size_t nl = _text.find('\n', start);
      paragraphs.push_back(_text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    // The line breaks vanish without a space: "ab\ncd" becomes "abcd".
    if (_singleLine && paragraphs.size() > 1) {
      std::string joined;
      for (auto& p : paragraphs) joined += p;
      paragraphs = {joined};
    }
    // Linear in the text: each line is found by measuring prefixes of the rest that double in
    // length and then halve (the text's measure grows with its length), never the whole rest,
    // and the rest is a view that moves on, not a copy.
    auto fits = [&](std::string_view s, size_t len) { return measure(std::string(s.substr(0, len))) <= wrap; };
    // UTF-8 continuation bytes have the form 10xxxxxx; stepping over them keeps a cut from
    // splitting a character.
    auto charEnd = [](std::string_view s, size_t at) {  // `at` moved forward to a character start
      while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
      return std::min(at, s.size());
    };
    auto nextChar = [&](std::string_view s, size_t at) {
      return charEnd(s, at + Utf8Len(std::string(s.substr(at, 4)), 0));
    };
    for (auto& para : paragraphs) {
      std::string_view rest = para;
      while (true) {
        if (wrap <= 0 || !font || rest.empty()) {
          _lines.push_back({std::string(rest), measure(std::string(rest)), lineHeight, 0});
          break;
        }
        // The longest prefix that fits; at a space when there is one, at a character else.
        size_t lo = 0, hi = std::string_view::npos;
        for (size_t probe = charEnd(rest, std::min<size_t>(64, rest.size()));;) {
          if (!fits(rest, probe)) {
            hi = probe;
            break;
          }
          lo = probe;
          if (probe == rest.size()) break;
          probe = charEnd(rest, std::min(rest.size(), probe * 2));
        }
        if (lo == rest.size()) {
          _lines.push_back({std::string(rest), measure(std::string(rest)), lineHeight, 0});
          break;
        }
        while (true) {
          size_t mid = charEnd(rest, lo + (hi - lo) / 2);
          // When the midpoint falls back onto `lo`, one character further is tried, so each round
          // moves `lo` or `hi` or ends the loop.
          if (mid <= lo) mid = nextChar(rest, lo);
          if (mid >= hi) break;
          if (fits(rest, mid)) lo = mid;
          else hi = mid;
        }
        size_t fit = lo;
        // Example: when "hello wo" fits of "hello world", the last space is at 5, `fit` becomes 6,
        // the line is "hello" and the rest is "world". A space at position 0 is no place to break,
        // as the line would hold nothing but that space.
        const size_t lastSpace = fit > 0 ? rest.substr(0, fit).rfind(' ') : std::string_view::npos;
        // Without this nothing would be consumed and the loop would not end.
        if (fit == 0) fit = nextChar(rest, 0);  // one character wider than the wrap width
        else if (lastSpace != std::string_view::npos && lastSpace > 0 && fit < rest.size()) fit = lastSpace + 1;
        std::string line(rest.substr(0, fit));
        while (!line.empty() && line.back() == ' ' && line.size() > 1) line.pop_back();
        _lines.push_back({line, measure(line), lineHeight, 0});
        // Moves on by `fit`, which still counts the spaces trimmed from the line, so the next line
        // does not begin with them.
        rest.remove_prefix(fit);
      }
    }
    float y = GUTTER, maxW = 0;
    for (size_t i = 0; i < _lines.size(); ++i) {
      _lines[i].y = y;
      y += _lines[i].height + (i + 1 < _lines.size() ? f.lineSpacing : 0);
      maxW = std::max(maxW, _lines[i].width);
    }
    _textWidth = std::ceil(maxW + 2 * GUTTER + 2 * f.outline);
    _textHeight = std::ceil(y + GUTTER + 2 * f.outline);
  };
  layout(fmt);
  _fontScale = 1;
  if (_autoSize == AutoSize::Shrink && _width > 0 && _height > 0) {
    int base = fmt.size;
    // The largest smaller size that fits (1 when none does), found by halving: a size from a
    // package or a script may be huge, and a step at a time would lay out that many times.
    if (base > 1 && (_textWidth > _width || _textHeight > _height)) {
      // Example with base 24 when 15 is the largest size that fits: 12 fits, 18 does not, 15 fits,
      // 16 does not, and `best` is 15.
      int lo = 1, hi = base - 1, best = 1;
      while (lo <= hi) {
        fmt.size = lo + (hi - lo) / 2;
        layout(fmt);
        if (_textWidth <= _width && _textHeight <= _height) {
          best = fmt.size;
          lo = fmt.size + 1;
        } else {
          hi = fmt.size - 1;
        }
      }
      fmt.size = best;
      // The size tried last need not be the best one (16 in that example), so the lines are laid
      // out once more.
      layout(fmt);
    }
    // RenderedText multiplies the format's size by this and rounds: 15 / 24 = 0.625 leads back to
    // 15.
    _fontScale = base > 0 ? static_cast<float>(fmt.size) / base : 1;
  }
  _updatingSize = true;
  if (_autoSize == AutoSize::Both) SetSize(_textWidth, _textHeight);
  else if (_autoSize == AutoSize::Height) SetSize(_width, _textHeight);
  _updatingSize = false;
  if (onLinesRebuilt) onLinesRebuilt();
}

std::shared_ptr<Texture> TextField::RenderedText() {
  EnsureSizeCorrect();
  if (!_renderedDirty) return _rendered;
  // Cleared before the steps that can fail, so a text without a usable font gives null until the
  // next change and does not try the font at every draw.
  _renderedDirty = false;
  _rendered.reset();
  if (_text.empty()) return nullptr;
  if (styled()) {
    if (auto bmp = _rich->Render(_format)) _rendered = std::make_shared<Texture>(bmp);
    return _rendered;
  }
  TextFormat fmt = _format;
  if (_fontScale < 1) fmt.size = std::max(1, static_cast<int>(std::lround(fmt.size * _fontScale)));
  TTF_Font* font = Fonts::Get(fmt);
  if (!font) return nullptr;
  int w = static_cast<int>(_textWidth), h = static_cast<int>(_textHeight);
  if (w <= 0 || h <= 0) return nullptr;
  auto bmp = Bitmap::Make(w, h);
  // Glyphs are drawn opaque here and the format's alpha is applied in BlitSurface, so it counts
  // once.
  SDL_Color color{Q(fmt.color.r), Q(fmt.color.g), Q(fmt.color.b), 255};
  SDL_Color ocolor{Q(fmt.outlineColor.r), Q(fmt.outlineColor.g), Q(fmt.outlineColor.b), 255};
  int outline = static_cast<int>(std::lround(fmt.outline));
  float inner = _textWidth - 2 * GUTTER - 2 * fmt.outline;
  for (auto& line : _lines) {
    if (line.text.empty()) continue;
    float lx = GUTTER + fmt.outline;
    if (fmt.align == HAlign::Center) lx += (inner - line.width) / 2;
    else if (fmt.align == HAlign::Right) lx += inner - line.width;
    int x = static_cast<int>(std::lround(lx)), y = static_cast<int>(std::lround(line.y + fmt.outline));
    if (outline > 0) {
      // The font is shared by other texts and by measuring, so the outline must go back to 0 after
      // the line is drawn.
      TTF_SetFontOutline(font, outline);
      if (SDL_Surface* s = TTF_RenderUTF8_Blended(font, line.text.c_str(), ocolor)) {
        // The outlined surface is larger by `outline` on each side; the shift centres it under the
        // fill, which is drawn afterwards on top.
        detail::BlitSurface(*bmp, s, x - outline, y - outline, fmt.outlineColor.a);
        SDL_FreeSurface(s);
      }
      TTF_SetFontOutline(font, 0);
    }
    if (SDL_Surface* s = TTF_RenderUTF8_Blended(font, line.text.c_str(), color)) {
      detail::BlitSurface(*bmp, s, x, y, fmt.color.a);
      SDL_FreeSurface(s);
    }
  }
  // Drawn once: the renderer may keep the only copy (the text is rendered again when it changes).
  bmp->releasable = true;
  _rendered = std::make_shared<Texture>(bmp);
  return _rendered;
}

DisplayObject* TextField::HitTest(Vec2 local) {
  if (styled()) return _visible && _touchable && LinkAt(local) ? this : nullptr;
  return DisplayObject::HitTest(local);
}

void TextField::Draw(Painter& painter, const DrawState& s) {
  auto tex = RenderedText();
  if (styled()) {
    const Vec2 o = TextOrigin();
    if (tex) {
      painter.DrawTexture(s, tex.get(),
                          {o.x, o.y, static_cast<float>(tex->width()), static_cast<float>(tex->height())},
                          Color::White());
    }
    // Inline images over the text, from their own textures (atlas regions stay regions).
    for (const auto& p : _rich->pieces)
      if (p.isImage && p.image && p.width > 0 && p.height > 0)
        painter.DrawTexture(s, p.image.get(), {o.x + p.x, o.y + p.y, p.width, p.height}, Color::White());
    return;
  }
  if (!tex) return;
  // InputTextField::Origin repeats this placement; change both together, or the caret and
  // selection drift away from the glyphs.
  float x = 0, y = 0;
  float tw = static_cast<float>(tex->width()), th = static_cast<float>(tex->height());
  if (_format.align == HAlign::Center) x = (_width - tw) / 2;
  else if (_format.align == HAlign::Right) x = _width - tw;
  if (_format.verticalAlign == VAlign::Middle) y = (_height - th) / 2;
  else if (_format.verticalAlign == VAlign::Bottom) y = _height - th;
  if (_autoSize == AutoSize::Both) x = y = 0;
  painter.DrawTexture(s, tex.get(), {x, y, tw, th}, Color::White());
}

}  // namespace gui
