/*
 * Performs connects, reads, sends and close checks directly on a native descriptor without
 * blocking for longer than one slice. A connect alternates between poll and the wait hook until
 * the descriptor is ready or the deadline passes; the other calls do one step and leave the
 * looping to their caller. Interrupted system calls count as nothing having happened, so a signal
 * does not break a stream. The wait hook is state shared by the whole process.
 */
#include "vcl/SocketDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <utility>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "vcl/SocketTransport.h"

namespace {

// A descriptor closed on scope exit unless released.
class DescriptorGuard {
 public:
  explicit DescriptorGuard(int fd) : fd_(fd) {}
  ~DescriptorGuard() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Gives up ownership: the guard then holds -1 and its destructor closes nothing.
  int release() { return std::exchange(fd_, -1); }
  int get() const { return fd_; }

 private:
  int fd_;
};

std::function<void()>& WaitHook() {
  // A local static is built on first use, so the hook can be installed during static
  // initialization elsewhere.
  static std::function<void()> hook;
  return hook;
}

}  // namespace

void CallWaitHook() {
  if (const std::function<void()>& hook = WaitHook()) hook();
}

void SetSocketWaitHook(std::function<void()> hook) {
  WaitHook() = std::move(hook);
}

// One poll and one read, where the socket's own wait also asks the kernel how much is there
// and copies the bytes through its buffer.
Received ReceiveInto(int fd, wire::rpc::LineFramer& framer, int ms) {
  pollfd poller{fd, POLLIN, 0};
  const int ready = ::poll(&poller, 1, ms);
  // EINTR falls through to Nothing, and the caller waits again within its own deadline.
  if (ready < 0 && errno != EINTR) return Received::Closed;
  if (ready <= 0) return Received::Nothing;
  char bytes[16 * 1024];
  // Readiness can be spurious, so the read must not block either. One read takes at most 16 KB;
  // what remains makes the next poll return at once.
  const ssize_t count = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
  if (count > 0) {
    framer.append(QByteArrayView(bytes, count));
    return Received::Bytes;
  }
  if (count == 0) return Received::Closed;
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Received::Nothing
                                                                   : Received::Closed;
}

int SliceOf(const QDeadlineTimer& deadline) {
  // With 1200 ms left this gives 50, with 20 left it gives 20, and 0 once expired, so the last
  // wait does not overrun the deadline.
  return static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 0, kSocketSliceMs));
}

// Polled in short slices on a non-blocking native socket, because a QTcpSocket abandons its
// connection attempt whenever waitForConnected times out.
int ConnectDescriptor(const QHostAddress& address, quint16 port, const QDeadlineTimer& deadline,
                      int* error) {
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (address.protocol() == QAbstractSocket::IPv6Protocol) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    std::copy(std::begin(bytes.c), std::end(bytes.c), in6->sin6_addr.s6_addr);
    in6->sin6_scope_id = address.scopeId().toUInt();
    length = sizeof(sockaddr_in6);
  } else {
    auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
    in4->sin_family = AF_INET;
    in4->sin_port = htons(port);
    in4->sin_addr.s_addr = htonl(address.toIPv4Address());
    length = sizeof(sockaddr_in);
  }
  // The guard closes the descriptor on each failure return. The errno is stored before that, since
  // close could overwrite it.
  DescriptorGuard fd(::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) {
    *error = errno;
    return -1;
  }
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&storage), length) == 0) return fd.release();
  // EINPROGRESS is the normal answer of a non-blocking connect; anything else is a final failure
  // for this address.
  if (errno != EINPROGRESS) {
    *error = errno;
    return -1;
  }
  for (;;) {
    pollfd poller{fd.get(), POLLOUT, 0};
    const int ready = ::poll(&poller, 1, SliceOf(deadline));
    if (ready > 0) {
      int status = 0;
      socklen_t size = sizeof status;
      // A failed connect also makes the socket writable, so only SO_ERROR tells success from
      // refusal.
      if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &status, &size) != 0) status = errno;
      if (status == 0) return fd.release();
      *error = status;
      return -1;
    }
    if (ready < 0 && errno != EINTR) {
      *error = errno;
      return -1;
    }
    CallWaitHook();
    // Checked after the poll, so a connection completed during the last slice still counts.
    if (deadline.hasExpired()) {
      *error = ETIMEDOUT;
      return -1;
    }
  }
}

bool PeerClosed(int fd) {
  // The server's close (FIN) or reset is seen here before a request is written into a stream
  // that can no longer answer it.
  pollfd poller{fd, POLLIN | POLLRDHUP, 0};
  if (::poll(&poller, 1, 0) <= 0) return false;
  if (poller.revents & (POLLERR | POLLHUP | POLLRDHUP | POLLNVAL)) return true;
  char byte = 0;
  // Peeking leaves a waiting byte in place for the next real read; zero bytes means the end of the
  // stream.
  const ssize_t peeked = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (peeked == 0) return true;
  return peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

qint64 SendNow(int fd, const QByteArray& frame) {
  const ssize_t sent =
      ::send(fd, frame.constData(), static_cast<size_t>(frame.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent >= 0) return sent;
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}
