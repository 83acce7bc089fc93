/*
 * Shows a single message box and drives its optional countdown. Show replaces the text, time and
 * callback; OnFrame subtracts the frame time and, once it drops below zero, takes the same path as
 * the button. The countdown and callback work even if the view could not be created, so every use
 * of `_view` is guarded.
 */
#include "screens/msg_box_view.h"

#include "screens/msg_text.h"

#include <cmath>
#include <cstdint>

#include "base/global.h"
#include "platform/engine/time.h"
#include "platform/toolkit/stage.h"
#include "screens/a_qvx.h"
#include "screens/lan.h"
#include "screens/screen_setup.h"

namespace Zarvo {

void MsgBoxView::Init() {
  // A failure reported before the boot set up the UI (the channel SDK, say) still gets its box.
  PrepareScreens();
  _view = UI_MsgBox::CreateInstance();
  if (!_view) return;
  auto* root = gui::Stage::Inst();
  _view->set_drawOrder(BeforeLayer::MsgBox);
  root->AddChild(_view);
  _view->Center();
  _view->AddRelation(root, gui::RelationKind::CenterToCenter);
  _view->AddRelation(root, gui::RelationKind::MiddleToMiddle);
}

void MsgBoxView::Show(const std::string& msg, float refreshTime, Callback callback) {
  _time = refreshTime;
  _callBack = std::move(callback);
  if (_view) {
    if (_view->m_lbInfo) _view->m_lbInfo->set_text(ShownText(msg));
    if (_view->m_btnSure)
      _view->m_btnSure->onClick([this](gui::EventContext*) { OnBtnSure(); },
                                gui::ListenerKey::Of(this, &MsgBoxView::OnBtnSure));
  }
  RefreshLabel();
}

void MsgBoxView::RefreshLabel() {
  if (!_view || !_view->m_lbRefresh) return;
  if (_time > 0) {
    // Halves to even: 2.5 seconds left reads 2.
    const auto seconds = static_cast<int16_t>(std::nearbyint(_time));
    _view->m_lbRefresh->set_text(std::to_string(seconds) + Lan::ID_2);
  } else {
    _view->m_lbRefresh->set_text("");
  }
}

void MsgBoxView::OnFrame() {
  if (_time <= 0) return;
  _time -= eng::Time::frameDelta();
  RefreshLabel();
  // The time stays below zero after this call, so the test at the top stops it from firing again
  // until Show sets a new countdown.
  if (_time < 0) OnBtnSure();
}

void MsgBoxView::OnBtnSure() {
  // An empty callback counts as answering false, so the game restarts.
  if (_callBack && _callBack()) return;
  Global::RefreshGame();
  Hide();
}

void MsgBoxView::Hide() {
  if (_view) _view->RemoveFromParent();
}

}  // namespace Zarvo
