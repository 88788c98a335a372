#pragma once
// The host's data module: the one database connection that the host and its screens share.
// The connection components name that connection for the queries that run over it, whichever
// access path (ADO or InterBase) a query is set up for.

#include <QSqlDatabase>
#include <QString>

#include "Classes.h"
#include "HalExport.h"

// Where the database is, read from a location text: an SQLite file path, or a URL
// postgresql://user@host:port/database[?schema=name] (the schema a plain lower-case name).
// Raises Exception for a text that names neither, and for a URL that holds a password.
struct HAL_EXPORT TDatabaseLocation {
  QString Driver;    // the QtSql driver: "QSQLITE" or "QPSQL"
  QString FileName;  // SQLite
  QString UserName;  // PostgreSQL, from here on
  QString HostName;
  int Port = 5432;
  QString DatabaseName;
  QString SchemaName;  // empty: the server's default search path
  // The location as users may see it: the file, or user@host:port/database.
  QString DisplayText() const;
};
HAL_EXPORT TDatabaseLocation ParseDatabaseLocation(const QString& location);

// A component that stands for an open QtSql connection, by its connection name.
class HAL_EXPORT TCustomConnection : public TComponent {
 public:
  TCustomConnection(TComponent* owner, const QString& connectionName);
  const QString& ConnectionName() const { return connectionName_; }
  // The connection itself; invalid once the connection has been removed.
  QSqlDatabase Database() const;
  bool Connected() const;

 private:
  QString connectionName_;
};

// The ADO access path to the connection.
class HAL_EXPORT TADOConnection : public TCustomConnection {
 public:
  using TCustomConnection::TCustomConnection;
};

// The InterBase access path to the connection.
class HAL_EXPORT TIBDatabase : public TCustomConnection {
 public:
  using TCustomConnection::TCustomConnection;
};

// The transaction that InterBase queries run in; it works on its default database.
class HAL_EXPORT TIBTransaction : public TComponent {
 public:
  TIBTransaction(TComponent* owner, TIBDatabase* defaultDatabase);
  TIBDatabase* DefaultDatabase() const { return defaultDatabase_; }
  const QString& ConnectionName() const { return defaultDatabase_->ConnectionName(); }
  QSqlDatabase Database() const { return defaultDatabase_->Database(); }

 private:
  TIBDatabase* defaultDatabase_;
};

// The host's data module, named "dtmDBGeral". It opens the database at `location`: an SQLite
// file path, or a URL postgresql://user@host:port/database[?schema=name] (the password, when the
// server asks for one, comes from the environment variable HOX_DB_PASSWORD). Raises Exception with
// a message for the user when the database cannot be opened. The connection closes when the
// data module is destroyed.
class HAL_EXPORT TdtmDBGeral : public TComponent {
 public:
  TdtmDBGeral(TComponent* owner, const QString& location);
  ~TdtmDBGeral() override;

  const TDatabaseLocation& Location() const { return location_; }
  const QString& ConnectionName() const { return connectionName_; }
  QSqlDatabase Database() const;

  TADOConnection* adcGeral = nullptr;
  TIBDatabase* dtbGeral = nullptr;
  TIBTransaction* ibtGeral = nullptr;

 private:
  QString connectionName_;
  TDatabaseLocation location_;
};

// The host's data module while it exists; nullptr otherwise.
extern HAL_EXPORT TdtmDBGeral* dtmDBGeral;
