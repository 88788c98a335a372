#include "appserver/DatabaseProbe.h"

#include <chrono>

#include "db/Connection.h"
#include "db/DatabaseError.h"

namespace appserver {

DatabaseProbe::DatabaseProbe(hoxdb::DatabaseLocation location)
    : location_(std::move(location)), thread_([this] { run(); }) {}

DatabaseProbe::~DatabaseProbe() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool DatabaseProbe::answers(int timeoutMs) {
  std::unique_lock lock(mutex_);
  // A probe already under way may have begun before the database went away: wait for the
  // next one, which the callers that come meanwhile share.
  const std::uint64_t ticket = ++requested_;
  changed_.notify_all();
  const bool done = changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                      [&] { return completed_ >= ticket; });
  return done && lastAnswered_;
}

void DatabaseProbe::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || requested_ > completed_; });
    if (stopping_) break;
    const std::uint64_t target = requested_;
    lock.unlock();
    const bool answered = probeOnce();
    lock.lock();
    completed_ = target;
    lastAnswered_ = answered;
    changed_.notify_all();
  }
  lock.unlock();
  connection_.reset();  // on the thread that opened it
}

bool DatabaseProbe::probeOnce() {
  // A connection kept from an earlier probe may have been ended by a database restart since:
  // its failure says nothing about the database now, so a fresh connection asks once more.
  const bool kept = connection_ != nullptr;
  if (selectOne()) return true;
  return kept && selectOne();
}

bool DatabaseProbe::selectOne() {
  try {
    if (!connection_)
      connection_ = std::make_unique<hoxdb::Connection>(
          location_, QStringLiteral("hox-health-probe"), hoxdb::Connection::Missing::Refuse);
    connection_->execDirect(QStringLiteral("SELECT 1"));
    return true;
  } catch (const hoxdb::DatabaseError&) {
  }
  connection_.reset();  // opened again at the next try
  return false;
}

}  // namespace appserver
