// HTTP as the scripts see it: HttpManager's Post and Get with their argument rules, and the
// responses handed to their callbacks.
#include "binding/binding.h"
#include "net/http_manager.h"
#include "platform/engine/texture.h"

namespace Zarvo {

namespace {
using Callback = HttpRequest::Callback;
}  // namespace

// The enumerations' names for scripts: host.Zarvo.HttpState.NetError === 2.
ZARVO_BINDING_NAMED(HttpState, "Zarvo.HttpState") {
  t.Value("Success", HttpState::Success);
  t.Value("Error", HttpState::Error);
  t.Value("NetError", HttpState::NetError);
  t.Value("ReponseError", HttpState::ReponseError);
}
ZARVO_BINDING_NAMED(ResponseType, "Zarvo.ResponseType") {
  t.Value("Text", ResponseType::Text);
  t.Value("ArrayBuffer", ResponseType::ArrayBuffer);
  t.Value("Json", ResponseType::Json);
  t.Value("Image", ResponseType::Image);
}

ZARVO_BINDING(HttpManager) {
  t.Constructor<>();
  // Post(url, data [, end [, type [, isCert]]]): any other argument list raises
  // "invalid arguments to Post". A null or undefined data text sends no body.
  t.StaticMethod(
      "Post",
      [](const std::string& url, const std::string& data, Callback end, ResponseType type, bool isCert) {
        HttpManager::Post(url, data, std::move(end), type, isCert);
      },
      jsb::Defaults(Callback(), ResponseType::Json, false)).Params({"url", "data", "end", "type", "isCert"}).Args({"response!"});
  // Get(url, end [, type [, isCert]]).
  t.StaticMethod(
      "Get",
      [](const std::string& url, Callback end, ResponseType type, bool isCert) {
        HttpManager::Get(url, std::move(end), type, isCert);
      },
      jsb::Defaults(ResponseType::Json, false)).Params({"url", "end", "type", "isCert"}).Args({"response!"});
}

ZARVO_BINDING(HttpResponse) {
  t.Constructor<>();
  t.ReadOnly("IsSuccess", &HttpResponse::IsSuccess);
  t.Field("state", &HttpResponse::state);
  t.Field("code", &HttpResponse::code);
  t.Field("url", &HttpResponse::url);
  t.Field("data", &HttpResponse::data);
}

ZARVO_BINDING(HttpResponseBytes) {
  t.Base<HttpResponse>();
  t.Constructor<>();
  t.Field("bytes", &HttpResponseBytes::bytes);
}

ZARVO_BINDING(HttpResponseImage) {
  t.Base<HttpResponse>();
  t.Constructor<>();
  t.Field("tex", &HttpResponseImage::tex);
}

}  // namespace Zarvo
