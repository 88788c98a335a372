/*
 * Keeps in-memory copies of database tables and replaces them on request. A refresh first turns
 * each requested item into a spelling from the known list, then reads those tables, and only then
 * overwrites the stored copies. An exception in either of the first two phases therefore leaves
 * the old copies in place.
 */
#include "host/LocalCache.h"

#include "vcl/SysUtils.h"

namespace host {

LocalCache::LocalCache(hoxdb::Connection& connection, const QStringList& knownTables)
    : connection_(connection), knownTables_(knownTables) {}

QStringList LocalCache::refresh(const QVariantList& tables) {
  QStringList names;
  for (const QVariant& item : tables) {
    const QString name = canonicalName(item);
    // canonicalName returned the list's own spelling, so "abc" and " ABC " become one name and the
    // table is read once.
    if (!names.contains(name)) names.append(name);
  }
  QHash<QString, QList<QSqlRecord>> fresh;
  for (const QString& name : names) fresh.insert(name, read(name));
  for (auto it = fresh.cbegin(); it != fresh.cend(); ++it) copies_.insert(it.key(), it.value());
  return names;
}

bool LocalCache::holds(const QString& table) const {
  return copies_.contains(table.toUpper());
}

QList<QSqlRecord> LocalCache::rows(const QString& table) const {
  return copies_.value(table.toUpper());
}

QString LocalCache::canonicalName(const QVariant& item) const {
  // The type is tested because QVariant would otherwise turn a number such as 5 into the text "5".
  if (item.typeId() != QMetaType::QString)
    throw Exception(QStringLiteral("O cache local só pode ser atualizado por nome de tabela; "
                                   "recebido um valor do tipo %1.")
                        .arg(QString::fromLatin1(item.typeName() ? item.typeName() : "nulo")));
  const QString wanted = item.toString().trimmed();
  for (const QString& known : knownTables_)
    if (known.compare(wanted, Qt::CaseInsensitive) == 0) return known;
  throw Exception(
      QStringLiteral("A tabela \"%1\" não faz parte do cache local.").arg(wanted.left(64)));
}

QList<QSqlRecord> LocalCache::read(const QString& table) const {
  try {
    return connection_.read([&] {
      // `table` is a name from the known list, never the caller's text.
      // Whatever columns the table has now (another program may have rebuilt it).
      hoxdb::Rows query = connection_.execOnce(QStringLiteral("SELECT * FROM %1").arg(table));
      // Filled inside the callback, so a repeated read starts from an empty list and keeps no rows
      // of the failed attempt.
      QList<QSqlRecord> rows;
      while (query.next()) rows.append(query.record());
      return rows;
    });
  } catch (const hoxdb::DatabaseError& error) {
    qWarning("host: local cache of %s not refreshed: %s", qUtf8Printable(table), error.what());
    // The caller's message begins "Não foi possível atualizar o cache local:"; this goes after it.
    throw Exception(QStringLiteral("a tabela %1 não pôde ser lida. %2").arg(table, error.userMessage()));
  }
}

}  // namespace host
