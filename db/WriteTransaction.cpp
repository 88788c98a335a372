#include "db/WriteTransaction.h"

#include "db/DbLog.h"

namespace hoxdb {

WriteTransaction::WriteTransaction(Connection& connection) : connection_(connection) {
  if (connection_.inTransaction())
    throw DatabaseError(QStringLiteral("a write transaction is already open on this connection"),
                        QStringLiteral("Erro interno: uma gravação já está em andamento."));
  connection_.checkFileUnchanged();
  if (WriteQueue* queue = connection_.writeQueue()) turn_.emplace(*queue);
  connection_.execDirect(connection_.dialect().beginWriteTransaction());
  connection_.setInTransaction(true);
  open_ = true;
}

WriteTransaction::~WriteTransaction() {
  if (open_) rollback();
}

void WriteTransaction::rollback() {
  open_ = false;
  connection_.setInTransaction(false);
  try {
    connection_.execDirect(QStringLiteral("ROLLBACK"));
  } catch (const DatabaseError& error) {
    // The connection is checked before its next use; a lost one drops the transaction.
    qCDebug(lcDb, "rollback failed: %s", error.what());
  }
  turn_.reset();
}

void WriteTransaction::commit() {
  try {
    connection_.execDirect(QStringLiteral("COMMIT"));
    open_ = false;
    connection_.setInTransaction(false);
    turn_.reset();  // the next writer may begin
  } catch (const DatabaseError&) {
    // open_ is still true when COMMIT throws; rolling back here frees the turn before the caller
    // sees the error.
    rollback();
    throw;
  }
}

}  // namespace hoxdb
