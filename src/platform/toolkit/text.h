// Text objects: Text (a text with a format, template variables and auto-size over the
// low-level text field), RichText (a text that reads HTML markup unless told otherwise; the
// host's object factory may make its own rich text in its place); TextInput is in
// text_input.h.
//
// A text that enables UBB or HTML markup or emoji draws its styled runs (text_rich.h) and
// turns a click on a link into Events::ClickLink, bubbling from the text, with the link's
// target as the data.
// Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

  // Markup and emoji of the text field. Enabling markup or emoji makes the text touchable
  // (its field is hit only on links).
  TextMarkup markup() const;
  void set_markup(TextMarkup markup);
  bool ubbEnabled() const { return markup() == TextMarkup::Ubb; }
  void set_ubbEnabled(bool v);
  bool htmlEnabled() const { return markup() == TextMarkup::Html; }
  void set_htmlEnabled(bool v);
  bool emojiEnabled() const;
  void set_emojiEnabled(bool v);
  // The link targets in the text as laid out (one per line a link covers), in order.
  std::vector<std::string> linkTargets();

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

 private:
  void ListenForLinks();
  void HandleLinkClick(EventContext* context);
  bool _listensForLinks = false;
};

// A text whose markup is HTML from the start.
class RichText : public Text {
 protected:
  void OnCreated() override;
};

}  // namespace gui

// The text input (TextInput) lives in its own header.
#include "platform/toolkit/text_input.h"
