#pragma once
// Sample records for trying the screen out: companies, supplier types, asset classifications
// and a few parameter records. Filling is idempotent: rows that exist are left as they are.

#include <QSqlDatabase>

#include "SqlDialect.h"

namespace appserver::storage {

// Inserts the missing sample rows in one transaction. Throws StorageError.
void fillDemoData(const QSqlDatabase& db, const SqlDialect& dialect);

}  // namespace appserver::storage
