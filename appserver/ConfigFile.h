#pragma once
// The server's config file (/etc/<project>/appserver.conf by default): one "key = value" per
// line, the keys being the long options without "--" ("listen = 0.0.0.0:4000"); an option
// without a value takes "true" or "false" ("require-login = true"). Blank lines and lines
// starting with "#" are comments. The file's settings become command-line arguments placed
// before the real ones, so that the command line wins.

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

namespace appserver {

struct ConfigArguments {
  QStringList arguments;  // "--key=value" and "--flag", in the file's order
  QString error;          // set when the file cannot be read or a line is wrong
};

// Reads `path`; `options` are the options a file may set (each by its long name).
ConfigArguments readConfigFile(const QString& path, const QList<QCommandLineOption>& options);

}  // namespace appserver
