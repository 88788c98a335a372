#include "db/WriteQueue.h"

#include <map>
#include <memory>

#include "db/DatabaseError.h"

namespace hoxdb {

WriteQueue& WriteQueue::forFile(const QString& canonicalPath) {
  static std::mutex registryMutex;
  // Queues live as long as the process: connections to a file come and go, and a queue is a
  // few bytes.
  static std::map<QString, std::unique_ptr<WriteQueue>> queues;
  std::lock_guard lock(registryMutex);
  std::unique_ptr<WriteQueue>& queue = queues[canonicalPath];
  if (!queue) queue.reset(new WriteQueue);
  return *queue;
}

WriteQueue::Turn::Turn(WriteQueue& queue) : queue_(queue) {
  std::unique_lock lock(queue_.mutex_);
  // A thread that already holds the file would wait for itself for ever.
  if (queue_.serving_ != queue_.nextTicket_ && queue_.holder_ == std::this_thread::get_id())
    throw DatabaseError(
        QStringLiteral("this thread already has a write transaction open on the database"),
        QStringLiteral("Erro interno: uma gravação já está em andamento."));
  const std::uint64_t ticket = queue_.nextTicket_++;
  queue_.served_.wait(lock, [&] { return queue_.serving_ == ticket; });
  queue_.holder_ = std::this_thread::get_id();
}

WriteQueue::Turn::~Turn() {
  {
    std::lock_guard lock(queue_.mutex_);
    queue_.holder_ = {};
    ++queue_.serving_;
  }
  queue_.served_.notify_all();
}

}  // namespace hoxdb
