#include "screens/msg_text.h"

#include "base/global.h"
#include "platform/toolkit/stage.h"
#include "platform/toolkit/timers.h"
#include "screens/a_qvx.h"
#include "screens/screen_setup.h"

namespace Zarvo {

std::string ShownText(const std::string& msg) {
  if (msg.size() <= MaxShownBytes) return msg;
  size_t cut = MaxShownBytes;
  while (cut > 0 && (static_cast<unsigned char>(msg[cut]) & 0xC0) == 0x80) --cut;
  return msg.substr(0, cut) + "\xE2\x80\xA6";
}

void MsgText::ShowMsg(const std::string& msg) {
  PrepareScreens();
  auto view = UI_MsgText::CreateInstance();
  if (!view) return;
  if (view->m_lbInfo) view->m_lbInfo->set_text(ShownText(msg));
  auto* root = gui::Stage::Inst();
  view->set_drawOrder(BeforeLayer::MsgText);
  root->AddChild(view);
  view->Center();
  view->AddRelation(root, gui::RelationKind::CenterToCenter);
  view->AddRelation(root, gui::RelationKind::MiddleToMiddle);
  if (!view->m_t0) {
    view->Dispose();
    return;
  }
  // The end callback runs inside the transition, which the toast owns: the toast is disposed
  // right after it, in the toolkit's next call-later pass.
  std::weak_ptr<UI_MsgText> weak = view;
  view->m_t0->Play([weak] {
    gui::Timers::CallLater([weak] {
      if (auto v = weak.lock()) v->Dispose();
    });
  });
}

}  // namespace Zarvo
