// Logger as scripts see it: explicit error reports and the player's id.
#include "binding/binding.h"
#include "log/logger.h"

namespace Zarvo {

ZARVO_SINGLETON_BASE(Logger)

ZARVO_BINDING(Logger) {
  t.Base<Singleton<Logger>>();
  // One per process: `new` gives it.
  t.Constructor([] { return &Logger::Inst(); });
  t.Method("ReportError", &Logger::ReportError).Params({"text"});
  t.Field("uid", &Logger::uid);
}

}  // namespace Zarvo
