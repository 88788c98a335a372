/*
 * Moves whole lines over a blocking loopback connection, through OpenSSL when ssl_ is set and
 * through plain socket calls otherwise. Received bytes collect in pending_, which outlives each
 * call, so whatever arrives after one line is kept for the next.
 */
#include "LineSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "TlsContext.h"

namespace bench {

LineSocket::LineSocket(uint16_t port, const TlsContext* tls) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // Copied before close(), which may change errno. The descriptor is closed by hand because a
    // throwing constructor does not run the destructor.
    const std::string message = std::strerror(errno);
    ::close(fd_);
    throw std::runtime_error("connect to 127.0.0.1:" + std::to_string(port) + ": " + message);
  }
  const int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (!tls) return;
  ssl_ = SSL_new(tls->get());
  // Both host names take effect during the handshake, so they are set before SSL_connect.
  if (!ssl_ || SSL_set_fd(ssl_, fd_) != 1 || SSL_set_tlsext_host_name(ssl_, "localhost") != 1 ||
      SSL_set1_host(ssl_, "localhost") != 1 || SSL_connect(ssl_) != 1) {
    if (ssl_) SSL_free(ssl_);
    ::close(fd_);
    throw std::runtime_error("TLS handshake with 127.0.0.1:" + std::to_string(port) + " failed");
  }
}

LineSocket::~LineSocket() {
  if (ssl_) {
    // The TLS closing message still needs the socket, hence this order.
    SSL_shutdown(ssl_);
    SSL_free(ssl_);
  }
  if (fd_ >= 0) ::close(fd_);
}

bool LineSocket::send(const std::string& bytes) {
  size_t sent = 0;
  // One write may take only part of the bytes, so the loop goes on from `sent`.
  while (sent < bytes.size()) {
    const ssize_t n = ssl_ ? SSL_write(ssl_, bytes.data() + sent, int(bytes.size() - sent))
                           : ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += size_t(n);
  }
  return true;
}

bool LineSocket::receiveLine(std::string& line) {
  // Bytes before `scanned` are known to hold no newline, so a long line arriving in pieces is not
  // searched again from its start.
  size_t scanned = 0;
  for (;;) {
    const size_t end = pending_.find('\n', scanned);
    if (end != std::string::npos) {
      line.assign(pending_, 0, end + 1);
      // With "ab\ncd" pending, the caller gets "ab\n" and "cd" stays for the next call.
      pending_.erase(0, end + 1);
      return true;
    }
    scanned = pending_.size();
    char buffer[16384];
    const ssize_t n =
        ssl_ ? SSL_read(ssl_, buffer, int(sizeof buffer)) : ::recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    pending_.append(buffer, size_t(n));
  }
}

}  // namespace bench
