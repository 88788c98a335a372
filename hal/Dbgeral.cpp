/*
 * Opens the host's database connection and publishes it through dtmDBGeral. The data module owns
 * the connection, while its three components merely refer to it, directly or through dtbGeral, so
 * they must be destroyed first.
 */
#include "hal/Dbgeral.h"

#include <atomic>

#include "vcl/SysUtils.h"

TdtmDBGeral* dtmDBGeral = nullptr;

namespace {

QString NextConnectionName() {
  static std::atomic<int> serial{0};
  // Counts up before use, so the names run "dtmDBGeral#1", "dtmDBGeral#2" and do not repeat when a
  // data module is created again.
  return QStringLiteral("dtmDBGeral#%1").arg(++serial);
}

// The host opens only a database that exists: a missing SQLite file would become an empty
// database without any table.
std::unique_ptr<hoxdb::Connection> OpenConnection(const QString& location) {
  try {
    return std::make_unique<hoxdb::Connection>(hoxdb::DatabaseLocation::parse(location),
                                               NextConnectionName(),
                                               hoxdb::Connection::Missing::Refuse);
  } catch (const hoxdb::DatabaseError& error) {
    // The technical text goes to the log, the user's text into the exception.
    qWarning("hal: %s", error.what());
    throw Exception(error.userMessage());
  }
}

}  // namespace

TCustomConnection::TCustomConnection(TComponent* owner, hoxdb::Connection& connection)
    : TComponent(owner), connection_(connection) {}

bool TCustomConnection::Connected() const {
  return connection_.isOpen();
}

TIBTransaction::TIBTransaction(TComponent* owner, TIBDatabase* defaultDatabase)
    : TComponent(owner), defaultDatabase_(defaultDatabase) {}

// The connection opens in the initializer list, so a failure throws before any component exists
// and leaves dtmDBGeral untouched.
TdtmDBGeral::TdtmDBGeral(TComponent* owner, const QString& location)
    : TComponent(owner), connection_(OpenConnection(location)) {
  SetName(QStringLiteral("dtmDBGeral"));
  adcGeral = new TADOConnection(this, *connection_);
  adcGeral->SetName(QStringLiteral("adcGeral"));
  dtbGeral = new TIBDatabase(this, *connection_);
  dtbGeral->SetName(QStringLiteral("dtbGeral"));
  ibtGeral = new TIBTransaction(this, dtbGeral);
  ibtGeral->SetName(QStringLiteral("ibtGeral"));
  dtmDBGeral = this;
}

TdtmDBGeral::~TdtmDBGeral() {
  // A data module created later may have taken over the pointer; its entry must survive.
  if (dtmDBGeral == this) dtmDBGeral = nullptr;
  // Left to the base destructor, the components would outlive connection_, which is destroyed
  // before the base class, and would hold a dangling reference.
  DestroyComponents();
  adcGeral = nullptr;
  dtbGeral = nullptr;
  ibtGeral = nullptr;
}
