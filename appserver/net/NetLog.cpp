/*
 * Defines the log category and escapes outside text for the log.
 */
#include "appserver/net/NetLog.h"

namespace appserver {

Q_LOGGING_CATEGORY(lcRpc, "hox.rpc")

QString logSafe(const QString& text, qsizetype maxLength) {
  QString safe;
  for (const QChar c : text.left(maxLength)) {
    if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
      safe += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    else
      safe += c;
  }
  if (text.size() > maxLength) safe += QStringLiteral("...");
  return safe;
}

}  // namespace appserver
