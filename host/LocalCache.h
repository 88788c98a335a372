#pragma once
// The host's local copies of tables, read over the host's database connection (read again,
// once, when that connection was found lost and opened anew). A module asks
// for a table to be read again after it changed its records (Halvorn.AtualizaLocalCache).
// Only tables of the known list (the modules' catalogs name them) can be named, so that no
// outside text reaches SQL.
//
// A table that the database tracks in its change record (db/CacheChanges.h) is read whole
// once; each later refresh reads only the rows whose keys changed since the last one (by
// this host or any other), and drops the rows deleted meanwhile. Any other table, and a
// tracked one whose record cannot be trusted (a database put back to an older state, rows
// read with other columns than the copy has, a great many changes at once), is read whole.

#include <QHash>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "db/Connection.h"

namespace host {

class LocalCache {
 public:
  LocalCache(hoxdb::Connection& connection, const QStringList& knownTables);

  // Reads each named table (QString items) again. All or nothing: an unknown name, an item
  // that is no text, or a failed read raises Exception with a message for the user and leaves
  // every copy as it was. Returns the refreshed tables' names as the known list spells them.
  QStringList refresh(const QVariantList& tables);

  bool holds(const QString& table) const;
  // The rows of the local copy; empty when the table was never read.
  QList<QSqlRecord> rows(const QString& table) const;

 private:
  // One table's copy; for a tracked table, its key column, the position of each key's row and
  // the change record's mark of the read that made it current.
  struct Copy {
    QList<QSqlRecord> rows;
    QString keyColumn;
    QHash<QString, qsizetype> positions;
    qint64 mark = 0;
  };
  // What a read found: the whole table, or the changed rows and the keys gone.
  struct Update {
    bool whole = true;
    QList<QSqlRecord> rows;
    QStringList removed;
    QString keyColumn;
    qint64 mark = 0;
  };

  QString canonicalName(const QVariant& item) const;
  Update read(const QString& table) const;
  Update readTracking(const QString& table) const;
  // The changed rows since `held` was read; whole when they cannot be read by key.
  Update readChanges(const QString& table, const Copy& held, Update update) const;
  Update readWhole(const QString& table, Update update) const;
  static void apply(Copy& copy, Update update);

  hoxdb::Connection& connection_;
  QStringList knownTables_;
  QHash<QString, Copy> copies_;
};

}  // namespace host
