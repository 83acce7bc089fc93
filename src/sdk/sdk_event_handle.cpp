#include "sdk/sdk_event_handle.h"

#include "host/main.h"
#include "platform/engine/log.h"

namespace Zarvo {

void SdkEventHandle::Start() { channel::Plugin::SetListener(this); }

void SdkEventHandle::OnDestroy() { channel::Plugin::SetListener(nullptr); }

void SdkEventHandle::onInitSuccess() {
  isInit = true;
  if (waitInit) ContinueBootAfterSdk();
}

void SdkEventHandle::onInitFailed(const channel::ErrorInfo& error) {
  // The message box of this failure comes with the boot screens.
  eng::Log::Error("channel SDK init failed: " + error.msg);
}

void SdkEventHandle::Reset() {
  isInit = false;
  waitInit = false;
}

}  // namespace Zarvo
