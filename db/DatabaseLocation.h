#pragma once
// Where the database lives: an SQLite file path, or a PostgreSQL URL of the form
// postgresql://user@host[:port][,host[:port]...]/database[?schema=name&libpq-option=value...].
// Several servers are tried in their order, as libpq does (with target_session_attrs, until
// one of the kind wanted answers). The servers and libpq's options for TLS, timeouts and the
// kind of server wanted (sslmode, sslrootcert, connect_timeout, target_session_attrs, ...) go
// to libpq unchanged. Surrounding blanks are dropped (a location from a settings file or the
// environment often carries some). The optional schema keeps the tables of one installation
// (or one test) apart inside a shared database. A password never goes in the URL, which
// shows in the process list: it comes from HOX_DB_PASSWORD, or libpq's PGPASSWORD or
// ~/.pgpass.

#include <QList>
#include <QString>
#include <utility>

#include "db/DbExport.h"

namespace hoxdb {

enum class Engine { Sqlite, Postgres };

struct PostgresServer {
  QString host;
  int port = 5432;
  bool operator==(const PostgresServer&) const = default;
};

struct DB_EXPORT DatabaseLocation {
  Engine engine = Engine::Sqlite;
  QString sqlitePath;  // SQLite only
  QList<PostgresServer> servers;  // PostgreSQL only, from here on; at least one
  QString user;
  QString database;
  QString schema;  // empty: the server's default search path
  // libpq's own options from the URL, in its order; they come after the layer's defaults
  // (connect_timeout=5), so that the URL's win.
  QList<std::pair<QString, QString>> libpqOptions;

  // Reads a location. Throws DatabaseError for an empty text, another scheme, a malformed URL,
  // an option that is neither schema nor one of libpq's that the layer passes on, a value
  // with blanks, quotes or ";", and a URL with a password (never repeated in the message).
  static DatabaseLocation parse(const QString& text);
  // The location as logs and messages show it (never a password).
  QString displayText() const;
};

}  // namespace hoxdb
