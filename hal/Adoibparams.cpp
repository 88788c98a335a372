/*
 * Turns a query text with named placeholders into its positional form and converts single values
 * for binding. ParseSqlParams walks the text once from left to right, steps over quoted runs and
 * comments whole, and records one name for each "?" it writes. Values are bound in the order of
 * those names, so the text and the names must stay in step.
 */
#include "hal/Adoibparams.h"

#include <cmath>

namespace {
bool StartsName(QChar c) {
  return c.isLetter() || c == QLatin1Char('_');
}
bool ContinuesName(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Index just past the quoted run that starts at `from` (the quote itself); a doubled quote
// inside stands for one quote. An unterminated run ends with the text.
qsizetype SkipQuoted(const QString& sql, qsizetype from) {
  const QChar quote = sql.at(from);
  qsizetype i = from + 1;
  while (i < sql.size()) {
    if (sql.at(i) == quote) {
      if (i + 1 < sql.size() && sql.at(i + 1) == quote) {
        // A doubled quote is passed as a pair: in 'a''b' the run ends at index 6, not at 3.
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return i;
}
}  // namespace

QVariant TParam::BoundValue() const {
  // Null leaves before the conversions, which would make it empty text or refuse it as a number.
  if (IsNull()) return QVariant();
  switch (dataType_) {
    case ftString:
      return value_.toString();
    case ftFloat: {
      bool ok = false;
      const double number = value_.toDouble(&ok);
      if (!ok || !std::isfinite(number))
        throw EDatabaseError(
            QStringLiteral("O parâmetro %1 não tem um valor numérico.").arg(name_));
      return number;
    }
    case ftUnknown:
      break;
  }
  return value_;
}

TParsedSql ParseSqlParams(const QString& sql) {
  TParsedSql parsed;
  qsizetype copied = 0;  // sql[copied, i) is still to be copied into parsed.text
  qsizetype i = 0;
  while (i < sql.size()) {
    const QChar c = sql.at(i);
    const QChar next = i + 1 < sql.size() ? sql.at(i + 1) : QChar();
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      i = SkipQuoted(sql, i);
    } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
      const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
      i = end < 0 ? sql.size() : end;
    } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
      const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
      i = end < 0 ? sql.size() : end + 2;
    } else if (c == QLatin1Char(':') && next == QLatin1Char(':')) {
      // Both colons are passed together; passing only one would make "::text" yield a parameter
      // named "text".
      i += 2;
    } else if (c == QLatin1Char(':') && StartsName(next)) {
      // The name's first character is already checked, so the scan starts behind it. With ":P1 "
      // at index 0, end stops at 3 and the name is the 2 characters from index 1.
      qsizetype end = i + 2;
      while (end < sql.size() && ContinuesName(sql.at(end))) ++end;
      parsed.text += QStringView(sql).mid(copied, i - copied);
      parsed.text += QLatin1Char('?');
      parsed.names.append(sql.mid(i + 1, end - i - 1));
      i = end;
      copied = end;
    } else {
      ++i;
    }
  }
  parsed.text += QStringView(sql).mid(copied);
  return parsed;
}
