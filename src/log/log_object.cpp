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
