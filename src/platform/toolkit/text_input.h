// TextInput: a text field that takes typing. The stage gives it the keyboard while it has the
// focus (a press on it, or RequestFocus): SDL's text input events insert text, keys move the
// caret, select, delete, copy, cut and paste (Ctrl+A/C/X/V), Enter submits a single-line input
// (or breaks the line of a multi-line one; Ctrl+Enter submits it). A press places the caret and
// a drag selects. The caret and the selection are drawn while it has the focus.
//
// Events: Changed after every edit made by typing (not by set_text), Submit on Enter,
// FocusIn / FocusOut. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/toolkit/edit_buffer.h"
#include "platform/toolkit/text.h"

namespace gui {

class TextInput : public Text {
 public:
  TextInput();

  // While false the text can be selected and copied but not changed by typing.
  bool editable = true;
  // Shown (at half the text colour's opacity) while the text is empty and the input is not
  // focused.
  const std::string& promptText() const { return _promptText; }
  void set_promptText(const std::string& text);
  // Shows one password character per character of the text.
  bool displayAsPassword() const { return _password; }
  void set_displayAsPassword(bool v);
  const std::string& passwordChar() const { return _passwordChar; }
  void set_passwordChar(const std::string& c);
  // 0: no limit. Counts characters; a program's set_text is not cut.
  int maxLength() const { return static_cast<int>(_buffer.maxLength); }
  void set_maxLength(int n) { _buffer.maxLength = n > 0 ? static_cast<size_t>(n) : 0; }
  // The pattern each typed character must match (see EditBuffer::set_restrict). False (and
  // the old pattern kept) when it does not compile, with the reason in `error`.
  const std::string& restrict() const { return _buffer.restrict(); }
  bool set_restrict(const std::string& pattern, std::string* error = nullptr) {
    return _buffer.set_restrict(pattern, error);
  }
  // Multi-line inputs take line breaks (the field's singleLine is the opposite switch; a new
  // input is single line).
  bool multiline() const { return !singleLine(); }
  void set_multiline(bool v);

  // Caret and selection in characters.
  int caretPosition() const;
  void set_caretPosition(int characters);
  int selectionStart() const;
  int selectionEnd() const;
  void SetSelection(int start, int length);
  void SelectAll();
  std::string selectedText() const { return _buffer.selectedText(); }

  // What typing does (the stage calls these for the focused input; tests may too). Each
  // returns true when it was handled.
  bool ReplaceSelection(const std::string& typed);
  bool HandleKey(int keyCode, bool ctrl, bool shift);
  void Copy() const;
  bool Cut();
  bool Paste();

  // Takes the stage's focus.
  void RequestFocus();
  bool hasFocus() const;

  // The character position nearest to a point in the input's own space, and the caret's
  // rectangle (both in the input's space).
  int PositionAt(float x, float y);
  Rect CaretRect();

  // The process's clipboard: SDL's when the video system runs, else one kept here.
  static void SetClipboard(const std::string& text);
  static std::string Clipboard();

  const EditBuffer& buffer() const { return _buffer; }
  // What is drawn: the text, the password characters or the prompt.
  std::string displayText() const;
  bool showingPrompt() const;

 protected:
  void CreateDisplayObject() override;
  void OnCreated() override;
  void SetTextFieldText() override;

 private:
  friend class InputTextField;
  void Edited();
  size_t DisplayOffset(size_t textOffset) const;
  size_t TextOffset(size_t displayOffset) const;
  Rect CaretRectAt(size_t textOffset);
  EditBuffer _buffer;
  std::string _promptText;
  bool _password = false;
  std::string _passwordChar = "*";
  bool _selecting = false;
};

}  // namespace gui
