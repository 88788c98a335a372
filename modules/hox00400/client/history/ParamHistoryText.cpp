/*
 * Turns the server's rows of parameter changes into Portuguese text for a table and for a CSV
 * export. Each row passes through historyLine, which finds the label and the kind of value by
 * column name and formats the old and new values alike. Whatever cannot be interpreted is shown as
 * it came, so no change is hidden. The CSV is built from those finished lines, so it carries the
 * same texts as the table.
 */
#include "hox00400/client/history/ParamHistoryText.h"

#include <QDateTime>
#include <QLocale>

#include "hox00400/shared/ParametroGestaoCaptions.h"

namespace hox00400 {

namespace {

// Positions in the server's row, so the order must match what the server sends. The verified flag
// has no column of its own: it becomes a remark after the user.
enum Column { kMoment, kUser, kVerified, kAddress, kField, kBefore, kAfter };

// A leading formula character gets an apostrophe so that a spreadsheet reads the field as text: -5
// becomes '-5. This precedes the quoting, so the apostrophe lands inside the quotes, and inner
// quotes are doubled.
QString csvField(QString text) {
  static const QString formulaStarts = QStringLiteral("=+-@\t\r");
  if (!text.isEmpty() && formulaStarts.contains(text.front())) text.prepend(QLatin1Char('\''));
  if (text.contains(QLatin1Char(';')) || text.contains(QLatin1Char('"')) ||
      text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
    return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
  return text;
}

}  // namespace

QStringList historyColumnCaptions() {
  return {QStringLiteral("Data e hora"),    QStringLiteral("Usuário"),
          QStringLiteral("Endereço"),       QStringLiteral("Campo"),
          QStringLiteral("Valor anterior"), QStringLiteral("Valor novo")};
}

// Five widths for six columns: the last one gets none here.
QList<int> historyColumnWidths() {
  return {130, 150, 130, 250, 160};
}

// Zero takes the plural: "0 alterações."
QString historyCountText(int count) {
  return count == 1 ? QStringLiteral("1 alteração.") : QStringLiteral("%1 alterações.").arg(count);
}

// The values must keep the order of historyColumnCaptions. A row with no user and no "S" flag
// reads "(não informado) (não verificado)".
HistoryLine historyLine(const wire::Row& row) {
  const auto text = [&row](int column) { return row.value(column).toString(); };
  QString user = text(kUser).isEmpty() ? QStringLiteral("(não informado)") : text(kUser);
  if (text(kVerified) != QLatin1String("S")) user += QStringLiteral(" (não verificado)");
  const QString field = text(kField);
  return {historyLocalTime(text(kMoment)),
          user,
          text(kAddress),
          historyFieldLabel(field),
          historyValueText(field, text(kBefore)),
          historyValueText(field, text(kAfter))};
}

QString historyFieldLabel(const QString& column) {
  const hox00400::ParamFieldCaption* field = hox00400::FindParamFieldCaption(column);
  return field ? field->label.toString() : column;
}

QString historyValueText(const QString& column, const QString& value) {
  const hox00400::ParamFieldCaption* field = hox00400::FindParamFieldCaption(column);
  if (value.isEmpty() || !field) return value;
  if (field->kind == hox00400::ParamValueKind::Flag) {
    if (value == QLatin1String("S")) return QStringLiteral("Sim");
    if (value == QLatin1String("N")) return QStringLiteral("Não");
    return value;
  }
  if (field->kind == hox00400::ParamValueKind::Method) {
    const QString caption = hox00400::MethodCaption(value);
    return caption.isEmpty() ? value : caption;
  }
  if (field->kind == hox00400::ParamValueKind::Number) {
    bool ok = false;
    // Parsing expects a decimal point whatever the locale, and the output uses a comma without
    // grouping: 1234.5 becomes 1234,5.
    const double number = value.toDouble(&ok);
    if (!ok) return value;
    QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    brazil.setNumberOptions(QLocale::OmitGroupSeparator);
    return brazil.toString(number, 'g', QLocale::FloatingPointShortest);
  }
  return value;
}

QString historyLocalTime(const QString& isoMoment) {
  // A moment that carries an offset or Z is shifted to this computer's time zone; one without is
  // taken as local already.
  const QDateTime moment = QDateTime::fromString(isoMoment, Qt::ISODateWithMs);
  if (!moment.isValid()) return isoMoment;
  return moment.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QByteArray historyCsv(const QStringList& captions, const QList<HistoryLine>& lines) {
  QStringList out;
  const auto addLine = [&out](const QStringList& fields) {
    QStringList quoted;
    for (const QString& field : fields) quoted << csvField(field);
    out << quoted.join(QLatin1Char(';'));
  };
  addLine(captions);
  for (const HistoryLine& line : lines) addLine(line);
  // The byte order mark lets spreadsheets recognise UTF-8. The last line ends with CRLF too, and
  // with no changes the file still has its heading line.
  return QByteArrayLiteral("\xEF\xBB\xBF") +
         (out.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

}  // namespace hox00400
