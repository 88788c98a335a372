#include "appserver/net/TurnQueue.h"

#include <QElapsedTimer>
#include <algorithm>

#include "appserver/net/Connection.h"

namespace appserver {

namespace {

// How long one pass of the event loop serves queued turns before it reads the sockets again.
constexpr qint64 kSliceNs = 1000 * 1000;

}  // namespace

void TurnQueue::add(Connection* connection) {
  queue_.push_back(connection);
  if (posted_) return;
  posted_ = true;
  // A queued call runs in the next pass of the event loop, after its socket notifications.
  QMetaObject::invokeMethod(this, &TurnQueue::run, Qt::QueuedConnection);
}

void TurnQueue::remove(Connection* connection) {
  queue_.erase(std::remove(queue_.begin(), queue_.end(), connection), queue_.end());
}

void TurnQueue::run() {
  posted_ = false;
  QElapsedTimer slice;
  slice.start();
  // A connection with more to serve goes to the back again: the loop may meet it once more.
  while (!queue_.empty() && slice.nsecsElapsed() < kSliceNs) {
    Connection* connection = queue_.front();
    queue_.pop_front();
    connection->serveTurn();
  }
  if (!queue_.empty() && !posted_) {
    posted_ = true;
    QMetaObject::invokeMethod(this, &TurnQueue::run, Qt::QueuedConnection);
  }
}

}  // namespace appserver
