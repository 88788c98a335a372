#include "hox00400/client/history/ParamHistoryText.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>

namespace host {

namespace {

enum Column { kMoment, kUser, kVerified, kAddress, kField, kBefore, kAfter };

const QHash<QString, QString>& fieldLabels() {
  static const QHash<QString, QString> labels = {
      {QStringLiteral("CDTIPOFORN"), QStringLiteral("Tipo de Fornecedor de Seguradora")},
      {QStringLiteral("CDPICTBEM"), QStringLiteral("Máscara - Classificação do Bem")},
      {QStringLiteral("VRMINDEPBEM"), QStringLiteral("Valor Mínimo para Depreciação")},
      {QStringLiteral("IDTPCALCDEPREC"), QStringLiteral("Cálculo da Depreciação")},
      {QStringLiteral("NRDIAAQUIBEM"),
       QStringLiteral("Até o dia X, deprecia no mesmo mês da aquisição")},
      {QStringLiteral("IDAGRUPCONTATIV"),
       QStringLiteral("Consolida valores das depreciações por Filial no Fechamento Contábil")},
      {QStringLiteral("IDUSAPTRBAIX"),
       QStringLiteral("Reutilizar código de Patrimônio de Ativos já baixados")},
      {QStringLiteral("IDAGRUPAITEM"),
       QStringLiteral("Agrupar a quantidade de itens em um único bem")},
  };
  return labels;
}

// The radio captions of the depreciation methods, exactly as the screen shows them.
const QHash<QString, QString>& methodCaptions() {
  static const QHash<QString, QString> captions = {
      {QStringLiteral("1"), QStringLiteral("Deprecia  integral no mesmo mês de aquisição")},
      {QStringLiteral("2"), QStringLiteral("Deprecia  proporcional no mesmo mês de aquisição")},
      {QStringLiteral("3"),
       QStringLiteral("Avalia o dia da aquisição para determinar o mês de início da depreciação")},
      {QStringLiteral("4"), QStringLiteral("Deprecia integral no mês seguinte a aquisição")},
  };
  return captions;
}

bool isFlag(const QString& column) {
  return column == QLatin1String("IDAGRUPCONTATIV") || column == QLatin1String("IDUSAPTRBAIX") ||
         column == QLatin1String("IDAGRUPAITEM");
}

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
  return {QStringLiteral("Data e hora"), QStringLiteral("Usuário"), QStringLiteral("Campo"),
          QStringLiteral("Valor anterior"), QStringLiteral("Valor novo")};
}

HistoryLine historyLine(const wire::Row& row) {
  const auto text = [&row](int column) { return row.value(column).toString(); };
  QString user = text(kUser).isEmpty() ? QStringLiteral("(não informado)") : text(kUser);
  if (text(kVerified) != QLatin1String("S")) user += QStringLiteral(" (não verificado)");
  const QString field = text(kField);
  return {historyLocalTime(text(kMoment)), user, historyFieldLabel(field),
          historyValueText(field, text(kBefore)), historyValueText(field, text(kAfter))};
}

QString historyFieldLabel(const QString& column) {
  return fieldLabels().value(column, column);
}

QString historyValueText(const QString& column, const QString& value) {
  if (value.isEmpty()) return value;
  if (isFlag(column)) {
    if (value == QLatin1String("S")) return QStringLiteral("Sim");
    if (value == QLatin1String("N")) return QStringLiteral("Não");
    return value;
  }
  if (column == QLatin1String("IDTPCALCDEPREC")) return methodCaptions().value(value, value);
  if (column == QLatin1String("VRMINDEPBEM")) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok) return value;
    QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    brazil.setNumberOptions(QLocale::OmitGroupSeparator);
    return brazil.toString(number, 'g', QLocale::FloatingPointShortest);
  }
  return value;
}

QString historyLocalTime(const QString& isoMoment) {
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
  return QByteArrayLiteral("\xEF\xBB\xBF") +
         (out.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

}  // namespace host
