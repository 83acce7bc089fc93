#include "log/logger.h"

#include "platform/engine/log.h"

namespace Zarvo {

// The report pipeline (log hook, de-duplication, posting) comes with the reports subsystem.
void Logger::Init() {}

void Logger::ReportError(const std::string& text) { eng::Log::Warning("report: " + text); }

}  // namespace Zarvo
