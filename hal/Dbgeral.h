#pragma once
// The host's data module: the one database connection that the host and its screens share.
// The connection components name that connection for the queries that run over it, whichever
// access path (ADO or InterBase) a query is set up for. Locations, opening, timeouts and
// recovery after the database restarts are the database layer's (db/).

#include <QString>
#include <memory>

#include "db/Connection.h"
#include "hal/HalExport.h"
#include "vcl/Classes.h"

// A component that stands for the data module's open connection.
class HAL_EXPORT TCustomConnection : public TComponent {
 public:
  TCustomConnection(TComponent* owner, hoxdb::Connection& connection);
  const QString& ConnectionName() const { return connection_.name(); }
  // The connection of the database layer, which queries run on.
  hoxdb::Connection& DbConnection() const { return connection_; }
  bool Connected() const;

 private:
  hoxdb::Connection& connection_;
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
  hoxdb::Connection& DbConnection() const { return defaultDatabase_->DbConnection(); }

 private:
  TIBDatabase* defaultDatabase_;
};

// The host's data module, named "dtmDBGeral". It opens the database at `location`: an SQLite
// file path (which must exist), or a URL postgresql://user@host:port/database[?schema=name]
// (the password, when the server asks for one, comes from the environment variable
// HOX_DB_PASSWORD). Raises Exception with a message for the user when the location is not
// usable or the database cannot be opened. The connection closes when the data module is
// destroyed.
class HAL_EXPORT TdtmDBGeral : public TComponent {
 public:
  TdtmDBGeral(TComponent* owner, const QString& location);
  ~TdtmDBGeral() override;

  const hoxdb::DatabaseLocation& Location() const { return connection_->location(); }
  const QString& ConnectionName() const { return connection_->name(); }
  hoxdb::Connection& DbConnection() const { return *connection_; }

  TADOConnection* adcGeral = nullptr;
  TIBDatabase* dtbGeral = nullptr;
  TIBTransaction* ibtGeral = nullptr;

 private:
  std::unique_ptr<hoxdb::Connection> connection_;
};

// The host's data module while it exists; nullptr otherwise.
extern HAL_EXPORT TdtmDBGeral* dtmDBGeral;
