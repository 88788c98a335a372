#include "host/LocalCache.h"

#include <QRegularExpression>
#include <algorithm>

#include "db/CacheChanges.h"
#include "vcl/SysUtils.h"

namespace host {

namespace {

// Beyond this many changed rows (or an eighth of the copy), one whole read costs less than
// reading each by its key.
constexpr qsizetype kMostRowsByKey = 16;

QStringList fieldNames(const QSqlRecord& record) {
  QStringList names;
  for (int i = 0; i < record.count(); ++i) names << record.fieldName(i).toUpper();
  return names;
}

bool isPlainIdentifier(const QString& name) {
  static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,63}$"));
  return identifier.match(name).hasMatch();
}

}  // namespace

LocalCache::LocalCache(hoxdb::Connection& connection, const QStringList& knownTables)
    : connection_(connection), knownTables_(knownTables) {}

QStringList LocalCache::refresh(const QVariantList& tables) {
  QStringList names;
  for (const QVariant& item : tables) {
    const QString name = canonicalName(item);
    if (!names.contains(name)) names.append(name);
  }
  QList<Update> updates;
  for (const QString& name : names) updates.append(read(name));
  for (qsizetype i = 0; i < names.size(); ++i) apply(copies_[names.at(i)], std::move(updates[i]));
  return names;
}

bool LocalCache::holds(const QString& table) const {
  return copies_.contains(table.toUpper());
}

QList<QSqlRecord> LocalCache::rows(const QString& table) const {
  return copies_.value(table.toUpper()).rows;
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

LocalCache::Update LocalCache::read(const QString& table) const {
  try {
    return connection_.read([&] {
      Update update = readTracking(table);
      const auto held = copies_.constFind(table);
      if (update.keyColumn.isEmpty() || held == copies_.cend() ||
          held->keyColumn != update.keyColumn || update.mark < held->mark)
        return readWhole(table, std::move(update));
      return readChanges(table, *held, std::move(update));
    });
  } catch (const hoxdb::DatabaseError& error) {
    qWarning("host: local cache of %s not refreshed: %s", qUtf8Printable(table), error.what());
    // The caller's message begins "Não foi possível atualizar o cache local:"; this goes after it.
    throw Exception(
        QStringLiteral("a tabela %1 não pôde ser lida. %2").arg(table, error.userMessage()));
  }
}

// The key column and a new mark when the table is tracked; taken before its rows are read, so
// that whatever commits meanwhile is read again next time.
LocalCache::Update LocalCache::readTracking(const QString& table) const {
  Update update;
  const hoxdb::Engine engine = connection_.dialect().engine();
  {
    hoxdb::Rows tracked = connection_.exec(hoxdb::cacheTrackedQuery(engine), {table});
    if (!tracked.next() || tracked.value(0).toInt() != 1) return update;
  }
  {
    hoxdb::Rows key = connection_.exec(hoxdb::cacheKeyColumnQuery(), {table});
    if (!key.next()) return update;
    const QString column = key.value(0).toString();
    if (!isPlainIdentifier(column)) return update;
    update.keyColumn = column.toUpper();
  }
  hoxdb::Rows mark = connection_.exec(hoxdb::cacheChangeMarkQuery(engine));
  if (mark.next()) update.mark = mark.value(0).toLongLong();
  return update;
}

LocalCache::Update LocalCache::readChanges(const QString& table, const Copy& held,
                                           Update update) const {
  QStringList keys;
  {
    hoxdb::Rows changed = connection_.exec(hoxdb::cacheChangedKeysQuery(), {table, held.mark});
    while (changed.next()) keys.append(changed.value(0).toString());
  }
  if (keys.size() > std::max(kMostRowsByKey, held.rows.size() / 8))
    return readWhole(table, std::move(update));
  const QStringList columns = held.rows.isEmpty() ? QStringList() : fieldNames(held.rows.first());
  // `table` and the key column are names from the known list and the change record, checked
  // to be plain identifiers; the keys go as values.
  const QString byKey =
      QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(table, update.keyColumn);
  update.whole = false;
  for (const QString& key : std::as_const(keys)) {
    // Whatever columns the table has now: prepared for this run only.
    hoxdb::Rows row = connection_.execOnce(byKey, {key});
    if (!row.next()) {
      update.removed.append(key);
      continue;
    }
    QSqlRecord record = row.record();
    if (!columns.isEmpty() && fieldNames(record) != columns)
      return readWhole(table, std::move(update));
    update.rows.append(std::move(record));
  }
  return update;
}

LocalCache::Update LocalCache::readWhole(const QString& table, Update update) const {
  update.whole = true;
  update.rows.clear();
  update.removed.clear();
  // `table` is a name from the known list, never the caller's text.
  // Whatever columns the table has now (another program may have rebuilt it).
  hoxdb::Rows query = connection_.execOnce(QStringLiteral("SELECT * FROM %1").arg(table));
  while (query.next()) update.rows.append(query.record());
  if (!update.rows.isEmpty() && !fieldNames(update.rows.first()).contains(update.keyColumn))
    update.keyColumn.clear();
  return update;
}

void LocalCache::apply(Copy& copy, Update update) {
  copy.keyColumn = update.keyColumn;
  copy.mark = update.mark;
  if (update.whole) {
    copy.rows = std::move(update.rows);
    copy.positions.clear();
    if (copy.keyColumn.isEmpty()) return;
    for (qsizetype i = 0; i < copy.rows.size(); ++i)
      copy.positions.insert(copy.rows.at(i).value(copy.keyColumn).toString(), i);
    return;
  }
  for (QSqlRecord& record : update.rows) {
    const QString key = record.value(copy.keyColumn).toString();
    const auto at = copy.positions.constFind(key);
    if (at != copy.positions.cend()) {
      copy.rows[*at] = std::move(record);
    } else {
      copy.positions.insert(key, copy.rows.size());
      copy.rows.append(std::move(record));
    }
  }
  // A removed row's place takes the last row.
  for (const QString& key : std::as_const(update.removed)) {
    const auto at = copy.positions.constFind(key);
    if (at == copy.positions.cend()) continue;
    const qsizetype position = *at;
    copy.positions.erase(at);
    if (position != copy.rows.size() - 1) {
      copy.rows[position] = copy.rows.takeLast();
      copy.positions[copy.rows.at(position).value(copy.keyColumn).toString()] = position;
    } else {
      copy.rows.removeLast();
    }
  }
}

}  // namespace host
