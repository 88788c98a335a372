#pragma once
// The history of the company parameters: one row per changed column of every stored change,
// written in the transaction of the save, and read back newest first by GetHistorico.
//
// Values are kept as text: a text column as stored, the float VRMINDEPBEM as the shortest
// decimal text that reads back to the same double ("150.25", "0.1", "1e-07"), a null value
// as the empty text. Moments are UTC in ISO 8601 with microseconds,
// "2026-12-18T18:27:51.123456Z", which sort as text in time order.

#include <QString>
#include <optional>

#include "appserver/net/SessionIdentity.h"
#include "db/Connection.h"
#include "hox00400/shared/ParamEmpresaColumns.h"
#include "hox00400/shared/ParametroGestaoRemote.h"
#include "wire/JsonText.h"
#include "wire/Packet.h"

namespace appserver::rdm {

using hox00400::remote::kHistoryPageSize;

// The history text of one value of a column.
QString historyText(ParamEmpresaColumn column, const QVariant& value);

// The current moment as the history writes it.
QString historyMoment();

// Collects the history rows of the changes of one save, all with the same moment and
// author, and writes them with one statement.
class ParamEmpresaHistory {
 public:
  ParamEmpresaHistory(const SessionIdentity& author, QString moment);

  // Adds a row for each stored column (the key aside) whose text differs between `original`
  // (null for an insert: every before is empty) and `current`.
  void addChange(const ParamEmpresaValues* original, const ParamEmpresaValues& current);
  // Writes the rows collected; nothing when there are none. Throws hoxdb::DatabaseError.
  void write(hoxdb::Connection& connection) const;
  // The company of the first row collected; empty when there is none.
  QString firstCompany() const { return entries_.isEmpty() ? QString() : entries_.first().cdEmpresa; }

 private:
  struct Entry {
    QString cdEmpresa;
    int sequence;
    ParamEmpresaColumn column;
    QString before;
    QString after;
  };
  const SessionIdentity& author_;
  QString moment_;
  QList<Entry> entries_;
  int changes_ = 0;
};

// True when the history holds rows of `cdEmpresa` written at `moment` for the client at
// `peer`: the save that wrote them was committed. Throws hoxdb::DatabaseError.
bool historyOfSaveStored(hoxdb::Connection& connection, const QString& cdEmpresa,
                         const QString& moment, const QString& peer);

// Where a page of the history starts: the newest row (no moment), the rows older than a
// moment, or the rows after one row, given by its moment and sequence.
struct HistoryCursor {
  QString moment;
  std::optional<int> sequence;
};

// GetHistorico's "before": "", a moment as the history writes them, or a moment and a row's
// sequence, "2026-12-18T18:27:51.123456Z/17". Nothing when the text is none of these.
std::optional<HistoryCursor> parseHistoryCursor(const QString& text);

// Up to kHistoryPageSize rows of the company's history, newest first, from `after` on. A page
// never splits the rows of one moment unless it holds no other moment. Throws
// hoxdb::DatabaseError.
wire::JsonText readParamEmpresaHistory(hoxdb::Connection& connection, const QString& cdEmpresa,
                                       const HistoryCursor& after);

}  // namespace appserver::rdm
