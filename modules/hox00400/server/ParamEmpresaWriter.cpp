#include "hox00400/server/ParamEmpresaWriter.h"

#include "db/WriteTransaction.h"
#include "hox00400/server/ParamEmpresaHistory.h"
#include "hox00400/server/ParamEmpresaRules.h"
#include "hox00400/server/ParametroGestaoMessages.h"
#include "hox00400/server/ParametroGestaoQueries.h"
#include "hox00400/shared/ParametroGestaoSql.h"

#include <QDeadlineTimer>
#include <QThread>

namespace appserver::rdm {

namespace {

const QString kInsert = QString::fromLatin1(hox00400::sql::kInsertParamEmpresa);
// The update compares every stored column with the values the client loaded.
const QString kUpdate = QString::fromLatin1(hox00400::sql::kUpdateParamEmpresa);

// Whether the stored row still holds the values the client loaded: the update's own condition.
const QString kStoredUnchanged = QStringLiteral("SELECT 1 FROM PARAMEMPRESA") +
                                 kUpdate.mid(kUpdate.indexOf(QLatin1String(" WHERE ")));
const QString kStoredRecord = QString::fromLatin1(hox00400::sql::kParamEmpresaExists);

bool sameValue(const QVariant& a, const QVariant& b) {
  return a.isNull() == b.isNull() && (a.isNull() || a == b);
}

// A supplier type is optional: the empty text is stored as NULL, which the foreign key
// accepts.
void normalise(ParamEmpresaValues& values) {
  if (!values[CDTIPOFORN].isNull() && values[CDTIPOFORN].toString().isEmpty())
    values[CDTIPOFORN] = QVariant();
}

QVariantList storedValues(const ParamEmpresaValues& values, bool withKey) {
  QVariantList list;
  for (const ParamEmpresaColumn column : kStoredColumns)
    if (withKey || column != CDEMPRESA) list.append(values[column]);
  return list;
}

QString keyOf(const ParamEmpresaValues& values) {
  return values[CDEMPRESA].toString();
}

SaveRefusal conflict(const QString& message) {
  return {message, wire::RefusalKind::Conflict, false};
}

// A rule refusal of an insert; it says whether another user has stored the company's record
// meanwhile.
SaveRefusal insertRefused(hoxdb::Connection& connection, const ParamEmpresaValues& current,
                          const QString& message) {
  return {message, wire::RefusalKind::Rule,
          connection.exec(kStoredRecord, {keyOf(current)}).next()};
}

// A rule refusal of an update; it says whether the stored row still holds the values the
// client loaded.
SaveRefusal updateRefused(hoxdb::Connection& connection, const ParamEmpresaValues& original,
                          const QString& message) {
  return {message, wire::RefusalKind::Rule,
          !connection.exec(kStoredUnchanged, storedValues(original, true)).next()};
}

std::optional<SaveRefusal> insertRow(hoxdb::Connection& connection,
                                     const ParamEmpresaValues& current) {
  std::optional<QString> refusal = checkUnstoredColumns(nullptr, current);
  if (!refusal) refusal = checkParamEmpresa(current);
  if (refusal) return insertRefused(connection, current, *refusal);
  // An existing record fails the primary key, an unknown company or supplier type the
  // foreign keys: applyParamEmpresaChanges tells them apart.
  connection.exec(kInsert, storedValues(current, true));
  return std::nullopt;
}

// The rules of an update, those of the record's values checked on what the change touches.
std::optional<QString> updateRule(hoxdb::Connection& connection, const ParamEmpresaChange& change) {
  const ParamEmpresaValues& original = change.original;
  const ParamEmpresaValues& current = change.current;
  if (!sameValue(original[CDEMPRESA], current[CDEMPRESA])) return messages::companyCodeChanged();
  if (auto refusal = checkUnstoredColumns(&original, current)) return refusal;
  if (auto refusal = checkParamEmpresa(current, &original)) return refusal;
  // A mask that classifications were coded with stays as it is.
  if (!sameValue(original[CDPICTBEM], current[CDPICTBEM]) &&
      countClassificationsWithMask(connection, keyOf(original), original[CDPICTBEM]) > 0)
    return messages::maskInUse();
  return std::nullopt;
}

std::optional<SaveRefusal> updateRow(hoxdb::Connection& connection,
                                     const ParamEmpresaChange& change) {
  const ParamEmpresaValues& original = change.original;
  if (auto refusal = updateRule(connection, change))
    return updateRefused(connection, original, *refusal);
  const hoxdb::Rows query =
      connection.exec(kUpdate, storedValues(change.current, false) + storedValues(original, true));
  if (query.numRowsAffected() != 1)
    return conflict(messages::companyChangedByOtherUser(keyOf(original)));
  return std::nullopt;
}

std::optional<SaveRefusal> applyChange(hoxdb::Connection& connection,
                                       const ParamEmpresaChange& change,
                                       ParamEmpresaHistory& history) {
  switch (change.kind) {
    case wire::ChangeKind::Inserted:
      if (auto refusal = insertRow(connection, change.current)) return refusal;
      history.addChange(nullptr, change.current);
      return std::nullopt;
    case wire::ChangeKind::Modified:
      // The stored row held the original values: the update's condition made sure of it.
      if (auto refusal = updateRow(connection, change)) return refusal;
      history.addChange(&change.original, change.current);
      return std::nullopt;
    case wire::ChangeKind::Deleted:
      // The screen never deletes a company's parameters; nor may another client.
      return SaveRefusal{messages::recordDeleteRefused()};
  }
  return std::nullopt;
}

// Applies the changes in one transaction; `failed` is the change being applied when a
// statement fails.
std::optional<SaveRefusal> applyInTransaction(hoxdb::Connection& connection,
                                          const QList<ParamEmpresaChange>& changes,
                                          const SessionIdentity& author, SaveAttempt& attempt,
                                          const ParamEmpresaChange*& failed) {
  hoxdb::WriteTransaction transaction(connection);
  ParamEmpresaHistory history(author, attempt.moment);
  for (const ParamEmpresaChange& change : changes) {
    failed = &change;
    try {
      if (auto refusal = applyChange(connection, change, history)) return refusal;
    } catch (const hoxdb::DatabaseError& error) {
      // Two inserts of the same company, or an insert for a company that has its record.
      if (change.kind == wire::ChangeKind::Inserted &&
          connection.dialect().isUniqueViolation(error.sqlError()))
        return conflict(messages::companyInsertedByOtherUser(keyOf(change.current)));
      throw;
    }
  }
  failed = nullptr;
  history.write(connection);
  attempt.company = history.firstCompany();
  attempt.commitSent = true;
  transaction.commit();
  return std::nullopt;
}

}  // namespace

std::optional<SaveRefusal> applyParamEmpresaChanges(hoxdb::Connection& connection,
                                                QList<ParamEmpresaChange> changes,
                                                const SessionIdentity& author,
                                                SaveAttempt& attempt) {
  for (ParamEmpresaChange& change : changes) {
    normalise(change.original);
    normalise(change.current);
  }
  const ParamEmpresaChange* failed = nullptr;
  try {
    attempt.commitSent = false;
    return applyInTransaction(connection, changes, author, attempt, failed);
  } catch (const hoxdb::DatabaseError& error) {
    // The transaction has been rolled back. A change that names a company or supplier type
    // that is not stored (a foreign key, or a code too long for its column) is refused with
    // its reason; any other failure, or one of these checks failing too, goes on as it was.
    if (!failed || error.connectionLost()) throw;
    std::optional<QString> refusal;
    try {
      refusal = checkReferences(connection, failed->current);
    } catch (const hoxdb::DatabaseError&) {
      throw error;
    }
    if (refusal) return SaveRefusal{*refusal};
    throw;
  }
}

std::optional<bool> findSaveOutcome(hoxdb::Connection& connection, const SaveAttempt& attempt,
                                    const SessionIdentity& author) {
  // A save that changed no column wrote no history: nothing tells whether it committed.
  if (attempt.company.isEmpty()) return std::nullopt;
  // The database may be restarting: it is given a few seconds to come back.
  constexpr int kComeBackMs = 10000;
  constexpr int kRetryMs = 250;
  const QDeadlineTimer deadline(kComeBackMs);
  for (;;) {
    try {
      return connection.read([&] {
        return historyOfSaveStored(connection, attempt.company, attempt.moment, author.peer);
      });
    } catch (const hoxdb::DatabaseError& error) {
      if (!error.connectionLost() || deadline.hasExpired()) return std::nullopt;
      QThread::msleep(kRetryMs);
    }
  }
}

}  // namespace appserver::rdm
