/*
 * Decides from the content root's scheme, and for plain HTTP also from the signing and the host,
 * whether the root may be used. Judge returns the verdict with a line of text, and asks IsLoopback
 * last, when an unsigned HTTP root has no other way to pass. No state is kept, so the result
 * depends on the arguments alone.
 */
#include "version/content_root.h"

#include <arpa/inet.h>

#include <cctype>

namespace Zarvo::content_root {

namespace {

std::string Lower(std::string s) {
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

bool IsLoopback(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return false;
  std::string rest = url.substr(scheme + 3);
  // Only the authority part is kept, so an '@' or ':' in the path or query is not taken for user
  // info or a port.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (rest.find('@') != std::string::npos) return false;  // user info: not a plain host
  std::string host;
  if (!rest.empty() && rest[0] == '[') {
    const size_t close = rest.find(']');
    if (close == std::string::npos) return false;
    host = rest.substr(1, close - 1);
    in6_addr a6{};
    return inet_pton(AF_INET6, host.c_str(), &a6) == 1 && IN6_IS_ADDR_LOOPBACK(&a6);
  }
  host = Lower(rest.substr(0, rest.find(':')));
  if (host == "localhost") return true;
  in_addr a4{};
  return inet_pton(AF_INET, host.c_str(), &a4) == 1 && (ntohl(a4.s_addr) >> 24) == 127;
}

Verdict Judge(const std::string& cdnRoot, bool signedRelease, const std::string& caFile) {
  // Lowercased for the scheme tests alone; the messages show the root as it was given.
  const std::string root = Lower(cdnRoot);
  if (StartsWith(root, "https://")) {
    return {true, "content root " + cdnRoot + " is HTTPS, trusted through " +
                      (caFile.empty() ? std::string("the system's roots") : "content_ca_file " + caFile)};
  }
  if (StartsWith(root, "http://")) {
    if (signedRelease) {
      return {true, "content root " + cdnRoot +
                        " is plain HTTP: allowed because every file is checked against the signed release"};
    }
    if (IsLoopback(cdnRoot)) {
      return {true, "content root " + cdnRoot +
                        " is plain HTTP without a signed release: allowed only because it is on this machine"};
    }
    return {false, "content root " + cdnRoot +
                       " is plain HTTP without a signed release; an HTTPS root or a release key is needed"};
  }
  if (StartsWith(root, "file://")) return {true, "content root " + cdnRoot + " is a local folder"};
  return {false, "content root " + cdnRoot + " is neither HTTPS nor HTTP"};
}

}  // namespace Zarvo::content_root
