#pragma once
// Turns SIGINT and SIGTERM into a call on the event loop's thread. The signal handler only
// writes one byte to a pipe; a socket notifier reads it and runs the stop callback there.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace appserver {

class StopSignals : public QObject {
 public:
  // Installs the handlers; throws std::runtime_error when the pipe cannot be made.
  explicit StopSignals(std::function<void(int signal)> onStop);
  ~StopSignals() override;  // restores the default handlers

 private:
  std::function<void(int)> onStop_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace appserver
