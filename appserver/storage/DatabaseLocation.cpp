#include "DatabaseLocation.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include "StorageError.h"

namespace appserver::storage {

namespace {

// Schema names go into SQL text (identifiers cannot be bound), so only plain lower-case
// identifiers are accepted.
bool isPlainIdentifier(const QString& name) {
  // One leading character and up to 62 more, so 1 to 63 in all; a digit cannot come first.
  static const QRegularExpression pattern(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
  return pattern.match(name).hasMatch();
}

DatabaseLocation parsePostgresUrl(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty())
    throw StorageError(
        QStringLiteral("malformed PostgreSQL URL (expected "
                       "postgresql://user@host:port/database)"));
  DatabaseLocation location;
  location.engine = Engine::Postgres;
  location.host = url.host();
  location.port = url.port(5432);
  location.user = url.userName();
  if (!url.password().isEmpty())
    throw StorageError(
        QStringLiteral("a password in the database URL would show in the process list; set "
                       "HOX_DB_PASSWORD (or PGPASSWORD, or ~/.pgpass) instead"));
  // The path keeps its leading slash: "/hox" gives "hox", while "/a/b" gives "a/b", which the next
  // check refuses.
  location.database = url.path().mid(1);
  if (location.database.isEmpty() || location.database.contains(QLatin1Char('/')))
    throw StorageError(QStringLiteral("PostgreSQL URL names no database"));
  const QUrlQuery query(url);
  for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
    // An unknown key is refused, not skipped: a misspelt "schema" would otherwise put the tables
    // in the default search path unnoticed.
    if (key != QLatin1String("schema"))
      throw StorageError(QStringLiteral("unknown option '%1' in PostgreSQL URL").arg(key));
    if (!isPlainIdentifier(value))
      throw StorageError(
          QStringLiteral("schema name '%1' is not a plain lower-case identifier").arg(value));
    // When the option is repeated, the last value stays.
    location.schema = value;
  }
  return location;
}

}  // namespace

DatabaseLocation DatabaseLocation::parse(const QString& text) {
  if (text.startsWith(QLatin1String("postgresql://")) ||
      text.startsWith(QLatin1String("postgres://")))
    return parsePostgresUrl(text);
  if (text.isEmpty()) throw StorageError(QStringLiteral("empty database location"));
  DatabaseLocation location;
  location.sqlitePath = text;
  return location;
}

QString DatabaseLocation::displayText() const {
  if (engine == Engine::Sqlite) return sqlitePath;
  QString text = QStringLiteral("postgresql://%1@%2:%3/%4").arg(user, host).arg(port).arg(database);
  if (!schema.isEmpty()) text += QStringLiteral("?schema=") + schema;
  return text;
}

}  // namespace appserver::storage
