// WebRequest: the engine's HTTP client (libcurl's multi interface) and its reader of "file://"
// URLs.
//
//   eng::WebRequest req("https://host/path");          // GET
//   req.SetRequestHeader("X-Key", "v");
//   req.set_timeout(30);
//   req.Send();
//   co_await req;                                      // in a frame task: until isDone()
//   if (!req.isNetworkError() && !req.isHttpError()) use(req.bytes());
//
// Transfers run inside libcurl, driven by one engine service that polls every transfer at the
// start of each frame, and again from the frame's task phase while a task waits on a transfer
// (with a settle time, the task phase waits on the transfers' sockets: engine.h): no thread per
// request. A "file://" URL is read from the file system at Send and finishes at the next poll
// (the start of the next frame, or the task phase of this one). A request that is destroyed,
// aborted or disposed while in flight leaves the poll at once.
//
// Bounds against a hostile or broken server, each a setting of the request: the body may not
// outgrow `maxBytes` (a larger declared Content-Length fails before any body byte, a stream
// without end fails when it passes the bound), the response headers may not pass
// MaxHeaderBytes, and a transfer slower than `lowSpeedLimit` bytes per second for
// `lowSpeedTime` seconds is given up. Each ends the request as a network error saying which
// bound it hit. A redirect is followed only when it stays on the server the request named (same
// scheme, host and port), at most MaxRedirects times; one to any other place is not followed:
// the 3xx answer is the answer and its error() names the place it pointed to, so a server
// cannot send a request on to another host.
//
// TLS: the peer's certificate chain and host name are always verified; without a certificate
// handler against the system's trusted roots, with one against the handler's trusted set, and
// then the handler sees the verified leaf certificate and may still refuse it. There is no way
// to accept a certificate that fails verification.
//
// Main thread only. The object must outlive any frame task waiting on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/task.h"

namespace eng {

// Decides on a server certificate after the platform's verification has passed.
class CertificateHandler {
 public:
  virtual ~CertificateHandler() = default;
  // A PEM file of the certificates to verify the server's chain against; empty: the system's
  // trusted roots.
  virtual std::string trustedCertificatesFile() const { return {}; }
  // The server's leaf certificate (DER bytes), already verified; false refuses the connection.
  virtual bool ValidateCertificate(const std::vector<uint8_t>& certificateData) = 0;
  // The leaf with the intermediate certificates the server sent (DER each). By default only the
  // leaf is asked about.
  virtual bool ValidateCertificateChain(const std::vector<uint8_t>& leaf,
                                        const std::vector<std::vector<uint8_t>>& intermediates) {
    (void)intermediates;
    return ValidateCertificate(leaf);
  }
};

class WebRequest : public Operation {
 public:
  explicit WebRequest(std::string url, std::string method = "GET");
  ~WebRequest() override;
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  static std::unique_ptr<WebRequest> Get(std::string url);
  // A POST; an empty body is sent as none (no content type either).
  static std::unique_ptr<WebRequest> Post(std::string url, std::vector<uint8_t> body,
                                          std::string contentType);

  const std::string& url() const { return _url; }
  const std::string& method() const { return _method; }

  // Settings, before Send.
  // The raw request body and its content type (empty type: no Content-Type header).
  void set_body(std::vector<uint8_t> body, std::string contentType);
  const std::vector<uint8_t>& body() const { return _body; }
  const std::string& contentType() const { return _contentType; }
  void SetRequestHeader(const std::string& name, const std::string& value);
  const std::vector<std::pair<std::string, std::string>>& requestHeaders() const { return _headers; }
  // The largest body accepted, in bytes (0: no bound). The body is held in memory whole.
  static constexpr uint64_t DefaultMaxBytes = uint64_t(256) << 20;
  void set_maxBytes(uint64_t bytes) { _maxBytes = bytes; }
  uint64_t maxBytes() const { return _maxBytes; }
  // Every transfer shares one bounded set of connections: at most MaxConnections open at once,
  // MaxHostConnections to one server; a request beyond them waits in the transfer library's
  // queue (its timeout counts from Send) and takes a connection as one frees. Finished
  // connections stay for reuse, at most MaxIdleConnections of them and IdleSeconds each; the
  // rest are closed. So any number of requests costs a bounded number of descriptors, and the
  // per-frame poll stays short.
  static constexpr long MaxConnections = 32;
  static constexpr long MaxHostConnections = 8;
  static constexpr long MaxIdleConnections = 16;
  static constexpr long IdleSeconds = 30;
  // Redirects followed on the same server before the request gives up.
  static constexpr int MaxRedirects = 5;
  // The largest total of response header lines accepted.
  static constexpr size_t MaxHeaderBytes = 256 * 1024;
  // Slower than `bytesPerSecond` for `seconds` in a row ends the transfer (0 for either: no
  // low-speed bound).
  static constexpr int DefaultLowSpeedLimit = 64;
  static constexpr int DefaultLowSpeedTime = 30;
  void set_lowSpeed(int bytesPerSecond, int seconds) {
    _lowSpeedLimit = bytesPerSecond < 0 ? 0 : bytesPerSecond;
    _lowSpeedTime = seconds < 0 ? 0 : seconds;
  }
  int lowSpeedLimit() const { return _lowSpeedLimit; }
  int lowSpeedTime() const { return _lowSpeedTime; }
  // Whole-transfer limit in seconds; 0: none.
  void set_timeout(int seconds) { _timeout = seconds < 0 ? 0 : seconds; }
  int timeout() const { return _timeout; }
  // Whether a "file://" URL is read from the file system (default) or refused like any other
  // scheme but http and https (for URLs that come from outside the host).
  void set_fileUrls(bool allowed) { _fileUrls = allowed; }
  // The request owns its handler.
  void set_certificateHandler(std::unique_ptr<CertificateHandler> handler);
  CertificateHandler* certificateHandler() const { return _certHandler.get(); }

  // Starts the transfer (once; later calls do nothing). Returns the request for co_await.
  WebRequest& Send();
  // Stops a transfer in flight; it ends at once as a network error "Request aborted".
  void Abort();
  // Aborts and releases the response; the object stays safe to query (empty, done).
  void Dispose();

  bool isDone() const override { return _done; }
  // Download progress 0 to 1 (0 while the size is not known; 1 when done).
  float progress() const override;
  bool isSent() const { return _sent; }
  // Status 400 or above.
  bool isHttpError() const { return _responseCode >= 400; }
  // No usable answer: connection, name look-up, TLS, time-out, abort, unreadable file.
  bool isNetworkError() const { return _networkError; }
  // The HTTP status (0 when none came; 200 for a file that was read).
  long responseCode() const { return _responseCode; }
  // Readable text of what went wrong ("" when nothing did).
  const std::string& error() const { return _error; }
  const std::vector<uint8_t>& bytes() const { return _bytes; }
  std::string text() const { return std::string(_bytes.begin(), _bytes.end()); }
  // Moves the body out (no copy); bytes() is empty afterwards.
  std::vector<uint8_t> TakeBytes() { return std::move(_bytes); }
  // Body bytes received so far.
  uint64_t downloadedBytes() const { return _bytes.size(); }
  // Response headers by lower-cased name (the last value of a repeated header).
  const std::map<std::string, std::string>& responseHeaders() const { return _responseHeaders; }
  std::string GetResponseHeader(const std::string& name) const;

  struct Impl;  // the libcurl side

 private:
  friend struct Impl;
  void Finish();
  void ReadFile();

  std::string _url;
  std::string _method;
  std::vector<uint8_t> _body;
  std::string _contentType;
  std::vector<std::pair<std::string, std::string>> _headers;
  int _timeout = 0;
  uint64_t _maxBytes = DefaultMaxBytes;
  int _lowSpeedLimit = DefaultLowSpeedLimit;
  int _lowSpeedTime = DefaultLowSpeedTime;
  bool _fileUrls = true;
  std::unique_ptr<CertificateHandler> _certHandler;

  bool _sent = false;
  bool _done = false;
  bool _networkError = false;
  long _responseCode = 0;
  std::string _error;
  std::vector<uint8_t> _bytes;
  int64_t _expectedBytes = -1;
  std::map<std::string, std::string> _responseHeaders;
  std::string _statusLine;
  bool _certRefused = false;
  bool _tooLarge = false;         // the body passed maxBytes
  size_t _headerBytes = 0;        // header bytes of this response so far
  bool _headersTooLarge = false;  // they passed MaxHeaderBytes
  std::string _redirectRefused;   // where a redirect to another server pointed
  std::unique_ptr<Impl> _impl;
};

}  // namespace eng
