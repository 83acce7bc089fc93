// CustemCertificateHandler: the program's own certificate check for HTTPS requests made with
// `isCert`. It trusts exactly the certificates of the PEM file named by the setting
// "trusted_certs"; without that setting, the system's trusted roots. The transfer has already
// verified the server's chain and name against the same set; the handler checks the leaf again
// and refuses what does not verify. It never accepts a certificate that fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/web_request.h"

namespace Zarvo {

class CustemCertificateHandler : public eng::CertificateHandler {
 public:
  static constexpr const char* FullName = "Zarvo.CustemCertificateHandler";
  // The trusted set is read from the settings when the handler is made.
  CustemCertificateHandler();

  std::string trustedCertificatesFile() const override { return _trustedFile; }
  // Accepts `certificateData` (a DER certificate) only if it verifies against the trusted set.
  bool ValidateCertificate(const std::vector<uint8_t>& certificateData) override;
  bool ValidateCertificateChain(const std::vector<uint8_t>& leaf,
                                const std::vector<std::vector<uint8_t>>& intermediates) override;

 private:
  std::string _trustedFile;
};

}  // namespace Zarvo
