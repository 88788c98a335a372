#pragma once
// What the host's GUI tests share: a recording dialog service, a small SQLite database for the
// host's data module, and a bounded wait for a condition while the event loop runs.

#include <QCoreApplication>
#include <QEvent>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTest>
#include <functional>

#include "Dialogs.h"

namespace hosttest {

// Records every message dialog and answers OK, so that no test waits for a person.
class RecordingDialogs : public TDialogService {
 public:
  int MessageDlg(const QString& msg, TMsgDlgType type, TMsgDlgButtons, int) override {
    messages << msg;
    types << type;
    return mrOk;
  }
  QStringList messages;
  QList<TMsgDlgType> types;
};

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

// Runs the event loop until `condition` holds, for at most `timeoutMs`.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
  for (int waited = 0; waited < timeoutMs; waited += 10) {
    if (condition()) return true;
    QTest::qWait(10);
  }
  return condition();
}

}  // namespace hosttest
