#pragma once
// A session on a PostgreSQL database through libpq: statements prepared once per session
// with PQprepare and run with PQexecPrepared (the protocol's bind and execute, values sent
// apart from the text), rows read as the server's text.

#include <memory>

#include "db/DatabaseLocation.h"
#include "db/EngineSession.h"

namespace hoxdb {

// Connects to `location` with the connect timeout, UTF-8, and the password from
// HOX_DB_PASSWORD when it is set (otherwise libpq reads PGPASSWORD or ~/.pgpass). Returns
// nullptr with `error` set when the server cannot be reached or refuses.
std::unique_ptr<EngineSession> openPostgresSession(const DatabaseLocation& location,
                                                   QSqlError& error);

// `sql` with each "?" outside quotes and comments written as PostgreSQL's "$1", "$2", ...;
// `count` receives how many there are.
QString numberedPlaceholders(const QString& sql, qsizetype& count);

}  // namespace hoxdb
