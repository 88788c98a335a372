#pragma once
// What the host's GUI tests share: a small SQLite database for the host's data module, and
// delivery of what the event loop has queued.

#include <QCoreApplication>
#include <QEvent>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

namespace hosttest {

// Creates an SQLite database file with one company in it.
inline bool createDatabase(const QString& path) {
  bool ok = false;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
    db.setDatabaseName(path);
    QSqlQuery query(db);
    ok = db.open() &&
         query.exec(QStringLiteral("CREATE TABLE EMPRESA (CDEMPRESA VARCHAR(2) PRIMARY KEY, "
                                   "NMEMPRESA VARCHAR(40))")) &&
         query.exec(QStringLiteral("INSERT INTO EMPRESA VALUES ('01', 'Matriz')"));
  }
  QSqlDatabase::removeDatabase(QStringLiteral("seed"));
  return ok;
}

// Delivers what is queued now (queued calls, deferred deletes), and what that queues in turn.
inline void runPostedEvents() {
  for (int round = 0; round < 3; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace hosttest
