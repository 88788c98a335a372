#pragma once
// The connections of one worker that have requests read and not yet served, in the order in
// which they take their turns. One pass of the worker's event loop serves turns for a short
// slice of time only, then the loop reads the sockets again: a request from a quiet client
// waits for a few turns at most, never for every backlog of the worker to be served.

#include <QObject>
#include <deque>

namespace appserver {

class Connection;

class TurnQueue : public QObject {
 public:
  explicit TurnQueue(QObject* parent) : QObject(parent) {}

  // Puts the connection at the back; it must not be queued already.
  void add(Connection* connection);
  // Takes it out, wherever it is (a connection that ends).
  void remove(Connection* connection);

 private:
  void run();

  std::deque<Connection*> queue_;
  bool posted_ = false;
};

}  // namespace appserver
