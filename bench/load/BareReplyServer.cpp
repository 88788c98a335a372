/*
 * Listens on a loopback port and answers each received line with a string looked up by the line's
 * length. The constructor binds, listens and starts the accepting thread, which starts one more
 * thread per connection; the destructor joins them all. The replies do not change after
 * construction, so connection threads read them without the mutex, which guards the list of
 * threads.
 */
#include "BareReplyServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "LineSocket.h"

namespace bench {

BareReplyServer::BareReplyServer(std::map<size_t, std::string> replies)
    : replies_(std::move(replies)) {
  if (replies_.empty()) throw std::invalid_argument("BareReplyServer needs a reply");
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listenFd_, 1024) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error(std::string("bare server: ") + std::strerror(errno));
  // The address was bound with port 0, so the kernel picked a free one and getsockname wrote it
  // back.
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

BareReplyServer::~BareReplyServer() {
  stopping_ = true;
  // Joined first, so that nothing is added to connections_ while the loop below walks it.
  acceptor_.join();
  ::close(listenFd_);
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::thread& connection : connections_) connection.join();
}

void BareReplyServer::acceptLoop() {
  while (!stopping_) {
    pollfd wait{listenFd_, POLLIN, 0};
    // The timeout lets the loop notice stopping_ within about 50 ms when no client connects.
    if (::poll(&wait, 1, 50) <= 0) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

void BareReplyServer::serve(int fd) {
  LineSocket socket(fd);  // closes it when the client has gone
  std::string line;
  while (socket.receiveLine(line)) {
    // With replies for sizes 40 and 90, a line of 41 bytes gets the one for 40, the smallest key.
    const auto found = replies_.find(line.size());
    if (!socket.send(found != replies_.end() ? found->second : replies_.begin()->second)) return;
  }
}

}  // namespace bench
