#pragma once
// A blocking loopback TCP socket that exchanges one line for one line, on plain POSIX calls.

#include <cstdint>
#include <string>

namespace bench {

class LineSocket {
 public:
  explicit LineSocket(uint16_t port);  // 127.0.0.1; throws std::runtime_error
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
  std::string pending_;
};

}  // namespace bench
