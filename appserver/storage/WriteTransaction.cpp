/*
 * Keeps a transaction open from construction until commit() or destruction, whichever comes first.
 */
#include "WriteTransaction.h"

#include <QLoggingCategory>

#include "Sql.h"
#include "StorageError.h"

namespace appserver::storage {

namespace {
Q_LOGGING_CATEGORY(lcTransaction, "hox.storage")

void rollback(const QSqlDatabase& db) {
  // The destructor calls this, and an exception leaving it would end the program.
  try {
    execStatement(db, QStringLiteral("ROLLBACK"));
  } catch (const StorageError& error) {
    // Nothing more can be done here; the connection drops the transaction when it closes.
    qCWarning(lcTransaction, "rollback failed: %s", error.what());
  }
}
}  // namespace

WriteTransaction::WriteTransaction(const QSqlDatabase& db, const SqlDialect& dialect) : db_(db) {
  execStatement(db_, dialect.beginWriteTransaction());
  open_ = true;
}

WriteTransaction::~WriteTransaction() {
  if (open_) rollback(db_);
}

void WriteTransaction::commit() {
  try {
    execStatement(db_, QStringLiteral("COMMIT"));
    open_ = false;
  } catch (const StorageError&) {
    // Cleared before the rollback, so that the destructor does not send a second ROLLBACK.
    open_ = false;
    rollback(db_);
    throw;
  }
}

}  // namespace appserver::storage
