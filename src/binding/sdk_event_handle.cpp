// SdkEventHandle and the channel plug-in's records as scripts see them.
#include "binding/binding.h"
#include "platform/channel/channel.h"
#include "sdk/sdk_event_handle.h"

namespace Zarvo {

// Exposes the channel's data records and the SDK listener to scripts. The records are plain: a
// script can make one with `new`, fill its fields and hand it to a report method of
// SdkEventHandle, or receive one as the argument of a login hook. SdkEventHandle itself is a
// single object, with its init flags and hooks held on the class.
ZARVO_BINDING(channel::ErrorInfo) {
  t.Constructor<>();
  t.Field("errMsg", &channel::ErrorInfo::errMsg);
}

ZARVO_BINDING(channel::UserInfo) {
  // The C++ type derives from ErrorInfo, so a user record carries errMsg besides its own fields.
  t.Base<channel::ErrorInfo>();
  t.Constructor<>();
  t.Field("uid", &channel::UserInfo::uid);
  t.Field("userName", &channel::UserInfo::userName);
  t.Field("token", &channel::UserInfo::token);
}

// Script names repeat the C++ members letter for letter, and their capitals vary: serverID and
// gameRoleID, but partyId and professionId, and friendlist in lower case.
ZARVO_BINDING(channel::RoleInfo) {
  using R = channel::RoleInfo;
  t.Constructor<>();
  t.Field("serverName", &R::serverName);
  t.Field("serverID", &R::serverID);
  t.Field("gameRoleName", &R::gameRoleName);
  t.Field("gameRoleID", &R::gameRoleID);
  t.Field("gameRoleBalance", &R::gameRoleBalance);
  t.Field("vipLevel", &R::vipLevel);
  t.Field("gameRoleLevel", &R::gameRoleLevel);
  t.Field("partyName", &R::partyName);
  t.Field("roleCreateTime", &R::roleCreateTime);
  t.Field("gameRoleGender", &R::gameRoleGender);
  t.Field("gameRolePower", &R::gameRolePower);
  t.Field("partyId", &R::partyId);
  t.Field("professionId", &R::professionId);
  t.Field("profession", &R::profession);
  t.Field("partyRoleId", &R::partyRoleId);
  t.Field("partyRoleName", &R::partyRoleName);
  t.Field("friendlist", &R::friendlist);
}

ZARVO_BINDING(channel::ShareInfo) {
  t.Constructor<>();
  t.Field("title", &channel::ShareInfo::title);
  t.Field("content", &channel::ShareInfo::content);
  t.Field("url", &channel::ShareInfo::url);
  t.Field("imageUrl", &channel::ShareInfo::imageUrl);
}

ZARVO_BINDING(SdkEventHandle) {
  // The listener is a scene singleton: `new` gives it.
  t.Constructor([] { return SdkEventHandle::Inst(); });
  // The lambda asks for the instance when it runs, so the binding itself stores no pointer to it.
  t.StaticReadOnly("Inst", [] { return SdkEventHandle::Inst(); });
  // These five are static, so scripts read and set them on the class without going through Inst.
  t.StaticField("isInit", &SdkEventHandle::isInit);
  t.StaticField("waitInit", &SdkEventHandle::waitInit);
  t.StaticField("LoginSuccess", &SdkEventHandle::LoginSuccess).Args({"user"});
  t.StaticField("LoginFail", &SdkEventHandle::LoginFail).Args({"error"});
  t.StaticField("FcmCallBack", &SdkEventHandle::FcmCallBack).Args({"report"});

  // Bound by member pointer, so argument and return types follow the C++ signatures; Params
  // supplies only the names.
  t.Method("login", &SdkEventHandle::login);
  t.Method("logout", &SdkEventHandle::logout);
  t.Method("checkFcm", &SdkEventHandle::checkFcm);
  t.Method("channelType", &SdkEventHandle::channelType);
  t.Method("channelName", &SdkEventHandle::channelName);
  // Null role records are ignored.
  t.Method("reportCreateRole", &SdkEventHandle::reportCreateRole).Params({"info"});
  t.Method("reportEnterGame", &SdkEventHandle::reportEnterGame).Params({"info"});
  t.Method("reportUpLv", &SdkEventHandle::reportUpLv).Params({"info"});

  // The plug-in's reports; a null record raises a script exception.
  t.Method("onInitSuccess", &SdkEventHandle::onInitSuccess);
  t.Method("onInitFailed", &SdkEventHandle::onInitFailed).Params({"error"});
  t.Method("onLoginSuccess", &SdkEventHandle::onLoginSuccess).Params({"user"});
  t.Method("onLoginFailed", &SdkEventHandle::onLoginFailed).Params({"error"});
  t.Method("onSwitchAccountSuccess", &SdkEventHandle::onSwitchAccountSuccess).Params({"user"});
  t.Method("onLogoutSuccess", &SdkEventHandle::onLogoutSuccess);
  t.Method("onSucceed", &SdkEventHandle::onSucceed).Params({"infos"});
  t.Method("onFailed", &SdkEventHandle::onFailed).Params({"message"});
  t.Method("onExitSuccess", &SdkEventHandle::onExitSuccess);
}

}  // namespace Zarvo
