#pragma once
// Sample records for trying the screen out: companies, supplier types, asset classifications
// and a few parameter records. Filling is idempotent: rows that exist are left as they are.

#include "db/Connection.h"

namespace appserver::storage {

// Inserts the missing sample rows in one transaction. Throws hoxdb::DatabaseError.
void fillDemoData(hoxdb::Connection& connection);

}  // namespace appserver::storage
