#include "script/script_settings.h"

#include <functional>
#include <string>

#include "base/settings.h"
#include "platform/jsbridge/env.h"

namespace gui {
class Object;
}

namespace Zarvo {

// UI objects are the toolkit's `gui::Object` (a list's item renderer); tree nodes, components
// and colours travel as their host handles, so their shapes are registered with the handle
// types the bindings use for them.
void ScriptSettings::OnInit(jsb::Env& env) {
  env.UseCallbackShape<void(int32_t)>();                 // socket error code
  env.UseCallbackShape<void(float)>();
  env.UseCallbackShape<void(int32_t)>();
  env.UseCallbackShape<void(int32_t, gui::Object*)>();  // (integer, UI object)
  env.UseCallbackShape<void(void*, bool)>();             // (tree node, bool)
  env.UseCallbackShape<void(void*, void*)>();            // (tree node, component)
  env.UseCallbackShape<void(bool)>();
  env.UseCallbackShape<uint32_t(const std::string&)>();  // text -> colour (RGBA)
  env.UseCallbackShape<std::string(int32_t)>();          // integer -> text
  // The longest one call into script may run before it is stopped (seconds; the setting
  // `script_time_limit`, 5 when unset or not positive).
  const double limit = Settings::GetNumber("script_time_limit", 0);
  if (limit > 0) env.set_callTimeLimit(std::chrono::milliseconds(static_cast<int64_t>(limit * 1000)));
}

}  // namespace Zarvo
