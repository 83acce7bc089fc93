// LogObject: one error report, written as one compact JSON object whose five members are texts
// in this order: time, msg, uid, version, resVersion.
#pragma once

#include <string>

namespace Zarvo {

class LogObject {
 public:
  static constexpr const char* FullName = "Zarvo.LogObject";
  std::string time;        // local time, "yyyy-MM-dd HH:mm:ss"
  std::string msg;         // the error text
  std::string uid;         // the player's id (Logger::uid)
  std::string version;     // the app package's version name
  std::string resVersion;  // the resource version; empty until "version.txt" was read

  // No white space between tokens; quotes, backslashes and control characters are escaped,
  // other text stays UTF-8 (invalid UTF-8 bytes become U+FFFD).
  std::string ToJson() const;
  // The local time now in the report's format. Any thread.
  static std::string Now();
};

}  // namespace Zarvo
