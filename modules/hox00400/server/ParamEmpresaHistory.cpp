#include "hox00400/server/ParamEmpresaHistory.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <chrono>

#include "hox00400/shared/ParametroGestaoSql.h"
#include "wire/RecordSetReply.h"

namespace appserver::rdm {

namespace {

// Within one save, rows are numbered so that the newest change comes first and the columns
// of one change come in the record's order when sorted by NRSEQUENCIA descending.
constexpr int kSequenceStride = kParamEmpresaColumnCount + 1;

const QString kInsertRow = QString::fromLatin1(hox00400::sql::kInsertHistoryRow);
const QString kInsertHead = QString::fromLatin1(hox00400::sql::kInsertHistoryHead);
// Rows of one history INSERT: a few statements of a few hundred values each, rather than one
// with a value for every row that a large delta changed.
constexpr qsizetype kHistoryRowsPerStatement = 64;

// The empty text, never SQL NULL: every history column holds text.
QString text(const QString& value) {
  return value.isNull() ? QStringLiteral("") : value;
}

QList<wire::FieldDef> historyFields() {
  using wire::FieldKind;
  return {{QStringLiteral("DTALTERACAO"), FieldKind::Text, 27, {}},
          {QStringLiteral("NMUSUARIO"), FieldKind::Text, 64, {}},
          {QStringLiteral("IDVERIFICADO"), FieldKind::Text, 1, {}},
          {QStringLiteral("DSENDERECO"), FieldKind::Text, 64, {}},
          {QStringLiteral("NMCAMPO"), FieldKind::Text, 20, {}},
          {QStringLiteral("DSVALORANTERIOR"), FieldKind::Text, 40, {}},
          {QStringLiteral("DSVALORNOVO"), FieldKind::Text, 40, {}},
          {QStringLiteral("NRSEQUENCIA"), FieldKind::Text, 11, {}}};
}

// The rows of the page after `cursor`, one more than a page holds.
hoxdb::Rows selectHistoryPage(hoxdb::Connection& connection, const QString& cdEmpresa,
                              const HistoryCursor& cursor, int limit) {
  namespace sql = hox00400::sql;
  static const QString head = QString::fromLatin1(sql::kSelectHistoryHead);
  static const QString order = QString::fromLatin1(sql::kHistoryPageOrder);
  if (cursor.moment.isEmpty()) return connection.exec((head + order).arg(limit), {cdEmpresa});
  if (!cursor.sequence)
    return connection.exec((head + QLatin1String(sql::kHistoryBeforeMoment) + order).arg(limit),
                           {cdEmpresa, cursor.moment});
  return connection.exec((head + QLatin1String(sql::kHistoryAfterRow) + order).arg(limit),
                         {cdEmpresa, cursor.moment, cursor.moment, *cursor.sequence});
}

}  // namespace

QString historyText(ParamEmpresaColumn column, const QVariant& value) {
  if (value.isNull()) return {};
  if (paramEmpresaFields().at(column).kind == wire::FieldKind::Float)
    return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
  return value.toString();
}

std::optional<HistoryCursor> parseHistoryCursor(const QString& text) {
  static const QRegularExpression form(QStringLiteral(
      "\\A(\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{6}Z)(?:/(-?\\d{1,10}))?\\z"));
  if (text.isEmpty()) return HistoryCursor{};
  const QRegularExpressionMatch match = form.match(text);
  if (!match.hasMatch()) return std::nullopt;
  HistoryCursor cursor{match.captured(1), std::nullopt};
  if (match.hasCaptured(2)) {
    bool fits = false;
    cursor.sequence = match.captured(2).toInt(&fits);
    if (!fits) return std::nullopt;
  }
  return cursor;
}

QString historyMoment() {
  using namespace std::chrono;
  const auto now = time_point_cast<microseconds>(system_clock::now());
  const qint64 micros = now.time_since_epoch().count();
  const QDateTime seconds = QDateTime::fromSecsSinceEpoch(micros / 1000000, Qt::UTC);
  return seconds.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
         QStringLiteral(".%1Z").arg(micros % 1000000, 6, 10, QLatin1Char('0'));
}

ParamEmpresaHistory::ParamEmpresaHistory(const SessionIdentity& author, QString moment)
    : author_(author), moment_(std::move(moment)) {}

void ParamEmpresaHistory::addChange(const ParamEmpresaValues* original,
                                    const ParamEmpresaValues& current) {
  const int base = ++changes_ * kSequenceStride;
  for (const ParamEmpresaColumn column : kStoredColumns) {
    if (column == CDEMPRESA) continue;
    const QString before = original ? historyText(column, (*original)[column]) : QString();
    const QString after = historyText(column, current[column]);
    if (before != after)
      entries_.append({current[CDEMPRESA].toString(), base - column, column, before, after});
  }
}

void ParamEmpresaHistory::write(hoxdb::Connection& connection) const {
  const QString verified = author_.verified ? QStringLiteral("S") : QStringLiteral("N");
  for (qsizetype first = 0; first < entries_.size(); first += kHistoryRowsPerStatement) {
    QStringList rows;
    QVariantList values;
    for (const Entry& entry : entries_.mid(first, kHistoryRowsPerStatement)) {
      rows.append(kInsertRow);
      values << entry.cdEmpresa << moment_ << entry.sequence << text(author_.user) << verified
             << text(author_.peer) << paramEmpresaFields().at(entry.column).name
             << text(entry.before) << text(entry.after);
    }
    connection.exec(kInsertHead + rows.join(QStringLiteral(", ")), values);
  }
}

bool historyOfSaveStored(hoxdb::Connection& connection, const QString& cdEmpresa,
                         const QString& moment, const QString& peer) {
  hoxdb::Rows query = connection.exec(
      QStringLiteral("SELECT COUNT(*) FROM PARAMEMPRESAHIST"
                     " WHERE CDEMPRESA = ? AND DTALTERACAO = ? AND DSENDERECO = ?"),
      {cdEmpresa, moment, text(peer)});
  return query.next() && query.value(0).toLongLong() > 0;
}

wire::JsonText readParamEmpresaHistory(hoxdb::Connection& connection, const QString& cdEmpresa,
                                       const HistoryCursor& after) {
  static const wire::RecordSetReplyKind kind(historyFields());
  // One row more than a page tells whether the page ends inside a moment.
  const int limit = kHistoryPageSize + 1;
  hoxdb::Rows rows = selectHistoryPage(connection, cdEmpresa, after, limit);
  // About 90 bytes a row: room for 128 stays under the size from which malloc maps a buffer
  // of its own and unmaps it when freed, which costs page faults on every page.
  wire::RecordSetReply reply(kind, 128 * limit);
  QByteArray moment;  // of the rows since `momentStart`
  wire::RecordSetReply::Mark momentStart;
  while (rows.next()) {
    const QByteArrayView rowMoment = rows.text(0);
    if (reply.rowCount() == kHistoryPageSize) {
      // A client that continues before the last moment shown needs that moment whole; one
      // that continues after the last row reads the rest of a moment longer than a page.
      if (rowMoment == moment && momentStart.rows > 0) reply.cutBack(momentStart);
      break;
    }
    if (reply.rowCount() == 0 || rowMoment != moment) {
      moment = rowMoment.toByteArray();
      momentStart = reply.mark();
    }
    // Every history column holds text: SQL NULL is read as the empty text.
    reply.beginRow();
    for (int i = 0; i < kind.fields().size(); ++i) reply.text(rows.text(i));
    reply.endRow();
  }
  return reply.finish();
}

}  // namespace appserver::rdm
