#pragma once
// The event loop of a worker thread on one epoll set. Qt's own loop polls every descriptor
// with a notifier on each pass, so each request of one client costs in proportion to all the
// connections of its worker, the idle ones too; here a quiet descriptor costs nothing, and a
// pass handles only the ones that have something to say. Timers are kept by deadline, posted
// events (queued calls, deferred deletes) are sent on each pass, and wakeUp() ends a wait from
// any thread through an eventfd. Socket notifiers, timers and queued calls work as in any
// Qt thread.

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <atomic>
#include <map>
#include <unordered_map>

namespace appserver {

class EpollEventDispatcher : public QAbstractEventDispatcher {
  Q_OBJECT

 public:
  // Throws std::runtime_error when the epoll set or the eventfd cannot be made.
  explicit EpollEventDispatcher(QObject* parent = nullptr);
  ~EpollEventDispatcher() override;

  bool processEvents(QEventLoop::ProcessEventsFlags flags) override;
  void registerSocketNotifier(QSocketNotifier* notifier) override;
  void unregisterSocketNotifier(QSocketNotifier* notifier) override;
  void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType,
                     QObject* object) override;
  bool unregisterTimer(int timerId) override;
  bool unregisterTimers(QObject* object) override;
  QList<TimerInfo> registeredTimers(QObject* object) const override;
  int remainingTime(int timerId) override;
  void wakeUp() override;
  void interrupt() override;

 private:
  // The notifiers of one descriptor; epoll knows a descriptor once, with all their events.
  struct Watch {
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
    QSocketNotifier* exception = nullptr;
    bool added = false;  // in the epoll set
  };
  using Deadlines = std::multimap<qint64, int>;  // milliseconds on clock_ -> timer id
  struct Timer {
    qint64 intervalMs;
    Qt::TimerType type;
    QObject* object;
    Deadlines::iterator due;
    bool firing = false;  // its event is being sent: a nested loop does not send it again
  };

  QSocketNotifier*& slot(Watch& watch, const QSocketNotifier* notifier);
  void updateEpoll(int fd, Watch& watch);
  bool activate(int fd, unsigned events);
  // Sends the events of the timers due now; true when there were any.
  bool fireTimers();
  // How long a pass may wait: until the next timer, or for ever (-1).
  int waitMs() const;
  qint64 nowMs() const { return clock_.elapsed(); }

  int epoll_ = -1;
  int wake_ = -1;  // the eventfd that wakeUp() writes
  std::atomic<bool> wakePending_{false};
  std::atomic<bool> interrupted_{false};
  QElapsedTimer clock_;
  std::unordered_map<int, Watch> watches_;
  std::unordered_map<int, Timer> timers_;
  std::unordered_multimap<QObject*, int> timersOf_;  // each object's timer ids
  Deadlines deadlines_;
};

}  // namespace appserver
