// The boot screens as scripts see them: the update screen they end, the message box, toasts.
#include "binding/binding.h"
#include "screens/msg_box_view.h"
#include "screens/msg_text.h"
#include "screens/res_update_view.h"

namespace Zarvo {

ZARVO_MONO_SINGLETON_BASE(ResUpdateView)

ZARVO_BINDING(ResUpdateView) {
  t.Base<MonoSingleton<ResUpdateView>>();
  // A scene singleton: `new` gives the one instance.
  t.Constructor([] { return &ResUpdateView::Inst(); });
  t.Method("Hide", &ResUpdateView::Hide);
  t.Method("Dispose", &ResUpdateView::Dispose);
  t.Field("maxProgress", &ResUpdateView::maxProgress);
  t.Field("speed", &ResUpdateView::speed);
}

ZARVO_MONO_SINGLETON_BASE(MsgBoxView)

ZARVO_BINDING(MsgBoxView) {
  t.Base<MonoSingleton<MsgBoxView>>();
  t.Constructor([] { return &MsgBoxView::Inst(); });
  // Show(msg [, refreshTime [, callback]]): no countdown and no callback by default.
  t.Method(
      "Show",
      [](MsgBoxView& box, const std::string& msg, float refreshTime, MsgBoxView::Callback callback) {
        box.Show(msg, refreshTime, std::move(callback));
      },
      jsb::Defaults(-1.0f, MsgBoxView::Callback())).Params({"msg", "refreshTime", "callback"});
  t.Method("Hide", &MsgBoxView::Hide);
}

ZARVO_BINDING(MsgText) {
  t.Constructor<>();
  t.StaticMethod("ShowMsg", &MsgText::ShowMsg).Params({"text"});
}

}  // namespace Zarvo
