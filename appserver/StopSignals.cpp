/*
 * Carries stop signals from a signal handler to the event loop over a non-blocking socket pair.
 * The pair is shared by the whole file because a handler receives no object, so only one
 * StopSignals may exist at a time.
 */
#include "appserver/StopSignals.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <csignal>
#include <stdexcept>

namespace appserver {

namespace {

int pipeFds[2] = {-1, -1};

// The signal's number travels as the byte: 2 for SIGINT, 15 for SIGTERM.
void onSignal(int signal) {
  const unsigned char byte = static_cast<unsigned char>(signal);
  // Async-signal-safe; a full pipe means a stop is already pending.
  [[maybe_unused]] const ssize_t written = ::write(pipeFds[0], &byte, 1);
}

void setHandler(int signal, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

}  // namespace

StopSignals::StopSignals(std::function<void(int)> onStop) : onStop_(std::move(onStop)) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeFds) != 0)
    throw std::runtime_error("cannot create the signal pipe");
  notifier_ = new QSocketNotifier(pipeFds[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    unsigned char byte = 0;
    if (::read(pipeFds[1], &byte, 1) == 1) onStop_(byte);
  });
  // Installed last, once the pair and its reader exist.
  setHandler(SIGINT, onSignal);
  setHandler(SIGTERM, onSignal);
}

StopSignals::~StopSignals() {
  // The handlers go first, so that no signal writes to a descriptor closed below.
  setHandler(SIGINT, SIG_DFL);
  setHandler(SIGTERM, SIG_DFL);
  delete notifier_;
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  pipeFds[0] = pipeFds[1] = -1;
}

}  // namespace appserver
