// Text: the text format record, fonts by name (SDL2_ttf), and the low-level text field that
// lays out, measures and draws one text in one format — or, when it enables UBB or HTML markup
// or emoji, the styled runs its text reads into (text_rich.h).
//
// Measures: textWidth() and textHeight() include a gutter of 2 pixels on each side
// (GUTTER), as the field's content box does; a field whose width follows its text is
// textWidth() wide.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/toolkit/display_object.h"
#include "platform/toolkit/text_rich.h"
#include "platform/toolkit/types.h"

typedef struct _TTF_Font TTF_Font;

namespace gui {

struct TextFormat {
  std::string font;          // a registered font name; empty = the default font
  int size = 12;
  Color color = Color::Black();
  bool bold = false;
  bool italic = false;
  bool underline = false;
  float outline = 0;         // outline width in pixels; 0 = none
  Color outlineColor = Color::Black();
  int lineSpacing = 3;       // extra pixels between lines
  int letterSpacing = 0;
  HAlign align = HAlign::Left;
  VAlign verticalAlign = VAlign::Top;

  bool operator==(const TextFormat&) const = default;
  void CopyFrom(const TextFormat& other) { *this = other; }
};

// Fonts by name. The default font is CJK-capable (WenQuanYi Micro Hei, face 0) so the host's
// boot texts draw; other names are registered from font files.
//
// A name is registered from a font file (TTF, OTF, a collection's face) or from a font's bytes
// (a package's font). Registering checks that the font opens; a missing file, a folder, a file
// over MaxFontBytes or bytes that are no font are refused with the reason, and the name keeps
// what it had. Registering a name again closes the fonts opened under it, so texts drawn later
// use the new one. A format whose name is not registered uses the default font
// (Settings::defaultFont, itself a registered name or the built-in default file).
class Fonts {
 public:
  static constexpr const char* DefaultName = "default";
  static constexpr uintmax_t MaxFontBytes = 64u << 20;
  static bool Register(const std::string& name, const std::string& path, int face = 0,
                       std::string* error = nullptr);
  static bool RegisterBytes(const std::string& name, std::vector<uint8_t> bytes, int face = 0,
                            std::string* error = nullptr);
  static void Unregister(const std::string& name);
  // The registered names (the built-in default not among them unless registered).
  static std::vector<std::string> names();
  static bool registered(const std::string& name);
  // Changes with every registration.
  static uint32_t version();
  // The font for a format (size, bold, italic, underline applied), or null when no font file
  // could be opened (logged once). Owned by the cache.
  static TTF_Font* Get(const TextFormat& format);
  // The width in pixels of `text` as one line in the format's font, as a text field measures
  // its lines (0 without a font). A single character's width is measured once per font.
  static int LineWidth(const TextFormat& format, std::string_view text);
  static void Reset();
};

class TextField : public DisplayObject {
 public:
  static constexpr float GUTTER = 2;

  TextField();
  ~TextField() override;

  const std::string& text() const { return _text; }
  void set_text(const std::string& text);
  const TextFormat& textFormat() const { return _format; }
  void set_textFormat(const TextFormat& format);

  virtual AutoSize autoSize() const { return _autoSize; }
  virtual void set_autoSize(AutoSize mode);
  // With auto-size Both: lines wrap at this width (0 = no wrap).
  float maxWidth() const { return _maxWidth; }
  void set_maxWidth(float w);
  bool singleLine() const { return _singleLine; }
  void set_singleLine(bool v);

  // Measures of the laid-out text, gutters included.
  float textWidth();
  float textHeight();

  struct Line {
    std::string text;
    float width = 0, height = 0, y = 0;
  };
  const std::vector<Line>& lines();

  // Markup and emoji (see text_rich.h). With neither, the text is shown as it is, on the plain
  // path. A field that enables either is hit only on its links.
  TextMarkup markup() const { return _markup; }
  void set_markup(TextMarkup markup);
  bool emojiEnabled() const { return _emoji; }
  void set_emojiEnabled(bool v);
  bool styled() const { return _markup != TextMarkup::None || _emoji; }
  // The laid-out runs of a styled field, or null on the plain path.
  const RichLayout* richLayout();
  // The link under a point in the field's own units, or null.
  const RichLink* LinkAt(Vec2 local);
  // Where the text box's top left corner sits in the field (its alignment).
  Vec2 TextOrigin();

  // Called after every rebuild of the lines (text, format or width changed).
  std::function<void()> onLinesRebuilt;

  void EnsureSizeCorrect() override;
  void OnSizeChanged() override;
  void Draw(Painter& painter, const DrawState& state) override;
  DisplayObject* HitTest(Vec2 local) override;

  // The rendered text (straight RGBA), rebuilt when the text or format changed; null for an
  // empty text or when no font could be opened.
  std::shared_ptr<Texture> RenderedText();

 protected:
  // Lays the text out into lines and applies the auto-size; subclasses may extend it.
  virtual void BuildLines();
  void MarkChanged();
  void BuildStyledLines();

 private:
  std::string _text;
  TextFormat _format;
  AutoSize _autoSize = AutoSize::Both;
  float _maxWidth = 0;
  bool _singleLine = false;
  bool _dirty = true;
  bool _updatingSize = false;
  std::vector<Line> _lines;
  float _textWidth = 0, _textHeight = 0;
  float _fontScale = 1;  // below 1 when Shrink had to shrink
  std::shared_ptr<Texture> _rendered;
  bool _renderedDirty = true;
  TextMarkup _markup = TextMarkup::None;
  bool _emoji = false;
  std::unique_ptr<RichLayout> _rich;  // styled fields only
  uint32_t _richEmojiVersion = 0, _richFontsVersion = 0;
};

}  // namespace gui
