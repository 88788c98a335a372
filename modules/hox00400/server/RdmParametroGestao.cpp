#include "hox00400/server/RdmParametroGestao.h"

#include <QJsonArray>
#include <QLoggingCategory>

#include "hox00400/server/ParamEmpresaDelta.h"
#include "hox00400/server/ParamEmpresaHistory.h"
#include "hox00400/server/ParamEmpresaWriter.h"
#include "hox00400/server/ParametroGestaoMessages.h"
#include "hox00400/server/ParametroGestaoQueries.h"
#include "db/DatabaseError.h"
#include "wire/RpcFault.h"
#include "wire/ServerResult.h"

namespace appserver::rdm {

namespace {

Q_LOGGING_CATEGORY(lcRdm, "hox.rdm")

// Checks the number of arguments and that the first `textCount` are strings.
void requireArguments(const QString& method, const QJsonArray& params, int count, int textCount) {
  if (params.size() != count)
    throw wire::RpcFault(wire::rpc::kInvalidParams,
                         QStringLiteral("%1 takes %2 argument(s), got %3")
                             .arg(method)
                             .arg(count)
                             .arg(params.size()));
  for (int i = 0; i < textCount; ++i)
    if (!params.at(i).isString())
      throw wire::RpcFault(
          wire::rpc::kInvalidParams,
          QStringLiteral("%1: argument %2 must be a string").arg(method).arg(i + 1));
}

const SessionIdentity kAnonymous;

wire::JsonText answer(const wire::ServerResult& result) {
  return wire::writeServerResult(result);
}

wire::JsonText refusedAfterDatabaseError(const QString& method, const hoxdb::DatabaseError& error,
                                         const QString& message) {
  if (!error.connectionLost())
    qCWarning(lcRdm, "%s: database error: %s", qPrintable(method), error.what());
  return answer(wire::ServerResult::refused(message));
}

// Runs a read and answers its record set; a database failure is logged and refused.
template <class Read>
wire::JsonText answerRead(hoxdb::Connection& connection, const QString& method, Read read) {
  try {
    return wire::writeServerResult(connection.read(read));
  } catch (const hoxdb::DatabaseError& error) {
    return refusedAfterDatabaseError(method, error, messages::databaseReadError());
  }
}

}  // namespace

RdmParametroGestao::RdmParametroGestao(hoxdb::Connection& connection)
    : connection_(connection), session_(&kAnonymous) {}

wire::JsonText RdmParametroGestao::call(const QString& method, const QJsonArray& params) {
  if (method == QLatin1String("GetEmpresa")) return getEmpresa(params);
  if (method == QLatin1String("GetMaskJaCad")) return getMaskJaCad(params);
  if (method == QLatin1String("GetTipoForn")) return getTipoForn(params);
  if (method == QLatin1String("SetParamEmpresa")) return setParamEmpresa(params);
  if (method == QLatin1String("GetHistorico")) return getHistorico(params);
  throw wire::RpcFault(
      wire::rpc::kMethodNotFound,
      QStringLiteral("%1 has no method %2").arg(kParametroGestaoServerName, method));
}

wire::JsonText RdmParametroGestao::getEmpresa(const QJsonArray& params) {
  requireArguments(QStringLiteral("GetEmpresa"), params, 1, 1);
  const QString cdEmpresa = params.at(0).toString();
  return answerRead(connection_, QStringLiteral("GetEmpresa"),
                    [&] { return readParamEmpresa(connection_, cdEmpresa); });
}

wire::JsonText RdmParametroGestao::getMaskJaCad(const QJsonArray& params) {
  requireArguments(QStringLiteral("GetMaskJaCad"), params, 1, 1);
  const QString cdEmpresa = params.at(0).toString();
  return answerRead(connection_, QStringLiteral("GetMaskJaCad"),
                    [&] { return readMaskJaCad(connection_, cdEmpresa); });
}

wire::JsonText RdmParametroGestao::getTipoForn(const QJsonArray& params) {
  requireArguments(QStringLiteral("GetTipoForn"), params, 2, 2);
  const QString cdTipoForn = params.at(0).toString();
  const QString selector = params.at(1).toString();
  return answerRead(connection_, QStringLiteral("GetTipoForn"),
                    [&] { return readTipoForn(connection_, cdTipoForn, selector); });
}

wire::JsonText RdmParametroGestao::setParamEmpresa(const QJsonArray& params) {
  requireArguments(QStringLiteral("SetParamEmpresa"), params, 1, 0);
  const QList<ParamEmpresaChange> changes = readParamEmpresaDelta(params.at(0));
  try {
    // Runs again on a new connection when the old one was found lost before the transaction
    // began, so it takes a copy of the changes each time.
    const std::optional<QString> refusal = connection_.write(
        [&] { return applyParamEmpresaChanges(connection_, changes, *session_); });
    if (refusal) return answer(wire::ServerResult::refused(*refusal));
    return answer(wire::ServerResult::success({}));
  } catch (const hoxdb::DatabaseError& error) {
    return refusedAfterDatabaseError(QStringLiteral("SetParamEmpresa"), error,
                                     messages::databaseWriteError());
  }
}

wire::JsonText RdmParametroGestao::getHistorico(const QJsonArray& params) {
  const QString method = QStringLiteral("GetHistorico");
  if (params.size() == 2)
    requireArguments(method, params, 2, 2);
  else
    requireArguments(method, params, 1, 1);
  const QString cdEmpresa = params.at(0).toString();
  const QString before = params.at(1).toString();
  return answerRead(connection_, method,
                    [&] { return readParamEmpresaHistory(connection_, cdEmpresa, before); });
}

RemoteDataModuleFactory parametroGestaoFactory(hoxdb::ConnectionProvider& connections) {
  return [&connections]() -> std::unique_ptr<RemoteDataModule> {
    return std::make_unique<RdmParametroGestao>(connections.connectionForThisThread());
  };
}

WorkerHooks parametroGestaoWorkerHooks(hoxdb::ConnectionProvider& connections) {
  return {[&connections] { connections.openForThisThread(); },
          [&connections] { connections.closeForThisThread(); }};
}

}  // namespace appserver::rdm
