/*
 * Loads a server on the loopback address with raw sockets, in two ways. A Flood owns a thread
 * whose poll loop sends requests, counts the replies and reconnects whatever the server drops,
 * until the destructor stops it. sendPartialLines works in the caller's thread instead and pushes
 * one unfinished line down each of many connections. Both take their sockets from connectTo, which
 * connects while the socket still blocks and only then makes it non-blocking, and both loops end
 * at a deadline.
 */
#include "FloodClients.h"

#include <QDeadlineTimer>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

namespace hoxtest {

namespace {

// The longest any flood runs, whatever the test does.
constexpr int kFloodLimitMs = 120 * 1000;
// Queued behind the opening line on each new reader connection; after that, a request is added
// only for a newline received.
constexpr int kReaderRequestsInFlight = 8;

// A connected, non-blocking socket to 127.0.0.1:port, or -1. A small receive buffer makes a
// client that never reads push back on the server at once instead of after megabytes.
int connectTo(quint16 port, bool smallReceiveBuffer) {
  // Zero leaves the system's default buffer size in place.
  const int fd = connectLoopback(port, smallReceiveBuffer ? 4096 : 0);
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

// One connection of the flood. An fd of -1 asks for a new connection in the next round. `sent`
// counts the bytes of `out` already taken by the kernel, and `out` is cut only once all of it has
// gone, so a partial send moves no memory.
struct FloodSocket {
  int fd = -1;
  bool reads = false;
  QByteArray out;
  qsizetype sent = 0;
};

// Sends what the socket takes; false when the server has closed the connection.
bool sendSome(FloodSocket& socket) {
  while (socket.sent < socket.out.size()) {
    // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE and
    // end the whole test process.
    const ssize_t n = ::send(socket.fd, socket.out.constData() + socket.sent,
                             size_t(socket.out.size() - socket.sent), MSG_NOSIGNAL);
    if (n > 0) {
      socket.sent += n;
      continue;
    }
    // A full socket buffer or an interrupted call is no failure: `sent` keeps the position and a
    // later round goes on from there.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
  }
  socket.out.remove(0, socket.sent);
  socket.sent = 0;
  return true;
}

}  // namespace

int connectLoopback(quint16 port, int receiveBuffer) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  // Set before connect because the TCP handshake already announces a window based on this size.
  if (receiveBuffer > 0)
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The thread starts in the last initialiser, and thread_ is also the last member declared, so
// run() finds every other member ready. Keep it last.
Flood::Flood(quint16 port, int readers, int nonReaders, QByteArray openLine, QByteArray requestLine)
    : port_(port),
      readers_(readers),
      nonReaders_(nonReaders),
      openLine_(std::move(openLine)),
      requestLine_(std::move(requestLine)),
      thread_([this] { run(); }) {}

// Joins before the members go away, since run() uses them until it returns.
Flood::~Flood() {
  stop_ = true;
  thread_.join();
}

void Flood::run() {
  QByteArray burst;
  for (int i = 0; i < 64; ++i) burst += requestLine_;
  // Also used to reconnect: a new connection needs the opening line again, and anything left over
  // from the old one is discarded.
  auto start = [&](FloodSocket& socket) {
    socket.fd = connectTo(port_, !socket.reads);
    socket.out = openLine_;
    socket.sent = 0;
    for (int i = 0; socket.reads && i < kReaderRequestsInFlight; ++i) socket.out += requestLine_;
  };
  std::vector<FloodSocket> sockets(size_t(readers_ + nonReaders_));
  for (size_t i = 0; i < sockets.size(); ++i) {
    sockets[i].reads = int(i) < readers_;
    start(sockets[i]);
  }
  std::vector<pollfd> polled(sockets.size());
  char buffer[64 * 1024];
  const QDeadlineTimer limit(kFloodLimitMs);
  while (!stop_ && !limit.hasExpired()) {
    for (size_t i = 0; i < sockets.size(); ++i) {
      FloodSocket& socket = sockets[i];
      if (socket.fd < 0) start(socket);
      // Refilled only when empty, so the opening line goes out whole before the first burst of 64
      // requests.
      if (!socket.reads && socket.out.isEmpty()) socket.out = burst;
      // poll ignores entries with a negative fd, so a failed connection keeps its slot and the two
      // vectors stay matched by index.
      polled[i] = {socket.fd,
                   short((socket.reads ? POLLIN : 0) | (socket.out.isEmpty() ? 0 : POLLOUT)), 0};
    }
    // The 10 ms limit lets the loop notice stop_ even when no socket is ready, and spaces out the
    // attempts while no connection succeeds.
    if (::poll(polled.data(), nfds_t(polled.size()), 10) <= 0) continue;
    for (size_t i = 0; i < sockets.size(); ++i) {
      FloodSocket& socket = sockets[i];
      if (socket.fd < 0 || polled[i].revents == 0) continue;
      bool alive = !(polled[i].revents & (POLLERR | POLLHUP | POLLNVAL));
      if (alive && (polled[i].revents & POLLIN)) {
        const ssize_t n = ::recv(socket.fd, buffer, sizeof buffer, 0);
        // Zero bytes means that the server closed its side. With n at 0 or -1 the loop below does
        // nothing.
        alive = n > 0 || (n < 0 && errno == EAGAIN);
        for (ssize_t k = 0; k < n; ++k) {
          if (buffer[k] != '\n') continue;
          ++replies_;
          socket.out += requestLine_;
        }
      }
      // Tried even if poll didn't report room: the socket is non-blocking, so a full one just
      // returns true.
      if (alive && !socket.out.isEmpty()) alive = sendSome(socket);
      if (!alive) {
        ::close(socket.fd);
        socket.fd = -1;
        ++drops_;
      }
    }
  }
  for (FloodSocket& socket : sockets)
    if (socket.fd >= 0) ::close(socket.fd);
}

PartialLines sendPartialLines(quint16 port, int connections, qint64 bytesEach,
                              const std::function<void()>& sample, int timeoutMs) {
  const QByteArray block(64 * 1024, 'x');
  struct Sender {
    int fd;
    qint64 left;
  };
  std::vector<Sender> senders;
  PartialLines result;
  for (int i = 0; i < connections; ++i) {
    const int fd = connectTo(port, false);
    if (fd < 0) {
      ++result.closedByServer;
      continue;
    }
    // Opens a JSON string that is never closed. These bytes count towards `bytesEach` but not
    // towards `bytesSent`.
    const QByteArray start = R"({"jsonrpc":"2.0","id":1,"method":"open","params":[")";
    ::send(fd, start.constData(), size_t(start.size()), MSG_NOSIGNAL);
    senders.push_back({fd, bytesEach - start.size()});
  }
  std::vector<pollfd> polled;
  const QDeadlineTimer deadline(timeoutMs);
  for (;;) {
    polled.clear();
    for (const Sender& sender : senders)
      if (sender.fd >= 0 && sender.left > 0) polled.push_back({sender.fd, POLLOUT, 0});
    if (polled.empty() || deadline.hasExpired()) break;
    if (sample) sample();
    if (::poll(polled.data(), nfds_t(polled.size()), 5) <= 0) continue;
    size_t next = 0;
    for (Sender& sender : senders) {
      if (sender.fd < 0 || sender.left <= 0) continue;
      // `polled` holds unfinished senders only, so `next` advances under the same condition that
      // filled it. If the two conditions differ, results go to the wrong sender.
      const pollfd& state = polled[next++];
      if (state.revents == 0) continue;
      const ssize_t n =
          (state.revents & (POLLERR | POLLHUP))
              ? -1
              : ::send(sender.fd, block.constData(),
                       size_t(std::min<qint64>(sender.left, block.size())), MSG_NOSIGNAL);
      if (n > 0) {
        sender.left -= n;
        result.bytesSent += n;
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        ::close(sender.fd);
        sender.fd = -1;
        ++result.closedByServer;
      }
    }
  }
  for (const Sender& sender : senders) {
    if (sender.fd < 0) continue;
    if (sender.left <= 0) ++result.sentInFull;
    ::close(sender.fd);
  }
  return result;
}

}  // namespace hoxtest
