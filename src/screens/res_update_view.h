// ResUpdateView: the resource-update screen of the boot. The bar creeps towards the current
// stage's ceiling at 50 × speed units per second and never goes back; the game scripts end the
// screen with Hide (run out to 150, then removed) or Dispose (at once).
#pragma once

#include <memory>
#include <string_view>

#include "base/mono_singleton.h"

namespace Zarvo {

class UI_ResUpdate;

class ResUpdateView : public MonoSingleton<ResUpdateView> {
 public:
  static constexpr const char* FullName = "Zarvo.ResUpdateView";
  float maxProgress = 0;  // the ceiling of the current boot stage
  float speed = 1;

  // Creates the screen on the UI root (sorting order BeforeLayer::Update, the root's size) with
  // an empty bar and Lan::ID_1; the ceiling becomes 5.
  void Show();
  // maxProgress := ceiling, with an information line naming the boot stage that set it:
  // "update screen: ceiling 15 (version.txt read)". The host's stages set their ceilings here.
  void SetCeiling(float ceiling, std::string_view stage);
  // Lets the bar run out to 150 at five times the speed; the screen removes itself there.
  void Hide();
  // Removes the screen and this component at once.
  void Dispose();

  void OnFrame() override;

  float curProgress() const { return _curProgress; }
  UI_ResUpdate* view() const { return _view.get(); }

 private:
  std::shared_ptr<UI_ResUpdate> _view;
  float _curProgress = 0;
};

}  // namespace Zarvo
