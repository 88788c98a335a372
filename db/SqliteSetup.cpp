/*
 * Sets one SQLite option through a single sqlite3_config call, made once per process however many
 * threads ask for it.
 */
#include "db/SqliteSetup.h"

#include <sqlite3.h>

#include <mutex>

#include "db/DbLog.h"

namespace hoxdb {

void prepareSqliteForThreads() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) != SQLITE_OK)
      qCDebug(lcDb, "SQLite was initialised before: its allocator statistics stay on");
  });
}

}  // namespace hoxdb
