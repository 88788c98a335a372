// Reading database locations: SQLite paths and PostgreSQL URLs, and what is refused, with the
// operator's English message and the user's Portuguese one, neither repeating a password.

#include <gtest/gtest.h>

#include "common/QtPrinters.h"
#include "db/DatabaseError.h"
#include "db/DatabaseLocation.h"

namespace {

using hoxdb::DatabaseError;
using hoxdb::DatabaseLocation;
using hoxdb::Engine;

TEST(DatabaseLocationTest, ReadsPathsAndUrls) {
  struct Case {
    const char* text;
    Engine engine;
    const char* path;
    const char* host;
    int port;
    const char* user;
    const char* database;
    const char* schema;
    const char* display;
  };
  const Case cases[] = {
      {"hox00400.db", Engine::Sqlite, "hox00400.db", "", 5432, "", "", "", "hox00400.db"},
      {" /var/lib/hox/hox.db \n", Engine::Sqlite, "/var/lib/hox/hox.db", "", 5432, "", "", "",
       "/var/lib/hox/hox.db"},
      {"postgresql://hox@127.0.0.1:55432/hox_test", Engine::Postgres, "", "127.0.0.1", 55432, "hox",
       "hox_test", "", "postgresql://hox@127.0.0.1:55432/hox_test"},
      {"postgres://db.local/ativos", Engine::Postgres, "", "db.local", 5432, "", "ativos", "",
       "postgresql://db.local:5432/ativos"},
      {"PostgreSQL://app@localhost/assets?schema=prod_1 ", Engine::Postgres, "", "localhost", 5432,
       "app", "assets", "prod_1", "postgresql://app@localhost:5432/assets?schema=prod_1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const DatabaseLocation location = DatabaseLocation::parse(QString::fromUtf8(c.text));
    EXPECT_EQ(location.engine, c.engine);
    EXPECT_EQ(location.sqlitePath, c.path);
    if (c.engine == Engine::Postgres) {
      const QList<hoxdb::PostgresServer> servers = {{c.host, c.port}};
      EXPECT_EQ(location.servers, servers);
    } else {
      EXPECT_TRUE(location.servers.isEmpty());
    }
    EXPECT_EQ(location.user, c.user);
    EXPECT_EQ(location.database, c.database);
    EXPECT_EQ(location.schema, c.schema);
    EXPECT_EQ(location.displayText(), c.display);
  }
}

TEST(DatabaseLocationTest, PassesLibpqOptionsOnInTheirOrder) {
  const DatabaseLocation location = DatabaseLocation::parse(QStringLiteral(
      "postgresql://hox_server@db.example.lan/assets?sslmode=verify-full&schema=hox"
      "&sslrootcert=/etc/hox00400/db-ca.pem&connect_timeout=2&target_session_attrs=read-write"));
  EXPECT_EQ(location.schema, "hox");
  const QList<std::pair<QString, QString>> expected = {{"sslmode", "verify-full"},
                                                       {"sslrootcert", "/etc/hox00400/db-ca.pem"},
                                                       {"connect_timeout", "2"},
                                                       {"target_session_attrs", "read-write"}};
  EXPECT_EQ(location.libpqOptions, expected);
  EXPECT_EQ(location.displayText(),
            "postgresql://hox_server@db.example.lan:5432/assets?schema=hox&sslmode=verify-full"
            "&sslrootcert=/etc/hox00400/db-ca.pem&connect_timeout=2"
            "&target_session_attrs=read-write");
}

// libpq's list of servers, tried in order: every host with its port, IPv6 ones too.
TEST(DatabaseLocationTest, ReadsSeveralServersInTheirOrder) {
  const DatabaseLocation location = DatabaseLocation::parse(
      QStringLiteral("postgresql://hox_server@db1.example.lan:5433,[::1],10.0.0.7:6432/assets"
                     "?target_session_attrs=read-write&schema=hox"));
  const QList<hoxdb::PostgresServer> expected = {
      {"db1.example.lan", 5433}, {"::1", 5432}, {"10.0.0.7", 6432}};
  EXPECT_EQ(location.servers, expected);
  EXPECT_EQ(location.user, "hox_server");
  EXPECT_EQ(location.database, "assets");
  EXPECT_EQ(location.schema, "hox");
  EXPECT_EQ(location.displayText(),
            "postgresql://hox_server@db1.example.lan:5433,[::1]:5432,10.0.0.7:6432/assets"
            "?schema=hox&target_session_attrs=read-write");
}

TEST(DatabaseLocationTest, RefusesWhatItCannotUseWithoutRepeatingSecrets) {
  struct Case {
    const char* text;
    const char* message;      // part of the operator's text
    const char* userMessage;  // part of the user's text
  };
  const Case cases[] = {
      {"", "no database location", "Nenhum banco de dados"},
      {"   ", "no database location", "Nenhum banco de dados"},
      {"mysql://hox@127.0.0.1/hox", "\"mysql\" is not supported", "\"mysql\" não é suportado"},
      {"postgresql://hox:s3cr3t@127.0.0.1/hox", "HOX_DB_PASSWORD", "HOX_DB_PASSWORD"},
      {"postgresql://", "needs a host", "servidor"},
      {"postgresql://hox@127.0.0.1", "needs a host and a database", "nome do banco"},
      {"postgresql://hox@127.0.0.1:5432/", "needs a host and a database", "nome do banco"},
      {"postgresql://hox@127.0.0.1/a/b", "needs a host and a database", "nome do banco"},
      {"postgresql:///hox", "needs a host", "servidor"},
      {"postgresql://hox@127.0.0.1/hox?password=s3cr3t", "schema=name", "schema=nome"},
      {"postgresql://hox@127.0.0.1/hox?host=elsewhere", "schema=name", "schema=nome"},
      {"postgresql://hox@127.0.0.1/hox?sslmode=require%20password=s3cr3t", "without blanks",
       "sem espaços"},
      {"postgresql://hox@127.0.0.1/hox?sslrootcert=/etc/a'b", "without blanks", "sem espaços"},
      {"postgresql://hox@127.0.0.1/hox?application_name=a;b", "without blanks", "sem espaços"},
      {"postgresql://hox@127.0.0.1/hox?connect_timeout=", "without blanks", "sem espaços"},
      {"postgresql://hox@127.0.0.1/hox?schema=x;drop", "schema=name", "schema=nome"},
      {"postgresql://hox@127.0.0.1/hox?schema=a%20b", "schema=name", "schema=nome"},
      {"postgresql://hox@127.0.0.1/hox?schema=Upper", "schema=name", "schema=nome"},
      {"postgresql://hox@127.0.0.1:port/hox", "malformed", "inválido"},
      {"postgresql://hox@127.0.0.1,127.0.0.2:port/hox", "malformed", "inválido"},
      {"postgresql://hox@127.0.0.1,,127.0.0.2/hox", "needs a host", "servidor"},
      {"postgresql://hox@127.0.0.1,/hox", "needs a host", "servidor"},
      {"postgresql://hox:s3cr3t@127.0.0.1,127.0.0.2/hox", "HOX_DB_PASSWORD", "HOX_DB_PASSWORD"},
      {"postgresql://hox@127.0.0.1,other@127.0.0.2/hox", "malformed", "inválido"},
      {"postgresql://hox@127.0.0.1/hox#s3cr3t", "malformed", "inválido"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      DatabaseLocation::parse(QString::fromUtf8(c.text));
      ADD_FAILURE() << "accepted";
    } catch (const DatabaseError& refused) {
      const QString message = QString::fromUtf8(refused.what());
      EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << refused.what();
      EXPECT_TRUE(refused.userMessage().contains(QString::fromUtf8(c.userMessage)))
          << refused.userMessage().toStdString();
      EXPECT_FALSE(message.contains("s3cr3t") || refused.userMessage().contains("s3cr3t"));
    }
  }
}

}  // namespace
