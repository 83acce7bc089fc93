// The trust of the content server's HTTPS. The setting content_ca_file names a PEM file of the
// certificates (a private CA, say) that the content root's certificate chain must verify
// against, instead of the system's roots; the host name is verified either way, and nothing
// can make a request accept a certificate that fails. Main thread.
#pragma once

#include <string>

#include "platform/engine/web_request.h"

namespace Zarvo {

// The setting's file; empty: the system's roots.
std::string ContentCaFile();

// Sets the content trust on a request to the content server.
void ApplyContentTrust(eng::WebRequest& request);

}  // namespace Zarvo
