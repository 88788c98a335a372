#pragma once
// A blocking loopback TCP socket that exchanges one line for one line, on plain POSIX calls,
// or inside TLS when given a TlsContext.

#include <cstdint>
#include <string>

struct ssl_st;

namespace bench {

class TlsContext;

class LineSocket {
 public:
  // 127.0.0.1, over TLS with `tls` (the server's certificate checked for "localhost");
  // throws std::runtime_error.
  explicit LineSocket(uint16_t port, const TlsContext* tls = nullptr);
  explicit LineSocket(int connectedFd) : fd_(connectedFd) {}
  ~LineSocket();
  LineSocket(const LineSocket&) = delete;
  LineSocket& operator=(const LineSocket&) = delete;

  bool send(const std::string& bytes);
  // The next line, "\n" included, into `line`; false when the peer closed or failed.
  bool receiveLine(std::string& line);
  bool exchange(const std::string& request, std::string& reply) {
    return send(request) && receiveLine(reply);
  }

 private:
  int fd_ = -1;
  ssl_st* ssl_ = nullptr;
  std::string pending_;
};

}  // namespace bench
