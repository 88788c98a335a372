#pragma once
// The operator's log of the RPC server (category "hox.rpc", on stderr by default): one line
// per session at its end (the steps of each at debug), refusals and faults, never the content
// of calls.

#include <QLoggingCategory>
#include <QString>

namespace appserver {

Q_DECLARE_LOGGING_CATEGORY(lcRpc)

// Text made safe for one log line (client input, exception texts): control characters
// escaped, cut to `maxLength` characters.
QString logSafe(const QString& text, qsizetype maxLength = 80);

}  // namespace appserver
