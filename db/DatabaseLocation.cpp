#include "db/DatabaseLocation.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include "db/DatabaseError.h"

namespace hoxdb {

namespace {

const QString kUsage = QStringLiteral("postgresql://user@host:port/database");
const QString kUsagePt = QStringLiteral("postgresql://usuário@servidor:porta/banco");

// Schema names go into SQL text (identifiers cannot be bound), so only plain lower-case
// identifiers are accepted.
bool isPlainIdentifier(const QString& name) {
  // One leading character and up to 62 more make 63, the longest identifier a standard PostgreSQL
  // build keeps without cutting it.
  static const QRegularExpression pattern(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
  return pattern.match(name).hasMatch();
}

// Messages never repeat the location's text: it could carry a password.
[[noreturn]] void refuse(const QString& message, const QString& userMessage) {
  throw DatabaseError(message, userMessage);
}

[[noreturn]] void refuseMalformed() {
  refuse(QStringLiteral("malformed PostgreSQL URL (expected %1)").arg(kUsage),
         QStringLiteral("O endereço do banco de dados é inválido; use %1.").arg(kUsagePt));
}

// libpq's options that a location may carry: TLS, timeouts, keepalives, the kind of server
// wanted, the name in pg_stat_activity. Never a password or a host (the URL's own parts).
bool isPassedOption(const QString& key) {
  // The comparison is exact and case-sensitive: "sslmode" is passed on, while "SSLMODE" falls
  // through to the refusal of unknown options in parsePostgresUrl().
  static const QStringList options = {QStringLiteral("sslmode"),
                                      QStringLiteral("sslrootcert"),
                                      QStringLiteral("sslcert"),
                                      QStringLiteral("sslkey"),
                                      QStringLiteral("sslcrl"),
                                      QStringLiteral("sslcrldir"),
                                      QStringLiteral("sslsni"),
                                      QStringLiteral("ssl_min_protocol_version"),
                                      QStringLiteral("ssl_max_protocol_version"),
                                      QStringLiteral("gssencmode"),
                                      QStringLiteral("connect_timeout"),
                                      QStringLiteral("target_session_attrs"),
                                      QStringLiteral("application_name"),
                                      QStringLiteral("keepalives"),
                                      QStringLiteral("keepalives_idle"),
                                      QStringLiteral("keepalives_interval"),
                                      QStringLiteral("keepalives_count"),
                                      QStringLiteral("tcp_user_timeout")};
  return options.contains(key);
}

// A value that goes into libpq's connection string as it is: the driver joins the options
// with blanks, so blanks, quotes, backslashes and ";" could add options of their own.
bool isPlainOptionValue(const QString& value) {
  // At least one character is required, so an option with an empty value, such as "sslmode=", is
  // refused as well.
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_./:,+=@-]{1,1000}$"));
  return pattern.match(value).hasMatch();
}

[[noreturn]] void refuseWithoutHostOrDatabase() {
  refuse(
      QStringLiteral("the PostgreSQL URL needs a host and a database (expected %1)").arg(kUsage),
      QStringLiteral("O endereço do banco de dados precisa do servidor e do nome do banco; use %1.")
          .arg(kUsagePt));
}

// The servers of a URL that names several ("host1:port1,host2:port2", as libpq reads them),
// each read on its own; `text` keeps the first one only, for QUrl, which reads one. Nothing
// for a URL with one server.
QList<PostgresServer> takeSeveralServers(QString& text) {
  const qsizetype start = text.indexOf(QLatin1String("://")) + 3;
  qsizetype end = start;
  while (end < text.size() && !QStringLiteral("/?#").contains(text.at(end))) ++end;
  const qsizetype at = text.lastIndexOf(QLatin1Char('@'), end - 1);
  const qsizetype hostsStart = at >= start ? at + 1 : start;
  const QStringList pieces = text.mid(hostsStart, end - hostsStart).split(QLatin1Char(','));
  if (pieces.size() < 2) return {};
  QList<PostgresServer> servers;
  for (const QString& piece : pieces) {
    const QUrl server(QStringLiteral("postgresql://") + piece, QUrl::StrictMode);
    if (!server.isValid() || !server.userInfo().isEmpty()) refuseMalformed();
    if (server.host().isEmpty()) refuseWithoutHostOrDatabase();
    servers.append({server.host(), server.port(5432)});
  }
  text.replace(hostsStart, end - hostsStart, pieces.first());
  return servers;
}

DatabaseLocation parsePostgresUrl(QString text) {
  const QList<PostgresServer> severalServers = takeSeveralServers(text);
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.hasFragment()) refuseMalformed();
  if (!url.password().isEmpty())
    refuse(QStringLiteral("a password in the database URL would show in the process list; set "
                          "HOX_DB_PASSWORD (or PGPASSWORD, or ~/.pgpass) instead"),
           QStringLiteral("A senha do banco de dados não pode constar no endereço; informe-a na "
                          "variável de ambiente HOX_DB_PASSWORD."));
  DatabaseLocation location;
  location.engine = Engine::Postgres;
  location.servers = severalServers.isEmpty() ? QList<PostgresServer>{{url.host(), url.port(5432)}}
                                              : severalServers;
  location.user = url.userName();
  location.database = url.path().mid(1);
  if (url.host().isEmpty() || location.database.isEmpty() ||
      location.database.contains(QLatin1Char('/')))
    refuseWithoutHostOrDatabase();
  for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
    if (isPassedOption(key)) {
      if (!isPlainOptionValue(value))
        refuse(QStringLiteral("the PostgreSQL URL's option %1 needs a value without blanks, "
                              "quotes or \";\"")
                   .arg(key),
               QStringLiteral("A opção %1 do endereço do banco de dados precisa de um valor sem "
                              "espaços, aspas ou \";\".")
                   .arg(key));
      location.libpqOptions.append({key, value});
      continue;
    }
    if (key != QLatin1String("schema") || !isPlainIdentifier(value))
      refuse(QStringLiteral("the PostgreSQL URL takes the option schema=name, the schema name "
                            "a plain lower-case identifier, and libpq's options sslmode, "
                            "sslrootcert, sslcert, sslkey, sslcrl, connect_timeout, "
                            "target_session_attrs, application_name, keepalives..., "
                            "tcp_user_timeout"),
             QStringLiteral("O endereço do banco de dados só aceita a opção schema=nome (letras "
                            "minúsculas, dígitos e \"_\") e as opções de conexão do PostgreSQL "
                            "(sslmode, sslrootcert, connect_timeout, ...); use %1.")
                 .arg(kUsagePt));
    location.schema = value;
  }
  return location;
}

}  // namespace

DatabaseLocation DatabaseLocation::parse(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty())
    refuse(QStringLiteral("no database location given"),
           QStringLiteral("Nenhum banco de dados foi configurado."));
  // A Windows path such as "C:/data/shop.db" has a colon but no "://", so it still counts as a
  // file path.
  const qsizetype schemeEnd = trimmed.indexOf(QLatin1String("://"));
  if (schemeEnd < 0) {
    DatabaseLocation location;
    // The engine keeps its default, Sqlite, and the path is stored without checking that the file
    // exists; that question is left to opening.
    location.sqlitePath = trimmed;
    return location;
  }
  const QString scheme = trimmed.left(schemeEnd).toLower();
  if (scheme != QLatin1String("postgresql") && scheme != QLatin1String("postgres"))
    refuse(QStringLiteral("database type \"%1\" is not supported; give an SQLite file path or a "
                          "postgresql:// URL")
               .arg(scheme),
           QStringLiteral("O tipo de banco de dados \"%1\" não é suportado; use o caminho de um "
                          "arquivo SQLite ou um endereço postgresql://.")
               .arg(scheme));
  return parsePostgresUrl(trimmed);
}

QString DatabaseLocation::displayText() const {
  if (engine == Engine::Sqlite) return sqlitePath;
  const QString userPart = user.isEmpty() ? QString() : user + QLatin1Char('@');
  QStringList query;
  if (!schema.isEmpty()) query << QStringLiteral("schema=") + schema;
  for (const auto& [key, value] : libpqOptions) query << key + QLatin1Char('=') + value;
  const QString queryPart = query.isEmpty() ? QString() : QLatin1Char('?') + query.join('&');
  QStringList hosts;
  for (const auto& [host, port] : servers)
    hosts << QStringLiteral("%1:%2")
                 .arg(host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']')
                                                      : host)
                 .arg(port);
  return QStringLiteral("postgresql://%1%2/%3%4")
      .arg(userPart, hosts.join(QLatin1Char(',')), database, queryPart);
}

}  // namespace hoxdb
