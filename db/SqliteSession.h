#pragma once
// A session on an SQLite file through the sqlite3 C API: statements prepared once with
// SQLITE_PREPARE_PERSISTENT, values bound and read in SQLite's own types.

#include <memory>

#include "db/DatabaseLocation.h"
#include "db/EngineSession.h"

namespace hoxdb {

// Opens the file at `location` (created when missing and `create`), with the busy timeout and
// extended result codes. Throws DatabaseError when the file is missing and may not be created;
// returns nullptr with `error` set when SQLite cannot open it.
std::unique_ptr<EngineSession> openSqliteSession(const DatabaseLocation& location, bool create,
                                                 QSqlError& error);

}  // namespace hoxdb
