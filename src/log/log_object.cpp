/*
 * Turns a log record into JSON and supplies its time texts: Now formats the current local time,
 * while SetMoment derives utc and zone from a given moment.
 */
#include "log/log_object.h"

#include <ctime>

#include <nlohmann/json.hpp>

namespace Zarvo {

std::string LogObject::ToJson() const {
  nlohmann::ordered_json j;
  j["time"] = time;
  j["msg"] = msg;
  j["uid"] = uid;
  j["version"] = version;
  j["resVersion"] = resVersion;
  // These fields appear only when filled, whereas the five above are written even when empty.
  for (const auto& [name, value] : {std::pair<const char*, const std::string*>{"utc", &utc}, {"zone", &zone},
                                    {"session", &session}, {"device", &device}, {"os", &os},
                                    {"repeats", &repeats}}) {
    if (!value->empty()) j[name] = *value;
  }
  // Indent -1 keeps the record on one line; the replace handler substitutes invalid UTF-8, where
  // the default one would throw and lose the record.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string LogObject::Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, n);
}

}  // namespace Zarvo

namespace Zarvo {

void LogObject::SetMoment(long long when) {
  const std::time_t t = std::time_t(when);
  std::tm utcTm{}, localTm{};
  gmtime_r(&t, &utcTm);
  localtime_r(&t, &localTm);
  char text[32];
  utc.assign(text, std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utcTm));
  // "+0100" -> "+01:00"
  std::string offset(text, std::strftime(text, sizeof text, "%z", &localTm));
  // An offset that is not five characters long, such as an empty one, is kept unchanged.
  zone = offset.size() == 5 ? offset.substr(0, 3) + ":" + offset.substr(3) : offset;
}

}  // namespace Zarvo
