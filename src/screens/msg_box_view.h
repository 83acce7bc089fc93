// MsgBoxView: the message box above everything, with an optional countdown; its button (or the
// countdown's end) restarts the game unless the callback answers true.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/mono_singleton.h"

namespace Zarvo {

class UI_MsgBox;

class MsgBoxView : public MonoSingleton<MsgBoxView> {
 public:
  static constexpr const char* FullName = "Zarvo.MsgBoxView";
  using Callback = std::function<bool()>;

  // Makes sure the UI toolkit is set up, then creates the box and adds it to the root, centred,
  // sorting order BeforeLayer::MsgBox. The only time the box is added to the root.
  void Init() override;
  // The text, the countdown in seconds (0 or less: none) and the callback; the button's click
  // is bound once.
  void Show(const std::string& msg, float refreshTime = -1, Callback callback = {});
  // Removes the box from the screen (it is not added again).
  void Hide();
  // The button: a callback answering true keeps the box; otherwise the game restarts and the
  // box leaves the screen.
  void OnBtnSure();

  void OnFrame() override;

  UI_MsgBox* view() const { return _view.get(); }
  float time() const { return _time; }

 private:
  void RefreshLabel();
  std::shared_ptr<UI_MsgBox> _view;
  float _time = 0;
  Callback _callBack;
};

}  // namespace Zarvo
