#pragma once
// The floor of idle connections: a bare server on one thread with one epoll set that holds
// every connection it accepts and answers each line with one canned reply. Per connection it
// keeps nothing but the descriptor in the kernel's set. It runs as a process of its own (the
// load generator started again with --bare-holder), so that its memory can be read apart.

#include <string>

namespace bench {

// Listens on 127.0.0.1 with a port of the kernel's choosing, prints "listening on
// 127.0.0.1:PORT" and serves until it is terminated; returns non-zero when it cannot listen.
int runEpollHolder(const std::string& reply);

}  // namespace bench
