#pragma once
// The change record that lets a host's local copy of a table read only the rows changed since
// its last read. A tracked table has a row in CACHETABELA (its name and its one key column);
// triggers on it write, for every row inserted, updated or deleted, the row's key and a
// version into CACHEALTERACAO (one row per key, the latest change). Versions follow the order
// in which the changes commit, so that a reader who takes a mark first and then reads the
// changes at or above its last mark misses none:
//   - SQLite: one more than the highest version (its writers take the whole database in turn);
//   - PostgreSQL: the writing transaction's id, and as the mark the oldest transaction still
//     running (every one below it has ended, every later one writes at or above it).

#include <QString>
#include <QStringList>

#include "db/DatabaseLocation.h"
#include "db/DbExport.h"

namespace hoxdb {

// Creates the two tables of the change record (and on PostgreSQL the triggers' function).
// Both functions' statements may run again over what they made.
DB_EXPORT QStringList cacheChangeRecordSchema(Engine engine);
// Tracks `table` by `keyColumn` (plain identifiers of the caller's own schema): registers it
// and creates its triggers. Run after cacheChangeRecordSchema, once per table.
DB_EXPORT QStringList trackCacheTable(Engine engine, const QString& table,
                                      const QString& keyColumn);

// 1 when this connection can read the change record and the table (its name, the one value)
// has its triggers; else 0.
DB_EXPORT QString cacheTrackedQuery(Engine engine);
// The key column of a tracked table; one value, the table's name.
DB_EXPORT QString cacheKeyColumnQuery();
// The mark to keep for the next read: every change that commits after it runs is recorded
// at or above it. No values.
DB_EXPORT QString cacheChangeMarkQuery(Engine engine);
// The keys of a table's rows changed at or above a mark; values: table, mark.
DB_EXPORT QString cacheChangedKeysQuery();

}  // namespace hoxdb
