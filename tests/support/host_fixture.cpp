#include "support/host_fixture.h"

#include "base/global.h"
#include "base/settings.h"
#include "host/boot.h"
#include "platform/channel/channel.h"
#include "platform/device/device.h"
#include "sdk/sdk_event_handle.h"

namespace zarvo::test {

namespace {
void ResetHostStatics() {
  Zarvo::Global::Reset();
  Zarvo::Settings::Reset();
  Zarvo::SdkEventHandle::Reset();
  device::Support::Reset();
  channel::Plugin::Reset();
}
}  // namespace

void HostTest::SetUp() {
  ResetHostStatics();
  EngineTest::SetUp();
  // The layers connected to the app as its start-up connects them.
  Zarvo::ConnectLayers();
  Zarvo::Global::LocalRoot = data().string() + "/";
}

void HostTest::TearDown() {
  EngineTest::TearDown();
  ResetHostStatics();
}

}  // namespace zarvo::test
