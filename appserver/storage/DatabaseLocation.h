#pragma once
// Where the database lives: an SQLite file path, or a PostgreSQL URL of the form
// postgresql://user[:password]@host[:port]/database[?schema=name]. The optional schema keeps
// the tables of one installation (or one test) apart inside a shared database.

#include <QString>

namespace appserver::storage {

enum class Engine { Sqlite, Postgres };

struct DatabaseLocation {
  Engine engine = Engine::Sqlite;
  QString sqlitePath;  // SQLite only
  QString host;        // PostgreSQL only, from here on
  int port = 5432;
  QString user;
  QString password;  // may be empty: libpq then reads PGPASSWORD or ~/.pgpass
  QString database;
  QString schema;  // empty: the server's default search path

  // Reads a location; throws StorageError for a malformed URL.
  static DatabaseLocation parse(const QString& text);
  // The location for logs: the password is never shown.
  QString displayText() const;
};

}  // namespace appserver::storage
