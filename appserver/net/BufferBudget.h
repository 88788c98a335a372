#pragma once
// The bytes that all connections of a server hold in their input and output buffers, against
// one limit. Connections add and remove what they hold from any worker thread; past the
// limit, a connection that holds more than its fair share is closed, so that one client (or
// many) cannot make the server hold more than the limit plus a small amount per connection.

#include <QtGlobal>
#include <atomic>

namespace appserver {

class BufferBudget {
 public:
  BufferBudget(qint64 limit, int maxConnections);

  qint64 limit() const { return limit_; }
  qint64 used() const { return used_.load(std::memory_order_relaxed); }
  bool exceeded() const { return used() > limit_; }
  // What one connection may hold without being closed when the budget is exceeded: an equal
  // part of the limit, and never less than a request of ordinary size.
  qint64 fairShare() const { return fairShare_; }

  void add(qint64 bytes) { used_.fetch_add(bytes, std::memory_order_relaxed); }

 private:
  const qint64 limit_;
  const qint64 fairShare_;
  std::atomic<qint64> used_{0};
};

// One connection's part of the budget: what it last reported, kept up to date by `hold`,
// and given back when the connection ends.
class BudgetShare {
 public:
  explicit BudgetShare(BufferBudget& budget) : budget_(budget) {}
  ~BudgetShare() { budget_.add(-held_); }
  BudgetShare(const BudgetShare&) = delete;
  BudgetShare& operator=(const BudgetShare&) = delete;

  void hold(qint64 bytes) {
    budget_.add(bytes - held_);
    held_ = bytes;
  }
  // True when the server is over its budget and this connection holds more than its share.
  bool overFairShare() const { return held_ > budget_.fairShare() && budget_.exceeded(); }

 private:
  BufferBudget& budget_;
  qint64 held_ = 0;
};

}  // namespace appserver
