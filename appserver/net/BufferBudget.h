#pragma once
// The bytes that all connections of a server hold in their input and output buffers, against
// one limit. Connections add and remove what they hold from any worker thread. Near the
// limit, a connection in the middle of a line waits before it reads more (and is closed if
// it holds more than its share), and past it a connection that leaves more than its share
// of replies unread is dropped, so that one client (or many) cannot make the server hold
// much more than the limit.

#include <QtGlobal>
#include <atomic>

namespace appserver {

class BufferBudget {
 public:
  BufferBudget(qint64 limit, int maxConnections);

  qint64 limit() const { return limit_; }
  qint64 used() const { return used_.load(std::memory_order_relaxed); }
  bool exceeded() const { return used() > limit_; }
  // True when `bytes` more would take the server past its limit.
  bool wouldExceed(qint64 bytes) const { return used() + bytes > limit_; }
  // What one connection may hold without being closed when the budget is full: an equal part
  // of the limit, and never less than a request or reply of ordinary size.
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
  BufferBudget& budget() const { return budget_; }

 private:
  BufferBudget& budget_;
  qint64 held_ = 0;
};

}  // namespace appserver
