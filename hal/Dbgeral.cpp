#include "Dbgeral.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <atomic>

#include "SysUtils.h"

TdtmDBGeral* dtmDBGeral = nullptr;

namespace {
constexpr int kSqliteBusyTimeoutMs = 5000;
constexpr int kPostgresConnectTimeoutSeconds = 10;

QString NextConnectionName() {
  static std::atomic<int> serial{0};
  return QStringLiteral("dtmDBGeral#%1").arg(++serial);
}

TDatabaseLocation ParsePostgresUrl(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  // Messages never repeat the text itself: it could carry a password.
  const QString usage = QStringLiteral("use postgresql://usuário@servidor:porta/banco");
  if (!url.isValid())
    throw Exception(QStringLiteral("O endereço do banco de dados é inválido; %1.").arg(usage));
  if (!url.password().isEmpty())
    throw Exception(QStringLiteral(
        "A senha do banco de dados não pode constar no endereço; informe-a na variável de "
        "ambiente HOX_DB_PASSWORD."));
  TDatabaseLocation location;
  for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
    // The schema name goes into SQL text (identifiers cannot be bound): plain names only.
    static const QRegularExpression plainName(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    if (key != QLatin1String("schema") || !plainName.match(value).hasMatch())
      throw Exception(QStringLiteral("O endereço do banco de dados só aceita a opção "
                                     "schema=nome (letras minúsculas, dígitos e \"_\"); %1.")
                          .arg(usage));
    location.SchemaName = value;
  }
  if (url.hasFragment())
    throw Exception(QStringLiteral("O endereço do banco de dados é inválido; %1.").arg(usage));
  location.Driver = QStringLiteral("QPSQL");
  location.UserName = url.userName();
  location.HostName = url.host();
  location.Port = url.port(5432);
  location.DatabaseName = url.path().mid(1);
  if (location.HostName.isEmpty() || location.DatabaseName.isEmpty() ||
      location.DatabaseName.contains(QLatin1Char('/')))
    throw Exception(
        QStringLiteral("O endereço do banco de dados precisa do servidor e do nome do banco; %1.")
            .arg(usage));
  return location;
}

// Opens the connection or raises; on failure the connection is removed again.
void OpenConnection(const QString& name, const TDatabaseLocation& location) {
  if (!QSqlDatabase::isDriverAvailable(location.Driver))
    throw Exception(
        QStringLiteral("O acesso ao banco de dados %1 não está instalado (driver %2 do Qt).")
            .arg(location.DisplayText(), location.Driver));
  if (location.Driver == QLatin1String("QSQLITE") && !QFileInfo(location.FileName).isFile())
    // Opening a missing file would create an empty database without any table.
    throw Exception(
        QStringLiteral("O banco de dados não foi encontrado: %1.").arg(location.DisplayText()));

  QString failure;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(location.Driver, name);
    if (location.Driver == QLatin1String("QSQLITE")) {
      db.setDatabaseName(location.FileName);
      db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kSqliteBusyTimeoutMs));
    } else {
      db.setHostName(location.HostName);
      db.setPort(location.Port);
      db.setDatabaseName(location.DatabaseName);
      db.setUserName(location.UserName);
      db.setPassword(qEnvironmentVariable("HOX_DB_PASSWORD"));
      db.setConnectOptions(
          QStringLiteral("connect_timeout=%1").arg(kPostgresConnectTimeoutSeconds));
    }
    if (!db.open()) {
      failure = db.lastError().text();
    } else {
      QSqlQuery session(db);
      if (location.Driver == QLatin1String("QSQLITE")) {
        if (!session.exec(QStringLiteral("PRAGMA foreign_keys = ON")))
          failure = session.lastError().text();
      } else if (!location.SchemaName.isEmpty()) {
        // The name was checked to be a plain identifier when the location was read.
        if (!session.exec(QStringLiteral("SET search_path TO %1").arg(location.SchemaName)))
          failure = session.lastError().text();
      }
    }
    if (!failure.isEmpty()) db.close();
  }
  if (!failure.isEmpty()) {
    QSqlDatabase::removeDatabase(name);
    throw Exception(QStringLiteral("Não foi possível abrir o banco de dados %1: %2")
                        .arg(location.DisplayText(), failure));
  }
}
}  // namespace

QString TDatabaseLocation::DisplayText() const {
  if (Driver == QLatin1String("QSQLITE")) return FileName;
  const QString user = UserName.isEmpty() ? QString() : UserName + QLatin1Char('@');
  const QString schema = SchemaName.isEmpty() ? QString() : QStringLiteral("?schema=") + SchemaName;
  return QStringLiteral("%1%2:%3/%4%5").arg(user, HostName).arg(Port).arg(DatabaseName, schema);
}

TDatabaseLocation ParseDatabaseLocation(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) throw Exception(QStringLiteral("Nenhum banco de dados foi configurado."));
  const int schemeEnd = trimmed.indexOf(QLatin1String("://"));
  if (schemeEnd < 0) {
    TDatabaseLocation location;
    location.Driver = QStringLiteral("QSQLITE");
    location.FileName = trimmed;
    return location;
  }
  const QString scheme = trimmed.left(schemeEnd).toLower();
  if (scheme != QLatin1String("postgresql") && scheme != QLatin1String("postgres"))
    throw Exception(QStringLiteral("O tipo de banco de dados \"%1\" não é suportado; use o "
                                   "caminho de um arquivo SQLite ou um endereço postgresql://.")
                        .arg(scheme));
  return ParsePostgresUrl(trimmed);
}

TCustomConnection::TCustomConnection(TComponent* owner, const QString& connectionName)
    : TComponent(owner), connectionName_(connectionName) {}

QSqlDatabase TCustomConnection::Database() const {
  return QSqlDatabase::database(connectionName_, false);
}

bool TCustomConnection::Connected() const {
  return Database().isOpen();
}

TIBTransaction::TIBTransaction(TComponent* owner, TIBDatabase* defaultDatabase)
    : TComponent(owner), defaultDatabase_(defaultDatabase) {}

TdtmDBGeral::TdtmDBGeral(TComponent* owner, const QString& location)
    : TComponent(owner),
      connectionName_(NextConnectionName()),
      location_(ParseDatabaseLocation(location)) {
  SetName(QStringLiteral("dtmDBGeral"));
  OpenConnection(connectionName_, location_);
  adcGeral = new TADOConnection(this, connectionName_);
  adcGeral->SetName(QStringLiteral("adcGeral"));
  dtbGeral = new TIBDatabase(this, connectionName_);
  dtbGeral->SetName(QStringLiteral("dtbGeral"));
  ibtGeral = new TIBTransaction(this, dtbGeral);
  ibtGeral->SetName(QStringLiteral("ibtGeral"));
  dtmDBGeral = this;
}

TdtmDBGeral::~TdtmDBGeral() {
  if (dtmDBGeral == this) dtmDBGeral = nullptr;
  DestroyComponents();
  adcGeral = nullptr;
  dtbGeral = nullptr;
  ibtGeral = nullptr;
  QSqlDatabase::database(connectionName_, false).close();
  QSqlDatabase::removeDatabase(connectionName_);
}

QSqlDatabase TdtmDBGeral::Database() const {
  return QSqlDatabase::database(connectionName_, false);
}
