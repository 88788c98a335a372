#pragma once
// The host's local copies of tables, read over the host's database connection (read again,
// once, when that connection was found lost and opened anew). A module asks
// for a table to be read again after it changed its records (Halvorn.AtualizaLocalCache).
// Only tables of the known list (the modules' catalogs name them) can be named, so that no
// outside text reaches SQL.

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
  QString canonicalName(const QVariant& item) const;
  QList<QSqlRecord> read(const QString& table) const;

  hoxdb::Connection& connection_;
  QStringList knownTables_;
  QHash<QString, QList<QSqlRecord>> copies_;
};

}  // namespace host
