// The editing state of a text input: the text (UTF-8), a caret and a selection, and the rules
// that hold for every change (one line or many, a maximum length in characters, a pattern
// every typed character must match). Positions are byte offsets that always sit on character
// boundaries. No drawing and no input devices: the text input drives it.
// Main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace gui {

class EditBuffer {
 public:
  EditBuffer();
  ~EditBuffer();
  EditBuffer(const EditBuffer&) = delete;
  EditBuffer& operator=(const EditBuffer&) = delete;

  const std::string& text() const { return _text; }
  // Replaces the text as is (a program's text is not filtered) and puts the caret at its end.
  void SetText(const std::string& text);

  // Where the caret is, and the other end of the selection (equal when nothing is selected).
  size_t caret() const { return _caret; }
  size_t anchor() const { return _anchor; }
  size_t selectionStart() const { return _caret < _anchor ? _caret : _anchor; }
  size_t selectionEnd() const { return _caret < _anchor ? _anchor : _caret; }
  bool hasSelection() const { return _caret != _anchor; }
  std::string selectedText() const;
  // Both ends are clamped and moved back onto character boundaries.
  void SetSelection(size_t anchor, size_t caret);
  void SelectAll() { SetSelection(0, _text.size()); }

  // Typing: replaces the selection with `input` minus what the rules refuse (characters the
  // pattern does not match, line breaks in a single line, whatever goes past the maximum
  // length). Returns true when the text changed.
  bool Insert(const std::string& input);
  // Deletes the selection, or the character before (Backspace) / after (Delete) the caret.
  bool Backspace();
  bool Delete();
  // Caret moves; with `extend` the selection grows or shrinks, else it collapses.
  void MoveLeft(bool extend);
  void MoveRight(bool extend);
  void MoveHome(bool extend);  // start of the caret's line
  void MoveEnd(bool extend);   // end of the caret's line

  // Rules. 0 means no maximum. The pattern is a PCRE2 pattern each typed character must match
  // as a whole (for example "[0-9]" or "[A-Za-z ]"); empty allows everything. A pattern that does
  // not compile is refused (false, the old one stays) with the reason in `error`.
  bool multiline = false;
  size_t maxLength = 0;
  const std::string& restrict() const { return _restrict; }
  bool set_restrict(const std::string& pattern, std::string* error = nullptr);

  // Characters (code points) in a text.
  static size_t Length(const std::string& s);
  // The byte offset `index` characters into `s` (its size when past the end).
  static size_t OffsetOf(const std::string& s, size_t characters);

 private:
  bool Allowed(const std::string& character) const;
  size_t Prev(size_t pos) const;
  size_t Next(size_t pos) const;
  void MoveTo(size_t pos, bool extend);
  bool EraseSelection();
  std::string _text;
  size_t _caret = 0, _anchor = 0;
  std::string _restrict;
  struct Pattern;
  std::unique_ptr<Pattern> _pattern;
};

}  // namespace gui
