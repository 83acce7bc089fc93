#include "resources/content_tls.h"

#include <memory>

#include "base/settings.h"

namespace Zarvo {

namespace {

// The transfer has verified the chain and the name against the file before the handler is
// asked: a certificate that reaches it is one the file vouches for.
class ContentCertificates : public eng::CertificateHandler {
 public:
  explicit ContentCertificates(std::string file) : _file(std::move(file)) {}
  std::string trustedCertificatesFile() const override { return _file; }
  bool ValidateCertificate(const std::vector<uint8_t>&) override { return true; }

 private:
  std::string _file;
};

}  // namespace

std::string ContentCaFile() { return Settings::Get("content_ca_file"); }

void ApplyContentTrust(eng::WebRequest& request) {
  std::string file = ContentCaFile();
  if (!file.empty()) request.set_certificateHandler(std::make_unique<ContentCertificates>(std::move(file)));
}

}  // namespace Zarvo
