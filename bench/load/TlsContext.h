#pragma once
// What a load client needs to speak TLS to the server: the authority that signed the server's
// certificate, checked for the name "localhost", as the host checks it.

#include <string>

struct ssl_ctx_st;

namespace bench {

class TlsContext {
 public:
  explicit TlsContext(const std::string& caFile);  // throws std::runtime_error
  ~TlsContext();
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;
  ssl_ctx_st* get() const { return context_; }

 private:
  ssl_ctx_st* context_ = nullptr;
};

}  // namespace bench
