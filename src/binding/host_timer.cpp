#include "base/timer.h"
#include "binding/binding.h"

namespace Zarvo {

ZARVO_MONO_SINGLETON_BASE(Timer)

ZARVO_BINDING(Timer) {
  t.Base<MonoSingleton<Timer>>();
  // Timer is a scene singleton: `new` gives the one instance.
  t.Constructor([] { return &Timer::Inst(); });
  t.Field("updateAction", &Timer::updateAction).Args({"ms"});
}

}  // namespace Zarvo
