// HTTP responses from a server the host does not control: the input is the raw bytes a loopback
// server answers with (status line, headers, body: chunked, a Content-Length that lies, gzip,
// interim answers, garbage), served to the engine's real web request on libcurl. Whatever the
// bytes, the request finishes, with a response or with a clear failure text; a body never
// outgrows the request's size bound; a plain answer that reads as a success carries exactly
// the bytes its Content-Length declared.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_engine.h"
#include "platform/engine/web_request.h"

namespace {

using zarvo::fuzz::Check;

// The size bound the target gives its requests: small, so that inputs reach it.
constexpr uint64_t kMaxBytes = 64 * 1024;

// One exchange of the loopback server, pumped from the frame loop: accept, read the request up
// to its blank line, write the input, then end the connection in order.
struct Exchange {
  Exchange(zarvo::fuzz::Listener& l, std::string_view r) : listener(l), response(r) {}
  zarvo::fuzz::Listener& listener;
  std::string_view response;
  int fd = -1;
  std::string request;
  size_t written = 0;
  bool closed = false;

  void Pump() {
    if (closed) return;
    if (fd < 0) {
      fd = listener.TryAccept();
      if (fd < 0) return;
    }
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      request.append(buf, size_t(n));
    }
    while (written < response.size()) {
      const ssize_t n = ::send(fd, response.data() + written, response.size() - written, MSG_NOSIGNAL);
      if (n <= 0) {
        if (n < 0 && errno == EAGAIN) return;
        written = response.size();  // the client went away: nothing more to write
        break;
      }
      written += size_t(n);
    }
    ::shutdown(fd, SHUT_WR);
    Close();
  }
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    closed = true;
  }
};

std::string Lower(std::string s) {
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool AllDigits(const std::string& s) {
  if (s.empty() || s.size() > 15) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zarvo::fuzz::EnsureEngine();
  static zarvo::fuzz::Listener listener;
  Exchange exchange{listener, std::string_view(reinterpret_cast<const char*>(data), size)};

  eng::WebRequest request("http://127.0.0.1:" + std::to_string(listener.port()) + "/fuzz");
  request.set_timeout(10);
  request.set_maxBytes(kMaxBytes);
  request.SetRequestHeader("Connection", "close");
  request.Send();
  const bool finished = zarvo::fuzz::FramesUntil([&] {
    exchange.Pump();
    return request.isDone();
  });
  exchange.Close();
  Check(finished, "the request did not finish");

  Check(request.bytes().size() <= kMaxBytes, "the body outgrew the size bound");
  Check(request.progress() == 1.0f, "a finished request shows progress 1");
  if (request.isNetworkError()) {
    Check(!request.error().empty(), "a failed request says why");
    return 0;
  }
  const long code = request.responseCode();
  Check(code >= 100 && code <= 599, "an answer has an HTTP status");
  Check(request.isHttpError() == (code >= 400), "HTTP errors are the codes from 400");
  if (code >= 400) Check(!request.error().empty(), "an HTTP error says which");
  if (code == 200 && request.error().empty()) {
    const std::string length = request.GetResponseHeader("content-length");
    const bool plain = request.GetResponseHeader("transfer-encoding").empty() &&
                       request.GetResponseHeader("content-encoding").empty();
    if (plain && AllDigits(length) && Lower(exchange.request.substr(0, 4)) == "get ")
      Check(request.bytes().size() == std::stoull(length), "the body has its declared size");
  }
  return 0;
}
