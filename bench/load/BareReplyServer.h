#pragma once
// The loopback floor: a bare TCP server on plain sockets, one thread per connection, that
// answers each line with a canned reply chosen by the line's size, so that requests and
// replies have the sizes of the real ones and nothing is parsed or encoded.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

class BareReplyServer {
 public:
  // Request size ("\n" included) to its reply; other sizes get the first reply.
  explicit BareReplyServer(std::map<size_t, std::string> replies);
  ~BareReplyServer();  // stops accepting and waits for the connections' threads

  uint16_t port() const { return port_; }

 private:
  void acceptLoop();
  void serve(int fd);

  std::map<size_t, std::string> replies_;
  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> connections_;
};

}  // namespace bench
