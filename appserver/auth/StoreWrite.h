#pragma once
// The one way the user and grant tables are changed: a statement in its own transaction.

#include <QString>
#include <QVariantList>

#include "db/Connection.h"

namespace appserver::auth {

// Runs one statement that changes rows in its own transaction; returns the rows changed.
int changeRows(hoxdb::Connection& connection, const QString& sql, const QVariantList& values);

}  // namespace appserver::auth
