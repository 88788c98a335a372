#pragma once
// What the host's GUI tests share: a small SQLite database for the host's data module,
// delivery of what the event loop has queued, and the menus as the user sees them.

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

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

// The menus of the window's menu bar in order: each title, then its entries indented as
// "  <object name> <text>".
inline QStringList menuLayout(const QMainWindow& window) {
  QStringList lines;
  for (QAction* menu : window.menuBar()->actions()) {
    if (!menu->menu()) continue;
    lines << menu->text();
    for (QAction* entry : menu->menu()->actions())
      if (!entry->isSeparator())
        lines << QStringLiteral("  ") + entry->objectName() + ' ' + entry->text();
  }
  return lines;
}

}  // namespace hosttest
