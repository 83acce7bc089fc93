/*
 * Runs one HTTP request from construction to its single callback. The constructor prepares the
 * first web request, Send starts the coroutine OnSend, and that loops over attempts, with SetRetry
 * swapping in a fresh web request after a failure. OnComplete then turns the last attempt into a
 * response and drops it. The settings needed again are kept in the members or read from the old
 * attempt.
 */
#include "net/http_request.h"

#include "base/timer.h"
#include "base/web_limits.h"
#include "net/certificate_handler.h"
#include "platform/engine/texture.h"

namespace Zarvo {

HttpRequest::HttpRequest(std::string url, ResponseType type, std::optional<std::string> data)
    : _type(type), _url(std::move(url)), _method("POST") {
  if (data && !data->empty()) _data = std::vector<uint8_t>(data->begin(), data->end());
  _webRequest = NewAttempt();
  DefaultSetting();
}

HttpRequest::HttpRequest(std::string url, ResponseType type)
    : _type(type), _url(std::move(url)), _method("GET") {
  _webRequest = NewAttempt();
  DefaultSetting();
}

std::unique_ptr<eng::WebRequest> HttpRequest::NewAttempt() const {
  auto attempt = std::make_unique<eng::WebRequest>(_url, _method);
  // URLs here come from the scripts: only http and https, never the local file system.
  attempt->set_fileUrls(false);
  ApplyWebLimits(*attempt);
  return attempt;
}

void HttpRequest::DefaultSetting() {
  // The body is collected in memory by the web request itself.
  _webRequest->set_timeout(DefaultTimeout);
  // The body is kept in `_data` rather than moved out, because each retry sends it again.
  if (_data) _webRequest->set_body(*_data, JsonContentType);
}

void HttpRequest::set_IsCertificate(bool value) {
  if (value == _isCertificate) return;
  _isCertificate = value;
  // After completion there is no web request left, so only the flag changes.
  if (!_webRequest) return;
  if (value && !_webRequest->certificateHandler())
    _webRequest->set_certificateHandler(std::make_unique<CustemCertificateHandler>());
  else if (!value && _webRequest->certificateHandler())
    _webRequest->set_certificateHandler(nullptr);
}

void HttpRequest::SetTimeout(int seconds) {
  if (seconds < 0 || !_webRequest) return;
  _webRequest->set_timeout(seconds);
}

void HttpRequest::SetTryCount(int count) {
  if (count < 0) return;
  _tryCount = count;
}

// Each header is recorded as well as applied, so that SetRetry can replay it. Setting the same key
// again replaces the recorded value.
void HttpRequest::SetHeader(const std::string& key, const std::string& value) {
  for (auto& h : _headers) {
    if (h.first == key) {
      h.second = value;
      if (_webRequest) _webRequest->SetRequestHeader(key, value);
      return;
    }
  }
  _headers.emplace_back(key, value);
  if (_webRequest) _webRequest->SetRequestHeader(key, value);
}

void HttpRequest::Send() {
  // The flag is never cleared, so a second Send does nothing, even after completion.
  if (_sent) return;
  _sent = true;
  if (_url.empty()) {
    OnComplete(HttpState::Error);
    return;
  }
  // shared_from_this needs the request to be owned by a shared_ptr already; otherwise it throws.
  Timer::Inst().StartTask(OnSend(shared_from_this()));
}

// Takes the pointer by value so the coroutine's own copy keeps the request alive across each
// co_await.
eng::Task HttpRequest::OnSend(std::shared_ptr<HttpRequest> self) {
  HttpState state = HttpState::Success;
  for (int i = 0;; ++i) {
    state = HttpState::Success;
    ++self->_attempts;
    co_await self->_webRequest->Send();
    // Fetched anew in each round, because SetRetry replaces the web request.
    const eng::WebRequest& r = *self->_webRequest;
    // First match wins.
    if (r.isHttpError()) state = HttpState::Error;
    else if (r.isNetworkError()) state = HttpState::NetError;
    else if (r.responseCode() != 200 || !r.error().empty()) state = HttpState::ReponseError;
    if (state == HttpState::Success) break;
    // With a try count of 3 the loop goes on after i = 0 and 1 and stops at i = 2. With 0 it stops
    // at i = 0, after one try. Every kind of failure is retried, a 404 included.
    if (i >= self->_tryCount - 1) break;
    co_await eng::WaitSeconds{RetryPause};
    self->SetRetry();
  }
  self->OnComplete(state);
}

void HttpRequest::SetRetry() {
  auto next = NewAttempt();
  std::swap(next, _webRequest);  // `next` now holds the old attempt
  DefaultSetting();
  // Must follow DefaultSetting, which has just put the default time-out back; the old attempt
  // still holds the one SetTimeout chose.
  _webRequest->set_timeout(next->timeout());
  for (auto& [key, value] : _headers) _webRequest->SetRequestHeader(key, value);
  // The web request owns its handler, so each attempt gets a new one.
  if (_isCertificate) _webRequest->set_certificateHandler(std::make_unique<CustemCertificateHandler>());
  next->Dispose();
}

// May lower a Success to ReponseError when an image does not decode, which is why the state is
// stored only after the body has been handled.
void HttpRequest::OnComplete(HttpState state) {
  if (_completed) return;
  _completed = true;
  eng::WebRequest& r = *_webRequest;
  std::shared_ptr<HttpResponse> response;
  if (state != HttpState::Success) {
    response = std::make_shared<HttpResponse>();
    response->data = _url.empty() ? "empty URL" : r.error();
  } else if (_type == ResponseType::Image) {
    std::string reason;
    auto tex = eng::Texture::Decode(r.bytes(), &reason);
    if (eng::IsSet(tex)) {
      auto image = std::make_shared<HttpResponseImage>();
      image->tex = std::move(tex);
      response = image;
    } else {
      // A body that is not an image is a failed answer, never a success without a picture.
      eng::DestroyNow(tex);
      state = HttpState::ReponseError;
      response = std::make_shared<HttpResponse>();
      response->data = "image decode failed";
    }
  } else if (_type == ResponseType::ArrayBuffer) {
    auto bytes = std::make_shared<HttpResponseBytes>();
    bytes->bytes = jsb::ByteBuffer::Make(r.TakeBytes());
    response = bytes;
  } else {
    response = std::make_shared<HttpResponse>();
    response->data = r.text();
  }
  // Whatever the response needs from `r` must be read before the reset below, which leaves that
  // reference dangling.
  response->code = std::to_string(r.responseCode());
  response->url = r.url();
  response->state = state;
  // The attempt goes before the callback runs, so a callback that throws leaves nothing open.
  _webRequest->Dispose();
  _webRequest.reset();
  // Moving the callback out first means it is released when this function ends, which breaks the
  // cycle if it captured the request itself.
  auto callback = std::move(onComplete);
  onComplete = nullptr;
  if (callback) callback(response);
}

}  // namespace Zarvo
