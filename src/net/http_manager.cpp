/*
 * Builds HTTP requests and, in the sending variants, starts them at once. Post and Get delegate to
 * Post1 and Get1, so both variants configure a request alike, and the returned pointer lets the
 * caller keep watching it.
 */
#include "net/http_manager.h"

namespace Zarvo {

std::shared_ptr<HttpRequest> HttpManager::Post1(const std::string& url, std::optional<std::string> data,
                                                Callback end, ResponseType type, bool isCert) {
  // Passing a third argument, even an empty one, selects the POST constructor; Get1 leaves it out
  // to get a GET.
  auto request = std::make_shared<HttpRequest>(url, type, std::move(data));
  request->onComplete = std::move(end);
  request->set_IsCertificate(isCert);
  return request;
}

std::shared_ptr<HttpRequest> HttpManager::Post(const std::string& url, std::optional<std::string> data,
                                               Callback end, ResponseType type, bool isCert) {
  // The callback must be in place before Send, since an empty URL completes inside that call.
  auto request = Post1(url, std::move(data), std::move(end), type, isCert);
  request->Send();
  return request;
}

std::shared_ptr<HttpRequest> HttpManager::Get1(const std::string& url, Callback end, ResponseType type,
                                               bool isCert) {
  auto request = std::make_shared<HttpRequest>(url, type);
  request->onComplete = std::move(end);
  request->set_IsCertificate(isCert);
  return request;
}

std::shared_ptr<HttpRequest> HttpManager::Get(const std::string& url, Callback end, ResponseType type,
                                              bool isCert) {
  auto request = Get1(url, std::move(end), type, isCert);
  request->Send();
  return request;
}

}  // namespace Zarvo
