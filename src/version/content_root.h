// What the content root may be. HTTPS (trusted through content_ca_file or the system's roots)
// always; plain HTTP only with a signed release (manifest_public_key), since anyone on the path
// could change what it carries — except on this machine (a loopback address or "localhost"),
// where no path lies between, for development; "file://" too. The verdict is logged at the start
// of the check, and a refused root ends it with a report. Any thread: no state.
#pragma once

#include <string>

namespace Zarvo::content_root {

struct Verdict {
  bool allowed = false;
  std::string line;  // the log line (allowed) or the refusal
};

Verdict Judge(const std::string& cdnRoot, bool signedRelease, const std::string& caFile);

// Whether the url's host is a loopback address or "localhost".
bool IsLoopback(const std::string& url);

}  // namespace Zarvo::content_root
