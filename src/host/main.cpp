/*
 * Runs the host's start-up in order and then depends on the channel SDK: the boot goes on at once
 * if it is ready, otherwise when the gate hook calls ContinueBootAfterSdk.
 */
#include "host/main.h"

#include "host/app.h"
#include "host/ui_manager.h"
#include "log/logger.h"
#include "platform/device/device.h"
#include "resources/load_manager.h"
#include "screens/res_update_view.h"
#include "sdk/sdk_event_handle.h"
#include "version/version_manager.h"

namespace Zarvo {

void Main::OnStart() {
  device::Support::SetReceiver([this](const std::string& method, const std::string& msg) {
    // Other method names are dropped without a report.
    if (method == "OnAndroidMsg") OnAndroidMsg(msg);
    else if (method == "OnAndroidError") OnAndroidError(msg);
  });
  App::Inst().Run();
  LoadManager::Inst().Init();
  // Returns at once if the screenSetup hook has already run it.
  UiManager::Inst().Init();
  ResUpdateView::Inst().Show();
  if (SdkEventHandle::isInit) {
    ContinueBootAfterSdk();
  } else {
    SdkEventHandle::waitInit = true;
  }
}

void ContinueBootAfterSdk() {
  ResUpdateView::Inst().SetCeiling(10, "SDK ready; the version check starts");
  VersionManager::Inst().Start();
}

void Main::OnAndroidMsg(const std::string&) {}

void Main::OnAndroidError(const std::string& msg) { Logger::Inst().ReportError(msg); }

}  // namespace Zarvo
