// The fixture module's server part: the server object "HOX99901.rdmEco" with one write,
// GravaEco(text), which stores the text in table ECO and answers a record set with one field,
// TXECO, holding the text as stored. It proves that a module's server part reaches the server
// by registering itself.

#include <QLoggingCategory>

#include "appserver/parts/ServerPartCatalog.h"
#include "db/DatabaseError.h"
#include "db/WriteTransaction.h"
#include "modules/hox99901/shared/EcoRemote.h"
#include "wire/Packet.h"
#include "wire/ServerResult.h"

namespace hox99901 {

namespace {

Q_LOGGING_CATEGORY(lcEco, "hox.eco")

using namespace appserver;

const QString kInsertEco = QStringLiteral("INSERT INTO ECO (TXECO) VALUES (?) RETURNING TXECO");

QList<storage::SchemaStep> ecoSchema() {
  return {{{QStringLiteral("CREATE TABLE ECO (TXECO VARCHAR(%1) NOT NULL)")
                .arg(remote::kMaxEcoLength)}}};
}

wire::JsonText gravaEco(const MethodContext& context, const QJsonArray& params) {
  const QString text = params.at(0).toString();
  try {
    const QString stored = context.connection.write([&] {
      hoxdb::WriteTransaction transaction(context.connection);
      QString value;
      {
        hoxdb::Rows rows = context.connection.exec(kInsertEco, {text});
        if (rows.next()) value = rows.value(0).toString();
      }
      transaction.commit();
      return value;
    });
    wire::RecordSet records;
    records.fields = {{QStringLiteral("TXECO"), wire::FieldKind::Text, remote::kMaxEcoLength, {}}};
    records.rows = {{stored}};
    return wire::writeServerResult(records);
  } catch (const hoxdb::DatabaseError& error) {
    if (!error.connectionLost()) qCWarning(lcEco, "GravaEco: database error: %s", error.what());
    return wire::writeServerResult(
        wire::ServerResult::refused(QStringLiteral("Erro ao gravar no banco de dados.")));
  }
}

ServerPart describeEco() {
  return {QStringLiteral("HOX99901"),
          ecoSchema(),
          {},
          {{QString::fromLatin1(remote::kServerName),
            {{QString::fromLatin1(remote::kGravaEco),
              {{QStringLiteral("texto"), ArgumentKind::Text, false, remote::kMaxEcoLength}},
              Access::Write,
              gravaEco}}}}};
}

const ServerPartRegistration kRegistration(&describeEco);

}  // namespace

}  // namespace hox99901
