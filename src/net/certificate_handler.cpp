/*
 * Checks a DER certificate by building a path from it to a trusted root with OpenSSL. The path of
 * the trusted file is fixed at construction, but the store is loaded anew for each check. Any step
 * that fails before the verdict counts as a refusal.
 */
#include "net/certificate_handler.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>

#include "base/settings.h"

namespace Zarvo {

namespace {

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

// d2i_X509 moves the pointer it is given, hence the local copy; it returns null when the bytes do
// not parse.
X509Ptr FromDer(const std::vector<uint8_t>& der) {
  const unsigned char* p = der.data();
  return X509Ptr(d2i_X509(nullptr, &p, long(der.size())));
}

}  // namespace

CustemCertificateHandler::CustemCertificateHandler() : _trustedFile(Settings::Get("trusted_certs")) {}

bool CustemCertificateHandler::ValidateCertificate(const std::vector<uint8_t>& certificateData) {
  return ValidateCertificateChain(certificateData, {});
}

bool CustemCertificateHandler::ValidateCertificateChain(
    const std::vector<uint8_t>& leaf, const std::vector<std::vector<uint8_t>>& intermediates) {
  X509Ptr cert = FromDer(leaf);
  if (!cert) return false;
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), &X509_STORE_free);
  if (!store) return false;
  const bool loaded = _trustedFile.empty()
                          ? X509_STORE_set_default_paths(store.get()) == 1
                          : X509_STORE_load_file(store.get(), _trustedFile.c_str()) == 1;
  if (!loaded) return false;
  // Intermediates only help to build the path and are not trusted themselves. The deleter frees
  // the stack together with the certificates in it.
  std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> chain(
      sk_X509_new_null(), [](STACK_OF(X509)* s) { sk_X509_pop_free(s, X509_free); });
  // An intermediate that does not parse is skipped, and the check goes on without it.
  for (const auto& der : intermediates)
    if (X509Ptr c = FromDer(der)) sk_X509_push(chain.get(), c.release());
  // The context borrows the store, leaf and chain, so it is declared last and thus destroyed
  // first.
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(),
                                                                      &X509_STORE_CTX_free);
  if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), cert.get(), chain.get()) != 1) return false;
  return X509_verify_cert(ctx.get()) == 1;
}

}  // namespace Zarvo
