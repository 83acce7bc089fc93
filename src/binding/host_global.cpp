/*
 * Lets scripts construct Global, though its two bound methods and four bound fields are static, so
 * instances share that state.
 */
#include "base/global.h"
#include "binding/binding.h"

namespace Zarvo {

ZARVO_BINDING(Global) {
  t.Constructor<>();
  t.StaticMethod("GetBatteryLevel", &Global::GetBatteryLevel);
  t.StaticMethod("RefreshGame", &Global::RefreshGame);
  t.StaticField("StreamPath", &Global::StreamPath);
  t.StaticField("LocalRoot", &Global::LocalRoot);
  t.StaticField("LogUrl", &Global::LogUrl);
  t.StaticField("CdnRoot", &Global::CdnRoot);
}

}  // namespace Zarvo
