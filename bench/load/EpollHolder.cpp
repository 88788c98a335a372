#include "EpollHolder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace bench {

namespace {

// Sends all of `bytes`, waiting for room when the socket's buffer is full.
bool sendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += size_t(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd room{fd, POLLOUT, 0};
      ::poll(&room, 1, 1000);
    } else if (n < 0 && errno != EINTR) {
      return false;
    }
  }
  return true;
}

void acceptAll(int listenFd, int epollFd) {
  for (;;) {
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event) != 0) ::close(fd);
  }
}

// Reads what the client sent and answers each line ended in it; closes on end or failure.
void serve(int fd, const std::string& reply) {
  static char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
      ::close(fd);  // also takes it out of the epoll set
      return;
    }
    for (long lines = std::count(buffer, buffer + n, '\n'); lines > 0; --lines)
      if (!sendAll(fd, reply)) {
        ::close(fd);
        return;
      }
  }
}

}  // namespace

int runEpollHolder(const std::string& reply) {
  const int listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  const int epollFd = ::epoll_create1(EPOLL_CLOEXEC);
  epoll_event listening{};
  listening.events = EPOLLIN;
  listening.data.fd = listenFd;
  if (listenFd < 0 || epollFd < 0 ||
      ::bind(listenFd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listenFd, 4096) != 0 ||
      ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      ::epoll_ctl(epollFd, EPOLL_CTL_ADD, listenFd, &listening) != 0) {
    std::fprintf(stderr, "bare holder: %s\n", std::strerror(errno));
    return 1;
  }
  std::printf("listening on 127.0.0.1:%u\n", unsigned(ntohs(address.sin_port)));
  std::fflush(stdout);
  epoll_event events[256];
  for (;;) {
    const int ready = ::epoll_wait(epollFd, events, 256, -1);
    for (int i = 0; i < ready; ++i)
      if (events[i].data.fd == listenFd)
        acceptAll(listenFd, epollFd);
      else
        serve(events[i].data.fd, reply);
  }
}

}  // namespace bench
