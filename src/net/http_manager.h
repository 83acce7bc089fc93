// HttpManager: the one front for the HTTP GET and POST requests of the scripts and the host.
// Every call starts its own request at once (no queue, no limit). Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "net/http_request.h"

namespace Zarvo {

class HttpManager {
 public:
  static constexpr const char* FullName = "Zarvo.HttpManager";
  using Callback = HttpRequest::Callback;

  // POST and send. `end` (may be empty) gets exactly one response. A null or empty data text
  // sends no body; any other is sent as its UTF-8 bytes with a JSON content type.
  static std::shared_ptr<HttpRequest> Post(const std::string& url, std::optional<std::string> data,
                                           Callback end = {}, ResponseType type = ResponseType::Json,
                                           bool isCert = false);
  // Builds the POST without sending it.
  static std::shared_ptr<HttpRequest> Post1(const std::string& url, std::optional<std::string> data,
                                            Callback end = {}, ResponseType type = ResponseType::Json,
                                            bool isCert = false);
  // GET and send.
  static std::shared_ptr<HttpRequest> Get(const std::string& url, Callback end = {},
                                          ResponseType type = ResponseType::Json, bool isCert = false);
  // Builds the GET without sending it.
  static std::shared_ptr<HttpRequest> Get1(const std::string& url, Callback end = {},
                                           ResponseType type = ResponseType::Json, bool isCert = false);
};

}  // namespace Zarvo
