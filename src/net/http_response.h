// The outcome of an HTTP request and the responses handed to its completion callback.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/jsbridge/byte_buffer.h"

namespace eng {
class Texture;
}

namespace Zarvo {

enum class HttpState : int32_t {
  Success = 0,       // response code 200 and no error text
  Error = 1,         // the server answered with status 400 or above; also an empty URL
  NetError = 2,      // no usable answer: connection, name look-up, TLS or time-out failed
  ReponseError = 3,  // any other answer: a code other than 200, or an error text
};

// How a successful body is handed over.
enum class ResponseType : int32_t { Text = 0, ArrayBuffer = 1, Json = 2, Image = 3 };

// A plain response: the body as text for Text and Json, and every failed request whatever its
// type (with the client's error text in `data`).
class HttpResponse {
 public:
  static constexpr const char* FullName = "Zarvo.HttpResponse";
  virtual ~HttpResponse() = default;

  HttpState state = HttpState::Success;
  std::string code;  // the response code in decimal ("0" when no response came)
  std::string url;
  std::string data;

  bool IsSuccess() const { return state == HttpState::Success; }
};

// A successful ArrayBuffer response: the body bytes, shared with the scripts without a copy.
class HttpResponseBytes : public HttpResponse {
 public:
  static constexpr const char* FullName = "Zarvo.HttpResponseBytes";
  jsb::ByteBufferPtr bytes;
};

// A successful Image response: the body decoded into a texture.
class HttpResponseImage : public HttpResponse {
 public:
  static constexpr const char* FullName = "Zarvo.HttpResponseImage";
  std::shared_ptr<eng::Texture> tex;
};

}  // namespace Zarvo
