// Logger: error reports to the collection server.
#pragma once

#include <string>

#include "host/singleton.h"

namespace Zarvo {

class Logger : public Singleton<Logger> {
 public:
  static constexpr const char* FullName = "Zarvo.Logger";
  std::string uid;

  // Attaches the log hook to the engine log's events.
  void Init();
  // The one way to send an error report. Main thread.
  void ReportError(const std::string& text);
};

}  // namespace Zarvo
