#include "appserver/net/EpollEventDispatcher.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace appserver {

namespace {

constexpr int kEventsPerPass = 256;

}  // namespace

EpollEventDispatcher::EpollEventDispatcher(QObject* parent)
    : QAbstractEventDispatcher(parent),
      epoll_(::epoll_create1(EPOLL_CLOEXEC)),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = wake_;
  if (epoll_ < 0 || wake_ < 0 || ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event) != 0) {
    const std::string reason = std::strerror(errno);
    if (epoll_ >= 0) ::close(epoll_);
    if (wake_ >= 0) ::close(wake_);
    throw std::runtime_error("cannot make a worker's event loop: " + reason);
  }
  clock_.start();
}

EpollEventDispatcher::~EpollEventDispatcher() {
  ::close(wake_);
  ::close(epoll_);
}

bool EpollEventDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags) {
  interrupted_.store(false);
  emit awake();
  QCoreApplication::sendPostedEvents();
  if (interrupted_.load()) return false;

  const bool mayWait = flags.testFlag(QEventLoop::WaitForMoreEvents) && !wakePending_.load();
  if (mayWait) emit aboutToBlock();
  epoll_event events[kEventsPerPass];
  int ready;
  do {
    ready = ::epoll_wait(epoll_, events, kEventsPerPass, mayWait ? waitMs() : 0);
  } while (ready < 0 && errno == EINTR);
  bool handled = false;
  for (int i = 0; i < ready; ++i) {
    if (events[i].data.fd == wake_) {
      // Only once the eventfd is read may a wakeUp() skip its write: until then the byte
      // it would write is still there to end the next wait. Clearing the flag at the start
      // of a pass instead let a wakeUp() between two passes go unwritten, and an exit()
      // asked for then (its interrupt cleared by the next pass) left the loop asleep.
      quint64 count;
      (void)::read(wake_, &count, sizeof count);
      wakePending_.store(false);
      continue;
    }
    if (!flags.testFlag(QEventLoop::ExcludeSocketNotifiers))
      handled |= activate(events[i].data.fd, events[i].events);
  }
  handled |= fireTimers();
  return handled;
}

QSocketNotifier*& EpollEventDispatcher::slot(Watch& watch, const QSocketNotifier* notifier) {
  switch (notifier->type()) {
    case QSocketNotifier::Read:
      return watch.read;
    case QSocketNotifier::Write:
      return watch.write;
    case QSocketNotifier::Exception:
      break;
  }
  return watch.exception;
}

void EpollEventDispatcher::registerSocketNotifier(QSocketNotifier* notifier) {
  const int fd = int(notifier->socket());
  Watch& watch = watches_[fd];
  slot(watch, notifier) = notifier;
  updateEpoll(fd, watch);
}

void EpollEventDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier) {
  const int fd = int(notifier->socket());
  const auto found = watches_.find(fd);
  if (found == watches_.end()) return;
  QSocketNotifier*& registered = slot(found->second, notifier);
  if (registered != notifier) return;
  registered = nullptr;
  updateEpoll(fd, found->second);
  if (!found->second.added) watches_.erase(found);
}

void EpollEventDispatcher::updateEpoll(int fd, Watch& watch) {
  epoll_event event{};
  event.events = (watch.read ? EPOLLIN : 0u) | (watch.write ? EPOLLOUT : 0u) |
                 (watch.exception ? EPOLLPRI : 0u);
  event.data.fd = fd;
  if (event.events == 0) {
    // The descriptor may be closed already, which takes it out of the set by itself.
    if (watch.added) (void)::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    watch.added = false;
    return;
  }
  if (::epoll_ctl(epoll_, watch.added ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &event) == 0 ||
      (watch.added && errno == ENOENT && ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) == 0)) {
    watch.added = true;
    return;
  }
  qWarning("socket notifier for descriptor %d not registered: %s", fd, std::strerror(errno));
}

bool EpollEventDispatcher::activate(int fd, unsigned events) {
  // An error or a hang-up is news for whoever listens: reading or writing tells which.
  const bool broken = events & (EPOLLERR | EPOLLHUP);
  bool handled = false;
  const auto send = [&](QSocketNotifier* Watch::*which, bool wanted) {
    // Looked up afresh each time: the notifier before may have removed this one.
    const auto found = watches_.find(fd);
    if (!wanted || found == watches_.end() || !(found->second.*which)) return;
    QEvent event(QEvent::SockAct);
    QCoreApplication::sendEvent(found->second.*which, &event);
    handled = true;
  };
  send(&Watch::read, broken || (events & EPOLLIN));
  send(&Watch::write, broken || (events & EPOLLOUT));
  send(&Watch::exception, events & EPOLLPRI);
  return handled;
}

void EpollEventDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType,
                                         QObject* object) {
  unregisterTimer(timerId);
  const Deadlines::iterator due = deadlines_.emplace(nowMs() + interval, timerId);
  timers_.emplace(timerId, Timer{interval, timerType, object, due});
  timersOf_.emplace(object, timerId);
}

bool EpollEventDispatcher::unregisterTimer(int timerId) {
  const auto found = timers_.find(timerId);
  if (found == timers_.end()) return false;
  deadlines_.erase(found->second.due);
  const auto [first, last] = timersOf_.equal_range(found->second.object);
  for (auto at = first; at != last; ++at)
    if (at->second == timerId) {
      timersOf_.erase(at);
      break;
    }
  timers_.erase(found);
  return true;
}

bool EpollEventDispatcher::unregisterTimers(QObject* object) {
  std::vector<int> ids;
  const auto [first, last] = timersOf_.equal_range(object);
  for (auto at = first; at != last; ++at) ids.push_back(at->second);
  for (const int id : ids) unregisterTimer(id);
  return !ids.empty();
}

QList<QAbstractEventDispatcher::TimerInfo> EpollEventDispatcher::registeredTimers(
    QObject* object) const {
  QList<TimerInfo> timers;
  const auto [first, last] = timersOf_.equal_range(object);
  for (auto at = first; at != last; ++at) {
    const Timer& timer = timers_.at(at->second);
    timers.append(TimerInfo(at->second, int(timer.intervalMs), timer.type));
  }
  return timers;
}

int EpollEventDispatcher::remainingTime(int timerId) {
  const auto found = timers_.find(timerId);
  if (found == timers_.end()) return -1;
  return int(std::max<qint64>(0, found->second.due->first - nowMs()));
}

bool EpollEventDispatcher::fireTimers() {
  const qint64 now = nowMs();
  std::vector<int> due;
  for (auto at = deadlines_.begin(); at != deadlines_.end() && at->first <= now; ++at)
    due.push_back(at->second);
  bool fired = false;
  for (const int id : due) {
    // An event sent before may have stopped or restarted this timer.
    const auto found = timers_.find(id);
    if (found == timers_.end() || found->second.firing || found->second.due->first > now) continue;
    Timer& timer = found->second;
    deadlines_.erase(timer.due);
    timer.due = deadlines_.emplace(now + timer.intervalMs, id);
    timer.firing = true;
    QObject* object = timer.object;
    QTimerEvent event(id);
    QCoreApplication::sendEvent(object, &event);
    fired = true;
    const auto still = timers_.find(id);
    if (still != timers_.end()) still->second.firing = false;
  }
  return fired;
}

int EpollEventDispatcher::waitMs() const {
  if (deadlines_.empty()) return -1;
  const qint64 left = deadlines_.begin()->first - nowMs();
  return int(std::clamp<qint64>(left, 0, 24 * 60 * 60 * 1000));
}

void EpollEventDispatcher::wakeUp() {
  if (wakePending_.exchange(true)) return;
  const quint64 one = 1;
  (void)::write(wake_, &one, sizeof one);
}

void EpollEventDispatcher::interrupt() {
  interrupted_.store(true);
  wakeUp();
}

}  // namespace appserver
