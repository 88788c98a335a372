/*
 * Sets up an OpenSSL client context that accepts TLS 1.2 or later and verifies the server's
 * certificate against one authority file.
 */
#include "TlsContext.h"

#include <openssl/ssl.h>

#include <stdexcept>

namespace bench {

TlsContext::TlsContext(const std::string& caFile) : context_(SSL_CTX_new(TLS_client_method())) {
  if (!context_) throw std::runtime_error("cannot make a TLS context");
  SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
  SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
  if (SSL_CTX_load_verify_locations(context_, caFile.c_str(), nullptr) != 1) {
    // Freed here because the destructor does not run when the constructor throws.
    SSL_CTX_free(context_);
    throw std::runtime_error("cannot read the authority " + caFile);
  }
}

TlsContext::~TlsContext() {
  SSL_CTX_free(context_);
}

}  // namespace bench
