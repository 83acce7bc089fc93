#include "platform/engine/web_request.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>

#include "platform/engine/engine.h"

namespace eng {

struct WebRequest::Impl {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  static size_t OnBody(char* data, size_t size, size_t count, void* user);
  static size_t OnHeader(char* data, size_t size, size_t count, void* user);
  static CURLcode OnSslContext(CURL* easy, void* sslCtx, void* user);
  static int OnVerify(int preverified, X509_STORE_CTX* store);
  static void Poll();
  static void FinishTransfer(WebRequest* r, CURLcode code);
};

namespace {

// The poll shared by every request: one multi handle for the process, one engine service per
// engine (services go with Shutdown, so a later engine registers anew).
struct WebService {
  CURLM* multi = nullptr;
  int serviceId = 0;
  std::set<WebRequest*> files;  // "file://" requests read at Send, finished by the next poll
  int running = 0;
};

WebService& W() {
  static WebService w;
  return w;
}

int SslCtxIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

void EnsureService() {
  auto& w = W();
  if (!w.multi) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    w.multi = curl_multi_init();
    curl_multi_setopt(w.multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, WebRequest::MaxConnections);
    curl_multi_setopt(w.multi, CURLMOPT_MAX_HOST_CONNECTIONS, WebRequest::MaxHostConnections);
    curl_multi_setopt(w.multi, CURLMOPT_MAXCONNECTS, WebRequest::MaxIdleConnections);
  }
  if (w.serviceId == 0) {
    w.serviceId = Engine::AddService(&WebRequest::Impl::Poll);
    // The same poll serves a frame's task phase that waits on transfers (engine.h): it takes
    // up what has finished, and waits on the transfers' sockets between polls.
    CURLM* multi = w.multi;
    Engine::AddWorkSource({[] {
                             WebRequest::Impl::Poll();
                             return W().running > 0 || !W().files.empty();
                           },
                           [multi](double seconds) {
                             const int ms = int(std::clamp(seconds * 1000.0 + 0.999, 1.0, 60000.0));
                             curl_multi_poll(multi, nullptr, 0, ms, nullptr);
                           },
                           [multi] { curl_multi_wakeup(multi); }});
    Engine::AddResetHook([] { W().serviceId = 0; });
  }
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

std::string Lower(std::string s) {
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A line from the server as it may appear in an error text: printable ASCII only, bounded.
std::string Printable(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (out.size() >= 200) {
      out += "...";
      break;
    }
    const auto u = static_cast<unsigned char>(c);
    out += u >= 0x20 && u < 0x7f ? c : '?';
  }
  return out;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// "scheme://host:port" of a url, default ports filled in; empty when it does not parse.
std::string OriginOf(const std::string& url) {
  std::string origin;
  CURLU* u = curl_url();
  if (u && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
      origin = Lower(scheme) + "://" + Lower(host) + ":" + port;
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(u);
  return origin;
}

// The place a redirect names, resolved against the url that answered; empty when it does not
// resolve.
std::string ResolveAgainst(const char* base, const std::string& location) {
  std::string resolved;
  CURLU* u = curl_url();
  if (u && base && curl_url_set(u, CURLUPART_URL, base, 0) == CURLUE_OK &&
      curl_url_set(u, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK) {
    char* full = nullptr;
    if (curl_url_get(u, CURLUPART_URL, &full, 0) == CURLUE_OK) resolved = full;
    curl_free(full);
  }
  curl_url_cleanup(u);
  return resolved;
}

}  // namespace

// ---- libcurl callbacks -----------------------------------------------------------------------

size_t WebRequest::Impl::OnBody(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<WebRequest*>(user);
  const size_t n = size * count;
  if (r->_maxBytes > 0 && r->_bytes.size() + n > r->_maxBytes) {
    // A body without end (or one larger than declared) stops at the bound, not in the memory.
    r->_tooLarge = true;
    return 0;  // libcurl ends the transfer with a write error
  }
  r->_bytes.insert(r->_bytes.end(), data, data + n);
  return n;
}

size_t WebRequest::Impl::OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<WebRequest*>(user);
  const size_t n = size * count;
  const std::string line = Trim(std::string(data, n));
  if (StartsWith(line, "HTTP/")) {
    // A new response begins (after an interim answer): forget the earlier one.
    r->_statusLine = line;
    r->_responseHeaders.clear();
    r->_expectedBytes = -1;
    r->_headerBytes = n;
    return n;
  }
  if (line.empty()) {
    // The end of a response's headers. A redirect is followed only on the server the request
    // named (same scheme, host and port); one that points anywhere else ends the transfer here,
    // before libcurl would send anything there.
    long status = 0;
    curl_easy_getinfo(r->_impl->easy, CURLINFO_RESPONSE_CODE, &status);
    const std::string location = r->GetResponseHeader("location");
    if (status >= 300 && status < 400 && !location.empty()) {
      char* current = nullptr;
      curl_easy_getinfo(r->_impl->easy, CURLINFO_EFFECTIVE_URL, &current);
      const std::string next = ResolveAgainst(current, location);
      const std::string origin = OriginOf(r->_url);
      if (next.empty() || origin.empty() || OriginOf(next) != origin) {
        r->_redirectRefused = next.empty() ? location : next;
        return 0;
      }
    }
    return n;
  }
  r->_headerBytes += n;
  if (r->_headerBytes > MaxHeaderBytes) {
    // Header lines without end would otherwise fill the header table.
    r->_headersTooLarge = true;
    return 0;
  }
  // Only a line that begins with a field name is a header: one that begins with white space
  // or a control character is not one of its own (libcurl does not apply it either), and a
  // name holds no white space.
  const auto first = n > 0 ? static_cast<unsigned char>(data[0]) : 0;
  if (first <= 0x20 || first == 0x7f) return n;
  const auto colon = line.find(':');
  if (colon == std::string::npos || colon == 0) return n;
  for (size_t i = 0; i < colon; ++i)
    if (static_cast<unsigned char>(line[i]) <= 0x20 || line[i] == 0x7f) return n;
  const std::string name = Lower(line.substr(0, colon));
  const std::string value = Trim(line.substr(colon + 1));
  r->_responseHeaders[name] = value;
  if (name == "content-length") {
    try {
      r->_expectedBytes = std::stoll(value);
    } catch (...) {
      r->_expectedBytes = -1;
    }
  }
  return n;
}

// Runs after libcurl has set up the TLS context with verification on: keeps that verification
// and adds the handler's look at the leaf certificate once the chain has passed.
CURLcode WebRequest::Impl::OnSslContext(CURL*, void* sslCtx, void* user) {
  auto* ctx = static_cast<SSL_CTX*>(sslCtx);
  SSL_CTX_set_ex_data(ctx, SslCtxIndex(), user);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, &Impl::OnVerify);
  return CURLE_OK;
}

int WebRequest::Impl::OnVerify(int preverified, X509_STORE_CTX* store) {
  if (!preverified) return 0;  // the chain failed: nothing can accept it
  if (X509_STORE_CTX_get_error_depth(store) != 0) return 1;
  auto* ssl = static_cast<SSL*>(
      X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  if (!ssl) return 0;
  auto* r = static_cast<WebRequest*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), SslCtxIndex()));
  if (!r || !r->_certHandler) return 1;
  auto toDer = [](X509* cert) {
    std::vector<uint8_t> der;
    const int len = cert ? i2d_X509(cert, nullptr) : 0;
    if (len <= 0) return der;
    der.resize(static_cast<size_t>(len));
    unsigned char* out = der.data();
    i2d_X509(cert, &out);
    return der;
  };
  const std::vector<uint8_t> leaf = toDer(X509_STORE_CTX_get_current_cert(store));
  if (leaf.empty()) return 0;
  std::vector<std::vector<uint8_t>> intermediates;
  if (STACK_OF(X509)* sent = X509_STORE_CTX_get0_untrusted(store)) {
    for (int i = 0; i < sk_X509_num(sent); ++i) {
      auto der = toDer(sk_X509_value(sent, i));
      if (!der.empty() && der != leaf) intermediates.push_back(std::move(der));
    }
  }
  bool ok = false;
  try {
    ok = r->_certHandler->ValidateCertificateChain(leaf, intermediates);
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    r->_certRefused = true;
    X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
  }
  return ok ? 1 : 0;
}

void WebRequest::Impl::Poll() {
  auto& w = W();
  // "file://" requests were read at Send; they end here, a frame later, as a transfer would.
  if (!w.files.empty()) {
    auto files = std::move(w.files);
    w.files.clear();
    for (auto* r : files) r->Finish();
  }
  if (!w.multi || w.running == 0) return;
  int still = 0;
  curl_multi_perform(w.multi, &still);
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(w.multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    WebRequest* r = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&r));
    if (r) FinishTransfer(r, msg->data.result);
  }
}

void WebRequest::Impl::FinishTransfer(WebRequest* q, CURLcode c) {
  long status = 0;
  curl_easy_getinfo(q->_impl->easy, CURLINFO_RESPONSE_CODE, &status);
  q->_responseCode = status;
  if (!q->_redirectRefused.empty()) {
    // The answer is the redirect itself: an HTTP answer, not a failed transfer.
    q->_error = "Redirect not followed: HTTP " + std::to_string(status) + " to " + Printable(q->_redirectRefused);
    std::vector<uint8_t>().swap(q->_bytes);
  } else if (c != CURLE_OK) {
    q->_networkError = true;
    std::string text = q->_impl->errorBuffer[0] ? q->_impl->errorBuffer : curl_easy_strerror(c);
    if (q->_certRefused) text = "Certificate refused by the handler: " + text;
    if (q->_tooLarge || c == CURLE_FILESIZE_EXCEEDED)
      text = "Response body larger than the limit of " + std::to_string(q->_maxBytes) + " bytes";
    if (q->_headersTooLarge)
      text = "Response headers larger than the limit of " + std::to_string(MaxHeaderBytes) + " bytes";
    if (c == CURLE_OPERATION_TIMEDOUT && q->_lowSpeedTime > 0 && text.find("too slow") != std::string::npos)
      text = "Transfer too slow: less than " + std::to_string(q->_lowSpeedLimit) + " bytes per second for " +
             std::to_string(q->_lowSpeedTime) + " seconds";
    q->_error = text;
    // What arrived of a failed body is not an answer.
    std::vector<uint8_t>().swap(q->_bytes);
  } else if (status < 100 || status > 599) {
    // Not an HTTP status (libcurl reads "HTTP/2 13" as 13): no usable answer.
    q->_networkError = true;
    q->_responseCode = 0;
    q->_error = "Malformed HTTP status line: " + Printable(q->_statusLine);
    std::vector<uint8_t>().swap(q->_bytes);
  } else if (status >= 400) {
    q->_error = q->_statusLine.empty() ? "HTTP error " + std::to_string(status) : Printable(q->_statusLine);
  } else if (status >= 300 && status < 400) {
    // A 3xx that names no place to go (a 304, or one without Location) is no answer either.
    q->_error = "Redirect not followed: HTTP " + std::to_string(status);
  }
  q->Finish();
}

// ---- WebRequest ------------------------------------------------------------------------------

WebRequest::WebRequest(std::string url, std::string method)
    : _url(std::move(url)), _method(std::move(method)) {}

WebRequest::~WebRequest() { Abort(); }

std::unique_ptr<WebRequest> WebRequest::Get(std::string url) {
  return std::make_unique<WebRequest>(std::move(url), "GET");
}

std::unique_ptr<WebRequest> WebRequest::Post(std::string url, std::vector<uint8_t> body,
                                             std::string contentType) {
  auto r = std::make_unique<WebRequest>(std::move(url), "POST");
  r->set_body(std::move(body), std::move(contentType));
  return r;
}

void WebRequest::set_body(std::vector<uint8_t> body, std::string contentType) {
  _body = std::move(body);
  _contentType = _body.empty() ? std::string() : std::move(contentType);
}

void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
  // Header names and values never carry line breaks: a value cannot smuggle a second header.
  auto clean = [](const std::string& s) {
    std::string out;
    for (char c : s)
      if (c != '\r' && c != '\n') out += c;
    return out;
  };
  const std::string n = clean(name), v = clean(value);
  for (auto& h : _headers) {
    if (Lower(h.first) == Lower(n)) {
      h.second = v;
      return;
    }
  }
  _headers.emplace_back(n, v);
}

void WebRequest::set_certificateHandler(std::unique_ptr<CertificateHandler> handler) {
  _certHandler = std::move(handler);
}

float WebRequest::progress() const {
  if (_done) return 1.0f;
  if (_expectedBytes <= 0) return 0.0f;
  return std::min(1.0f, float(double(_bytes.size()) / double(_expectedBytes)));
}

std::string WebRequest::GetResponseHeader(const std::string& name) const {
  auto it = _responseHeaders.find(Lower(name));
  return it == _responseHeaders.end() ? std::string() : it->second;
}

void WebRequest::ReadFile() {
  // The rest of the URL is the path as the host wrote it (no percent-decoding).
  const std::string path = _url.substr(7);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    _networkError = true;
    _error = "Cannot read file: " + path;
    return;
  }
  _bytes.assign(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) {
    _bytes.clear();
    _networkError = true;
    _error = "Cannot read file: " + path;
    return;
  }
  _responseCode = 200;
  _expectedBytes = int64_t(_bytes.size());
}

WebRequest& WebRequest::Send() {
  if (_sent) return *this;
  _sent = true;
  EnsureService();
  auto& w = W();
  if (_fileUrls && StartsWith(Lower(_url), "file://")) {
    ReadFile();
    w.files.insert(this);
    return *this;
  }

  _impl = std::make_unique<Impl>();
  CURL* e = curl_easy_init();
  _impl->easy = e;
  curl_easy_setopt(e, CURLOPT_URL, _url.c_str());
  curl_easy_setopt(e, CURLOPT_PRIVATE, this);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects on the same server are followed, a few at most; OnHeader refuses any other.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, long(MaxRedirects));
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  if (_maxBytes > 0) curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(_maxBytes));
  if (_lowSpeedLimit > 0 && _lowSpeedTime > 0) {
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, long(_lowSpeedLimit));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, long(_lowSpeedTime));
  }
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, _impl->errorBuffer);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(e, CURLOPT_TIMEOUT, long(_timeout));
  curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, IdleSeconds);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (_certHandler) {
    const std::string trusted = _certHandler->trustedCertificatesFile();
    if (!trusted.empty()) {
      // Only the named set: the system's folder of roots is left out as well.
      curl_easy_setopt(e, CURLOPT_CAINFO, trusted.c_str());
      curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &Impl::OnSslContext);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, this);
  }

  curl_slist*& h = _impl->headers;
  if (_method == "POST") {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(_body.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, _body.empty() ? "" : reinterpret_cast<const char*>(_body.data()));
    // No body, no content type (libcurl would add a form type of its own).
    h = curl_slist_append(h, _contentType.empty() ? "Content-Type:" : ("Content-Type: " + _contentType).c_str());
    h = curl_slist_append(h, "Expect:");
  } else if (_method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (_method != "GET") {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, _method.c_str());
    if (!_body.empty()) {
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(_body.size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(_body.data()));
      if (!_contentType.empty()) h = curl_slist_append(h, ("Content-Type: " + _contentType).c_str());
    }
  }
  for (auto& [name, value] : _headers)
    h = curl_slist_append(h, (name + (value.empty() ? ";" : ": " + value)).c_str());
  if (h) curl_easy_setopt(e, CURLOPT_HTTPHEADER, h);

  if (curl_multi_add_handle(w.multi, e) != CURLM_OK) {
    _networkError = true;
    _error = "Cannot start the request";
    curl_easy_cleanup(e);
    curl_slist_free_all(_impl->headers);
    _impl.reset();
    w.files.insert(this);  // ends at the next poll like any other
    return *this;
  }
  ++w.running;
  // Started at once (the connection opened, the request written) rather than at the next
  // frame's poll: a near server's answer is then there by that poll. Only while the transfers
  // running fit the connections a host may have: past that a new one waits for a connection
  // anyway, and thousands sent in one frame must not drive each other there. Finished transfers
  // are still only taken up by the poll.
  if (w.running <= MaxHostConnections) {
    int still = 0;
    curl_multi_perform(w.multi, &still);
  }
  return *this;
}

// Leaves the poll: removes the transfer from libcurl and frees its handle.
static void Detach(WebRequest* r, WebRequest::Impl* impl) {
  auto& w = W();
  w.files.erase(r);
  if (!impl) return;
  if (impl->easy) {
    if (w.multi) curl_multi_remove_handle(w.multi, impl->easy);
    curl_easy_cleanup(impl->easy);
    impl->easy = nullptr;
    --w.running;
  }
  if (impl->headers) {
    curl_slist_free_all(impl->headers);
    impl->headers = nullptr;
  }
}

void WebRequest::Finish() {
  Detach(this, _impl.get());
  _impl.reset();
  _done = true;
}

void WebRequest::Abort() {
  if (!_sent || _done) return;
  Detach(this, _impl.get());
  _impl.reset();
  _networkError = true;
  _error = "Request aborted";
  _done = true;
}

void WebRequest::Dispose() {
  if (_sent && !_done) Abort();
  _sent = true;
  _done = true;
  std::vector<uint8_t>().swap(_bytes);
  _responseHeaders.clear();
  _certHandler.reset();
}

}  // namespace eng
