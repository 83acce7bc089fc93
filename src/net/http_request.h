// HttpRequest: one GET or POST of the scripts or the host, run as a frame task on Timer.
//
// A request is built, configured, sent once, runs over up to `_tryCount` attempts with a pause
// of 0.1 s between them, and ends in exactly one call of `onComplete` (if set). There is no
// cancel. Every attempt is a new engine web request; headers set with SetHeader, the time-out
// and the certificate choice are carried to every attempt.
//
// Main thread only. The frame task holds the request (shared) until it has completed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/http_response.h"
#include "platform/engine/task.h"
#include "platform/engine/web_request.h"

namespace Zarvo {

class HttpRequest : public std::enable_shared_from_this<HttpRequest> {
 public:
  static constexpr const char* FullName = "Zarvo.HttpRequest";
  using Callback = std::function<void(const std::shared_ptr<HttpResponse>&)>;
  // The time-out of every attempt unless SetTimeout changes it, in seconds.
  static constexpr int DefaultTimeout = 30;
  static constexpr float RetryPause = 0.1f;
  static constexpr const char* JsonContentType = "application/json; charset=UTF-8";

  // A POST; a null or empty data text sends no body (and no content type).
  HttpRequest(std::string url, ResponseType type, std::optional<std::string> data);
  // A GET.
  HttpRequest(std::string url, ResponseType type);

  Callback onComplete;  // cleared after its one call

  // Starts the request. An empty URL completes at once with Error, before Send returns.
  void Send();

  bool IsCertificate() const { return _isCertificate; }
  void set_IsCertificate(bool value);
  // Settings, before Send. Negative values are ignored. A try count of 0 still makes one try.
  void SetTimeout(int seconds);
  void SetTryCount(int count);
  void SetHeader(const std::string& key, const std::string& value);

  const std::string& url() const { return _url; }
  ResponseType type() const { return _type; }
  int tryCount() const { return _tryCount; }
  // Attempts started so far (for tests and logs).
  int attempts() const { return _attempts; }
  bool completed() const { return _completed; }
  // The current attempt (none once completed).
  eng::WebRequest* webRequest() const { return _webRequest.get(); }

 private:
  void DefaultSetting();
  static eng::Task OnSend(std::shared_ptr<HttpRequest> self);
  void SetRetry();
  void OnComplete(HttpState state);
  std::unique_ptr<eng::WebRequest> NewAttempt() const;

  std::unique_ptr<eng::WebRequest> _webRequest;
  int _tryCount = 3;
  bool _isCertificate = false;
  ResponseType _type;
  std::optional<std::vector<uint8_t>> _data;
  std::string _url;
  std::string _method;
  std::vector<std::pair<std::string, std::string>> _headers;
  int _attempts = 0;
  bool _sent = false;
  bool _completed = false;
};

}  // namespace Zarvo
