/*
 * Turns a settings file into command-line arguments, checking each key against the options the
 * caller passes in. Reading stops at the first wrong line; arguments gathered before it stay in
 * the result, so a caller looks at the error first. Whether a value suits its option is left to
 * whoever parses the arguments.
 */
#include "appserver/ConfigFile.h"

#include <QFile>

namespace appserver {

namespace {

// The size test shuts out one-letter names. The result points into `options`, so that list must
// outlive it.
const QCommandLineOption* findOption(const QList<QCommandLineOption>& options, const QString& key) {
  for (const QCommandLineOption& option : options)
    if (option.names().contains(key) && key.size() > 1) return &option;
  return nullptr;
}

}  // namespace

ConfigArguments readConfigFile(const QString& path, const QList<QCommandLineOption>& options) {
  ConfigArguments result;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    result.error = QStringLiteral("cannot read config file %1: %2").arg(path, file.errorString());
    return result;
  }
  int lineNumber = 0;
  while (!file.atEnd()) {
    ++lineNumber;
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const auto wrong = [&](const QString& what) {
      result.error = QStringLiteral("%1:%2: %3").arg(path).arg(lineNumber).arg(what);
      return result;
    };
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) return wrong(QStringLiteral("expected KEY = VALUE"));
    const QString key = line.left(equals).trimmed();
    const QString value = line.mid(equals + 1).trimmed();
    const QCommandLineOption* option = findOption(options, key);
    if (!option) return wrong(QStringLiteral("unknown setting '%1'").arg(key));
    if (option->valueName().isEmpty()) {
      // "false" adds no argument, because a flag is off by being absent.
      if (value == QLatin1String("true"))
        result.arguments << QLatin1String("--") + key;
      else if (value != QLatin1String("false"))
        return wrong(QStringLiteral("%1 expects true or false, got '%2'").arg(key, value));
      continue;
    }
    if (value.isEmpty()) return wrong(QStringLiteral("%1 needs a value").arg(key));
    result.arguments << QStringLiteral("--%1=%2").arg(key, value);
  }
  return result;
}

}  // namespace appserver
