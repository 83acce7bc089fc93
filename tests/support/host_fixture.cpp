#include "support/host_fixture.h"

#include "host/global.h"
#include "host/settings.h"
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
  Zarvo::Global::LocalRoot = data().string() + "/";
}

void HostTest::TearDown() {
  EngineTest::TearDown();
  ResetHostStatics();
}

}  // namespace zarvo::test
