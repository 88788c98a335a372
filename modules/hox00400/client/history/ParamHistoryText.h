#pragma once
// How the history window shows one row of a parameter record's history: the moment in local
// time, the user, the label that the parameter screen shows for the column, and the values
// as the screen words them (flags "Sim"/"Não", the method's radio caption, numbers with the
// decimal comma). And the CSV file of what the window shows.

#include <QList>
#include <QString>
#include <QStringList>

#include "wire/Packet.h"

namespace hox00400 {

// One row as shown: data e hora, usuário, endereço, campo, valor anterior, valor novo.
using HistoryLine = QStringList;

// The captions of the grid's columns.
QStringList historyColumnCaptions();
// The widths of the columns but the last at the window's default size (the last takes the
// rest): every caption fits, and so do a moment, a user and an address.
QList<int> historyColumnWidths();
// The status of a grid of `count` rows: "1 alteração.", "14 alterações.".
QString historyCountText(int count);

// A row of GetHistorico's packet (DTALTERACAO, NMUSUARIO, IDVERIFICADO, DSENDERECO, NMCAMPO,
// DSVALORANTERIOR, DSVALORNOVO, NRSEQUENCIA) as the window shows it.
HistoryLine historyLine(const wire::Row& row);

// The label of a stored column on the parameter screen; the column name when unknown.
QString historyFieldLabel(const QString& column);
// A stored value of the column as the screen words it.
QString historyValueText(const QString& column, const QString& value);
// An ISO 8601 UTC moment in local time, "18/12/2026 15:27:51".
QString historyLocalTime(const QString& isoMoment);

// The CSV text of the lines under the captions, as spreadsheets set for Brazil read it:
// UTF-8 with a byte-order mark, ";" between fields, CRLF line ends, fields quoted where
// needed. A field that a spreadsheet would take for a formula (=, +, -, @ first) gets a
// leading apostrophe, so that a user name reported by a client cannot run in a spreadsheet.
QByteArray historyCsv(const QStringList& captions, const QList<HistoryLine>& lines);

}  // namespace hox00400
