#include "hox00400/server/RdmParametroGestao.h"

#include <QLoggingCategory>

#include "db/DatabaseError.h"
#include "wire/RpcFault.h"
#include "hox00400/server/ParamEmpresaDelta.h"
#include "hox00400/server/ParamEmpresaHistory.h"
#include "hox00400/server/ParamEmpresaWriter.h"
#include "hox00400/server/ParametroGestaoMessages.h"
#include "hox00400/server/ParametroGestaoQueries.h"
#include "hox00400/shared/ParametroGestaoRemote.h"
#include "wire/ServerResult.h"

namespace appserver::rdm {

namespace {

Q_LOGGING_CATEGORY(lcRdm, "hox.rdm")

namespace remote = hox00400::remote;

// A lost connection is left out of this log; other failures are logged with the method's name.
// Either way the user reads only `message`.
wire::JsonText refusedAfterDatabaseError(const char* method, const hoxdb::DatabaseError& error,
                                         const QString& message) {
  if (!error.connectionLost()) qCWarning(lcRdm, "%s: database error: %s", method, error.what());
  return wire::writeServerResult(wire::ServerResult::refused(message));
}

// Runs a read and answers its result; a database failure is logged and refused.
template <class Read>
wire::JsonText answerRead(hoxdb::Connection& connection, const char* method, Read read) {
  try {
    return connection.read(read);
  } catch (const hoxdb::DatabaseError& error) {
    return refusedAfterDatabaseError(method, error, messages::databaseReadError());
  }
}

wire::JsonText getEmpresa(const MethodContext& context, const QJsonArray& params) {
  const QString cdEmpresa = params.at(0).toString();
  return answerRead(context.connection, remote::kGetEmpresa,
                    [&] { return readParamEmpresa(context.connection, cdEmpresa); });
}

wire::JsonText getMaskJaCad(const MethodContext& context, const QJsonArray& params) {
  const QString cdEmpresa = params.at(0).toString();
  return answerRead(context.connection, remote::kGetMaskJaCad,
                    [&] { return readMaskJaCad(context.connection, cdEmpresa); });
}

wire::JsonText getTipoForn(const MethodContext& context, const QJsonArray& params) {
  const QString cdTipoForn = params.at(0).toString();
  const QString selector = params.at(1).toString();
  return answerRead(context.connection, remote::kGetTipoForn,
                    [&] { return readTipoForn(context.connection, cdTipoForn, selector); });
}

wire::JsonText answerAfterFailedCommit(const MethodContext& context,
                                       const hoxdb::DatabaseError& error,
                                       const SaveAttempt& attempt) {
  // The COMMIT may have been carried out before its answer was lost: the answer to the client
  // says what happened, found out from the database once it can be reached.
  qCWarning(lcRdm, "SetParamEmpresa: the commit of a save failed (%s); finding out whether it "
                   "was stored", error.what());
  const std::optional<bool> stored = findSaveOutcome(context.connection, attempt, context.session);
  if (!stored) {
    qCWarning(lcRdm, "SetParamEmpresa: whether the save of %s at %s was stored cannot be told",
              qPrintable(attempt.company), qPrintable(attempt.moment));
    return wire::writeServerResult(wire::ServerResult::refused(messages::saveOutcomeUnknown()));
  }
  qCWarning(lcRdm, "SetParamEmpresa: the save of %s at %s was %s", qPrintable(attempt.company),
            qPrintable(attempt.moment), *stored ? "stored" : "not stored");
  if (*stored) return wire::writeServerResult(wire::ServerResult::success({}));
  return wire::writeServerResult(wire::ServerResult::refused(messages::databaseWriteError()));
}

wire::JsonText setParamEmpresa(const MethodContext& context, const QJsonArray& params) {
  const QList<ParamEmpresaChange> changes = readParamEmpresaDelta(params.at(0));
  SaveAttempt attempt{.moment = historyMoment()};
  try {
    // Runs again on a new connection when the old one was found lost before the transaction
    // began, so it takes a copy of the changes each time.
    const std::optional<SaveRefusal> refusal = context.connection.write([&] {
      return applyParamEmpresaChanges(context.connection, changes, context.session, attempt);
    });
    if (refusal)
      return wire::writeServerResult(
          wire::ServerResult::refused(refusal->message, refusal->kind, refusal->conflictToo));
    return wire::writeServerResult(wire::ServerResult::success({}));
  } catch (const hoxdb::DatabaseError& error) {
    if (attempt.commitSent) return answerAfterFailedCommit(context, error, attempt);
    return refusedAfterDatabaseError(remote::kSetParamEmpresa, error,
                                     messages::databaseWriteError());
  }
}

wire::JsonText getHistorico(const MethodContext& context, const QJsonArray& params) {
  const QString cdEmpresa = params.at(0).toString();
  // "before" left out is the empty text: the newest page.
  const std::optional<HistoryCursor> after = parseHistoryCursor(params.at(1).toString());
  if (!after)
    throw wire::RpcFault(wire::rpc::kInvalidParams,
                         QStringLiteral("GetHistorico: \"before\" must be empty, a moment like "
                                        "2026-12-18T18:27:51.123456Z or a moment and a row's "
                                        "sequence like 2026-12-18T18:27:51.123456Z/17"));
  return answerRead(context.connection, remote::kGetHistorico,
                    [&] { return readParamEmpresaHistory(context.connection, cdEmpresa, *after); });
}

// Describes a required text argument; an optional one is written out with a third value of true,
// as `before` is.
Argument text(const char* name) {
  return {QString::fromLatin1(name), ArgumentKind::Text};
}

// The company a read names first.
QStringList firstArgument(const QJsonArray& params) {
  return {params.at(0).toString()};
}

// Every company that a change log touches: the stored record's and the new one's.
QStringList companiesOfDelta(const QJsonArray& params) {
  QStringList companies;
  for (const ParamEmpresaChange& change : readParamEmpresaDelta(params.at(0))) {
    // An inserted row has only a new company and a deleted one only a stored company. A modified
    // row gives both, which matters when they differ: a change from 01 to 02 names both companies,
    // even though updateRule refuses it.
    if (change.kind != wire::ChangeKind::Inserted)
      companies.append(change.original[CDEMPRESA].toString());
    if (change.kind != wire::ChangeKind::Deleted)
      companies.append(change.current[CDEMPRESA].toString());
  }
  // An ordinary update has the same code on both sides, so 01 and 01 become a single 01.
  companies.removeDuplicates();
  return companies;
}

}  // namespace

// The order of the arguments must match the positions the handlers read: `selector` has to stay
// second for getTipoForn. The save is the one entry with write access, and the one whose companies
// have to be gathered from a delta and not from its first argument.
ServerObject parametroGestaoServerObject() {
  const auto name = [](const char* method) { return QString::fromLatin1(method); };
  return {
      name(remote::kServerName),
      {
          {name(remote::kGetEmpresa), {text("cdEmpresa")}, Access::Read, getEmpresa, firstArgument},
          {name(remote::kGetMaskJaCad),
           {text("cdEmpresa")},
           Access::Read,
           getMaskJaCad,
           firstArgument},
          // The supplier types are shared by every company: any user may look them up.
          {name(remote::kGetTipoForn),
           {text("cdTipoForn"), text("selector")},
           Access::Read,
           getTipoForn},
          {name(remote::kSetParamEmpresa),
           {{QStringLiteral("delta"), ArgumentKind::Value}},
           Access::Write,
           setParamEmpresa,
           companiesOfDelta},
          {name(remote::kGetHistorico),
           {text("cdEmpresa"), {QStringLiteral("before"), ArgumentKind::Text, true}},
           Access::Read,
           getHistorico,
           firstArgument},
      }};
}

}  // namespace appserver::rdm
