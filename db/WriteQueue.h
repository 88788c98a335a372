#pragma once
// SQLite has one writer at a time per file. Instead of letting the writers of this process
// meet in SQLite's busy handler (which sleeps and retries, and lets a late writer overtake
// an early one), they queue here before BEGIN IMMEDIATE and get the file in the order they
// came. Writers of other processes still meet in the busy handler.

#include <QString>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "db/DbExport.h"

namespace hoxdb {

class DB_EXPORT WriteQueue {
 public:
  // The queue of the SQLite file at `canonicalPath`, the same for every connection to it.
  static WriteQueue& forFile(const QString& canonicalPath);

  // Holds the file for one write transaction, from its construction to its destruction.
  class DB_EXPORT Turn {
   public:
    explicit Turn(WriteQueue& queue);  // waits for the writers that came before
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    WriteQueue& queue_;
  };

 private:
  WriteQueue() = default;

  std::mutex mutex_;
  std::condition_variable served_;
  std::uint64_t nextTicket_ = 0;
  std::uint64_t serving_ = 0;
  std::thread::id holder_;
};

}  // namespace hoxdb
