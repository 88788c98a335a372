// A worker's event loop on epoll, on a thread of its own, as the connections use it: socket
// notifiers among many quiet ones, timers in deadline order, restarted and stopped, calls
// queued from another thread and deferred deletes.
#include <gtest/gtest.h>

#include <QBasicTimer>
#include <QSemaphore>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>
#include <array>
#include <memory>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "appserver/net/EpollEventDispatcher.h"

namespace {

constexpr int kWaitMs = 10000;

// A thread running the epoll loop, and an object living on it to run work there.
class LoopThread {
 public:
  LoopThread() {
    thread_.setEventDispatcher(new appserver::EpollEventDispatcher);
    thread_.start();
    context_.moveToThread(&thread_);
  }
  ~LoopThread() {
    thread_.quit();
    thread_.wait();
  }
  // Runs `work` on the loop's thread and waits for it.
  template <class Work>
  void run(Work work) {
    QMetaObject::invokeMethod(&context_, work, Qt::BlockingQueuedConnection);
  }
  QObject* context() { return &context_; }

 private:
  QThread thread_;
  QObject context_;
};

// A connected pair of local sockets, closed at the end.
struct SocketPair {
  SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds.data()), 0); }
  ~SocketPair() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  std::array<int, 2> fds{-1, -1};
};

// Reports its timer events by the name it was given.
class TimerOwner : public QObject {
 public:
  TimerOwner(std::vector<int>& fired, QSemaphore& done) : fired_(fired), done_(done) {}
  QBasicTimer first, second, stopped;

 protected:
  void timerEvent(QTimerEvent* event) override {
    for (QBasicTimer* timer : {&first, &second, &stopped})
      if (timer->timerId() == event->timerId()) {
        timer->stop();
        fired_.push_back(timer == &first ? 1 : timer == &second ? 2 : 3);
        done_.release();
      }
  }

 private:
  std::vector<int>& fired_;
  QSemaphore& done_;
};

}  // namespace

TEST(EpollEventDispatcher, ActivatesTheNotifierOfTheDescriptorThatHasDataAmongManyQuietOnes) {
  LoopThread loop;
  std::vector<std::unique_ptr<SocketPair>> pairs;
  for (int i = 0; i < 500; ++i) pairs.push_back(std::make_unique<SocketPair>());
  std::vector<QSocketNotifier*> notifiers;
  QSemaphore activated;
  int activatedIndex = -1;
  loop.run([&] {
    for (size_t i = 0; i < pairs.size(); ++i) {
      auto* notifier = new QSocketNotifier(pairs[i]->fds[0], QSocketNotifier::Read, loop.context());
      QObject::connect(notifier, &QSocketNotifier::activated, [&, i, notifier] {
        char byte;
        while (::read(pairs[i]->fds[0], &byte, 1) == 1) {
        }
        activatedIndex = int(i);
        notifier->setEnabled(false);  // heard once is enough
        activated.release();
      });
      notifiers.push_back(notifier);
    }
  });
  for (const int index : {377, 12}) {
    ASSERT_EQ(::write(pairs[size_t(index)]->fds[1], "x", 1), 1);
    ASSERT_TRUE(activated.tryAcquire(1, kWaitMs));
    EXPECT_EQ(activatedIndex, index);
  }
  loop.run([&] { qDeleteAll(notifiers); });
}

TEST(EpollEventDispatcher, FiresTimersInDeadlineOrderAndNotOnceStoppedOrRestartedLater) {
  LoopThread loop;
  std::vector<int> fired;
  QSemaphore done;
  std::unique_ptr<TimerOwner> owner;
  loop.run([&] {
    owner = std::make_unique<TimerOwner>(fired, done);
    owner->first.start(300, owner.get());
    owner->second.start(1, owner.get());
    owner->stopped.start(5, owner.get());
    owner->stopped.stop();
    owner->second.start(100, owner.get());  // restarted: now due after the stopped one was
  });
  ASSERT_TRUE(done.tryAcquire(2, kWaitMs));
  loop.run([&] { owner.reset(); });
  EXPECT_EQ(fired, (std::vector<int>{2, 1}));
}

TEST(EpollEventDispatcher, ServesCallsQueuedFromAnotherThreadAndDeferredDeletes) {
  LoopThread loop;
  QSemaphore destroyed;
  QSemaphore singleShot;
  loop.run([&] {
    auto* doomed = new QObject(loop.context());
    QObject::connect(doomed, &QObject::destroyed, [&] { destroyed.release(); });
    doomed->deleteLater();
    QTimer::singleShot(20, loop.context(), [&] { singleShot.release(); });
  });
  EXPECT_TRUE(destroyed.tryAcquire(1, kWaitMs));
  EXPECT_TRUE(singleShot.tryAcquire(1, kWaitMs));
  // A call queued while the loop waits with nothing due wakes it.
  QSemaphore called;
  for (int i = 0; i < 100; ++i)
    QMetaObject::invokeMethod(
        loop.context(), [&] { called.release(); }, Qt::QueuedConnection);
  EXPECT_TRUE(called.tryAcquire(100, kWaitMs));
}
