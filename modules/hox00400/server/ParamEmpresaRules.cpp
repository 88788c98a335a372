#include "hox00400/server/ParamEmpresaRules.h"

#include "hox00400/server/ParametroGestaoMessages.h"
#include "hox00400/shared/ParametroGestaoSql.h"

namespace appserver::rdm {

namespace {

constexpr int kMaskMaxLength = 20;

const QString kCompanyExists = QString::fromLatin1(hox00400::sql::kCompanyExists);
const QString kTipoFornExists = QString::fromLatin1(hox00400::sql::kTipoFornExists);

bool isEmptyText(const QVariant& value) {
  return value.isNull() || value.toString().isEmpty();
}

// True when the column is new (an insert) or the change gives it another value.
class Changes {
 public:
  Changes(const ParamEmpresaValues& record, const ParamEmpresaValues* original)
      : record_(record), original_(original) {}
  bool touch(ParamEmpresaColumn column) const {
    if (!original_) return true;
    const QVariant& before = (*original_)[column];
    const QVariant& now = record_[column];
    return before.isNull() != now.isNull() || (!now.isNull() && before != now);
  }

 private:
  const ParamEmpresaValues& record_;
  const ParamEmpresaValues* original_;
};

bool exists(hoxdb::Connection& connection, const QString& sql, const QString& code) {
  return connection.exec(sql, {code}).next();
}

std::optional<QString> checkFlags(const ParamEmpresaValues& record, const Changes& changes) {
  const std::array<std::pair<ParamEmpresaColumn, QString>, 3> flags = {{
      {IDUSAPTRBAIX, QStringLiteral("Reutilizar código de Patrimônio de Ativos já baixados")},
      {IDAGRUPAITEM, QStringLiteral("Agrupar a quantidade de itens em um único bem")},
      {IDAGRUPCONTATIV,
       QStringLiteral("Consolida valores das depreciações por Filial no Fechamento Contábil")},
  }};
  for (const auto& [column, caption] : flags) {
    if (!changes.touch(column)) continue;
    const QVariant& value = record[column];
    if (value.isNull() ||
        (value.toString() != QLatin1String("S") && value.toString() != QLatin1String("N")))
      return messages::flagNotYesNo(caption);
  }
  return std::nullopt;
}

// The day is read against the method: it is checked when either changes, and only under a
// method that the rules know (a stored method outside 1-4 that the change keeps says nothing
// about the day).
std::optional<QString> checkMethodAndDay(const ParamEmpresaValues& record, const Changes& changes) {
  static const QStringList methods = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                      QStringLiteral("4")};
  const QVariant& method = record[IDTPCALCDEPREC];
  const bool known = !method.isNull() && methods.contains(method.toString());
  if (!known && changes.touch(IDTPCALCDEPREC)) return messages::methodInvalid();
  if (!known || !(changes.touch(IDTPCALCDEPREC) || changes.touch(NRDIAAQUIBEM)))
    return std::nullopt;
  const QVariant& day = record[NRDIAAQUIBEM];
  if (method.toString() != QLatin1String("3"))
    return isEmptyText(day) ? std::nullopt : std::optional(messages::dayNotEmpty());
  const QString text = day.toString();
  const auto isAsciiDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
  const bool twoDigits = text.size() == 2 && isAsciiDigit(text.at(0)) && isAsciiDigit(text.at(1));
  if (!twoDigits || text < QLatin1String("01") || text > QLatin1String("31"))
    return messages::dayOutOfRange();
  return std::nullopt;
}

// The characters and size that the mask edit lets through, then the screen's three rules in
// the screen's order, so a mask with several faults gets the text the screen would show.
std::optional<QString> checkMask(const ParamEmpresaValues& record, const Changes& changes) {
  if (!changes.touch(CDPICTBEM)) return std::nullopt;
  const QString mask = record[CDPICTBEM].toString();
  if (mask.size() > kMaskMaxLength) return messages::maskInvalid();
  for (const QChar c : mask)
    if (c != QLatin1Char('a') && c != QLatin1Char('9') && c != QLatin1Char('.'))
      return messages::maskInvalid();
  if (mask.startsWith(QLatin1Char('.'))) return messages::maskBeginsWithDot();
  if (mask.contains(QLatin1String(".."))) return messages::maskDoubleDot();
  if (mask.endsWith(QLatin1Char('.'))) return messages::maskEndsWithDot();
  return std::nullopt;
}

// The minimum-value edit takes no sign, so no record saved from the screen holds a negative
// value.
std::optional<QString> checkMinimum(const ParamEmpresaValues& record, const Changes& changes) {
  if (!changes.touch(VRMINDEPBEM)) return std::nullopt;
  const QVariant& minimum = record[VRMINDEPBEM];
  if (!minimum.isNull() && minimum.toDouble() < 0) return messages::minimumNegative();
  return std::nullopt;
}

}  // namespace

std::optional<QString> checkParamEmpresa(const ParamEmpresaValues& record,
                                         const ParamEmpresaValues* original) {
  const Changes changes(record, original);
  if (isEmptyText(record[CDEMPRESA])) return messages::companyCodeMissing();
  if (auto refusal = checkFlags(record, changes)) return refusal;
  if (auto refusal = checkMethodAndDay(record, changes)) return refusal;
  if (auto refusal = checkMask(record, changes)) return refusal;
  if (auto refusal = checkMinimum(record, changes)) return refusal;
  return std::nullopt;
}

std::optional<QString> checkReferences(hoxdb::Connection& connection,
                                       const ParamEmpresaValues& record) {
  const QString cdEmpresa = record[CDEMPRESA].toString();
  if (!exists(connection, kCompanyExists, cdEmpresa)) return messages::companyNotFound(cdEmpresa);
  if (!isEmptyText(record[CDTIPOFORN])) {
    const QString cdTipoForn = record[CDTIPOFORN].toString();
    if (!exists(connection, kTipoFornExists, cdTipoForn))
      return messages::supplierTypeNotFound(cdTipoForn);
  }
  return std::nullopt;
}

std::optional<QString> checkUnstoredColumns(const ParamEmpresaValues* original,
                                            const ParamEmpresaValues& current) {
  const std::array<std::pair<ParamEmpresaColumn, QString>, 2> joined = {{
      {NMEMPRESA, QStringLiteral("Empresa")},
      {NMTIPOFORN, QStringLiteral("Tipo Fornecedor")},
  }};
  for (const auto& [column, label] : joined) {
    // Null and the empty text are both "no name"; an inserted row starts with no name.
    const QString before = original ? (*original)[column].toString() : QString();
    if (current[column].toString() != before) return messages::joinedNameChanged(label);
  }
  return std::nullopt;
}

}  // namespace appserver::rdm
