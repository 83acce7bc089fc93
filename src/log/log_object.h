// LogObject: one error report, written as one compact JSON object whose members are texts in
// this order: time, msg, uid, version, resVersion, then (each only when set) utc, zone,
// session, device, os, repeats. docs/operations.md gives the schema.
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
  std::string utc;         // the same moment in UTC, ISO 8601 ("2026-12-25T18:50:00Z")
  std::string zone;        // the offset of `time` from UTC ("+01:00")
  std::string session;     // one id per run of the app (16 hex digits)
  std::string device;      // the device ("desktop (x86_64)")
  std::string os;          // the operating system and its release ("Linux 6.1.0")
  std::string repeats;     // how many more of this text were held back before it (rate limit)

  // No white space between tokens; quotes, backslashes and control characters are escaped,
  // other text stays UTF-8 (invalid UTF-8 bytes become U+FFFD).
  std::string ToJson() const;
  // The local time now in the report's format. Any thread.
  static std::string Now();
  // Sets utc and zone for the moment `when` (seconds since the epoch). Any thread.
  void SetMoment(long long when);
};

}  // namespace Zarvo
