// The rich text field's low-level pieces: ZTextFieldA (its never-shown text field, holder of
// the default format and the auto-size mode) and ZContainer (its display container). Both
// report their changes through callbacks their owner sets. Only the rich text field makes them.
// Main thread only.
#pragma once

#include <functional>

#include "platform/toolkit/display_object.h"
#include "platform/toolkit/text_field.h"

namespace Zarvo {

class ZTextFieldA : public gui::TextField {
 public:
  static constexpr const char* FullName = "Zarvo.ZTextFieldA";

  // Called after every rebuild of the lines (the text-change callback).
  std::function<void()> func;
  // Called after every write of the auto-size mode.
  std::function<void()> func1;

  gui::AutoSize autoSize() const override;
  void set_autoSize(gui::AutoSize mode) override;

 protected:
  void BuildLines() override;
};

class ZContainer : public gui::Container {
 public:
  static constexpr const char* FullName = "Zarvo.ZContainer";

  // The size-change callback, called each time the container has made sure of its size.
  void SetSizeChangeFunc(std::function<void()> func) { _func = std::move(func); }
  void EnsureSizeCorrect() override;

  std::function<void()> _func;
};

}  // namespace Zarvo
