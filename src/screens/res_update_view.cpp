/*
 * Drives the boot's progress bar as a value that chases a ceiling. Show builds the view and sets
 * the first ceiling, later SetCeiling calls move it, and OnFrame advances _curProgress towards it.
 * Hide lifts the ceiling to 150, the value at which OnFrame calls Dispose.
 */
#include "screens/res_update_view.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "base/global.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/toolkit/stage.h"
#include "screens/a_qvx.h"
#include "screens/lan.h"
#include "screens/screen_setup.h"
#include "script/str_utils.h"

namespace Zarvo {

void ResUpdateView::Show() {
  PrepareScreens();
  if (!_view) {
    _view = UI_ResUpdate::CreateInstance();
    if (_view) {
      auto* root = gui::Stage::Inst();
      _view->set_drawOrder(BeforeLayer::Update);
      root->AddChild(_view);
      _view->SetSize(root->width(), root->height());
      _view->AddRelation(root, gui::RelationKind::Size);
    }
  }
  if (_view && _view->m_lbBar) _view->m_lbBar->set_text(Lan::ID_1);
  if (_view && _view->m_bar) _view->m_bar->set_value(0);
  SetCeiling(5, "update screen shown");
}

void ResUpdateView::SetCeiling(float ceiling, std::string_view stage) {
  maxProgress = ceiling;
  std::ostringstream line;
  line << "update screen: ceiling " << ceiling << " (" << stage << ")";
  eng::Log::Info(line.str());
}

void ResUpdateView::Hide() {
  SetCeiling(150, "the game scripts close the screen");
  // That makes 250 units per second, so a bar standing at 100 needs about 0.2 s to reach 150.
  speed = 5;
}

void ResUpdateView::Dispose() {
  if (_view) {
    eng::Log::Info("update screen: removed");
    _view->Dispose();
    _view.reset();
  }
  DestroyInstance();
}

void ResUpdateView::OnFrame() {
  if (!_view) return;
  // A lower ceiling holds the bar where it is: it never goes back.
  const float step = eng::Time::frameDelta() * 50.0f * speed;
  // With _curProgress at 40 and a ceiling of 15, min gives 15 and max keeps 40.
  _curProgress = std::max(_curProgress, std::min(_curProgress + step, maxProgress));
  if (_curProgress >= 150) {
    Dispose();
    // Dispose has reset _view, so going on would dereference null.
    return;
  }
  // The stretch from 100 to 150 shows as a full bar.
  const float shown = std::min(_curProgress, 100.0f);
  if (auto* bar = _view->m_bar) {
    bar->set_value(shown);
    if (bar->m_barLight) bar->m_barLight->set_x(shown / 100.0f * bar->width());
  }
  if (_view->m_lbBar)
    _view->m_lbBar->set_text(StrUtils::Format("{0}{1}%", {std::string(Lan::ID_1), int64_t(std::floor(shown))}));
}

}  // namespace Zarvo
