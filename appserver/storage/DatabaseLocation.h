#pragma once
// Where the database lives: an SQLite file path, or a PostgreSQL URL of the form
// postgresql://user@host[:port]/database[?schema=name]. The optional schema keeps the tables
// of one installation (or one test) apart inside a shared database. A password never goes in
// the URL, which shows in the process list: it comes from HOX_DB_PASSWORD, or libpq's
// PGPASSWORD or ~/.pgpass.

#include <QString>

namespace appserver::storage {

enum class Engine { Sqlite, Postgres };

struct DatabaseLocation {
  Engine engine = Engine::Sqlite;
  QString sqlitePath;  // SQLite only
  QString host;        // PostgreSQL only, from here on
  int port = 5432;
  QString user;
  QString database;
  QString schema;  // empty: the server's default search path

  // Reads a location; throws StorageError for a malformed URL or one with a password.
  static DatabaseLocation parse(const QString& text);
  // The location as the logs show it.
  QString displayText() const;
};

}  // namespace appserver::storage
