// Text objects: Text (a text with a format, template variables and auto-size over the
// low-level text field), RichText (the rich-text object; the host replaces its display
// object, text setter, size change and set-up); TextInput is in text_input.h.
// Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/toolkit/object.h"
#include "platform/toolkit/text_field.h"

namespace gui {

class Text : public Object {
 public:
  Text();

  const std::string& text() const { return _text; }
  // Stores the text, then SetTextFieldText() and the size update.
  void set_text(const std::string& text);

  // The default format (the low-level text field's). Assigning applies it and updates the size.
  TextFormat textFormat() const;
  virtual void set_textFormat(const TextFormat& format);
  virtual Color color() const;
  virtual void set_color(Color c);
  AutoSize autoSize() const;
  void set_autoSize(AutoSize mode);
  float maxWidth() const;
  void set_maxWidth(float w);
  bool singleLine() const;
  void set_singleLine(bool v);
  HAlign align() const;
  void set_align(HAlign a);
  VAlign verticalAlign() const;
  void set_verticalAlign(VAlign a);

  // Template variables: "{name}" or "{name=default}" in the text is replaced by the value.
  // Unset variables keep the default (or nothing). Without variables the text is shown as is.
  void SetVar(const std::string& name, const std::string& value);
  void FlushVars();
  const std::optional<std::map<std::string, std::string>>& templateVars() const { return _templateVars; }
  void set_templateVars(std::optional<std::map<std::string, std::string>> vars);
  std::string ParseTemplate(const std::string& text) const;

  // The text's measures (gutters included).
  virtual float textWidth();
  virtual float textHeight();

  TextField* textField() const { return _textField.get(); }

  void Setup_BeforeAdd(ByteBuffer& buffer, size_t beginPos) override;

 protected:
  void CreateDisplayObject() override;
  void OnCreated() override;
  // Puts the (template-substituted) text into the display; subclasses replace it.
  virtual void SetTextFieldText();
  // The size follows the text when the auto-size mode is Both or Height.
  virtual void UpdateSize();
  void HandleSizeChanged() override;

  std::string _text;
  std::optional<std::map<std::string, std::string>> _templateVars;
  // The low-level text field; the display object unless a subclass makes another one.
  std::shared_ptr<TextField> _textField;
  bool _updatingSize = false;
};

class RichText : public Text {};

}  // namespace gui

// The text input (TextInput) lives in its own header.
#include "platform/toolkit/text_input.h"
