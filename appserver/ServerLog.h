#pragma once
// The operator log on stderr. Under systemd, when stderr is the journal (JOURNAL_STREAM names
// it), each line starts with its priority ("<3>", "<4>", "<6>", "<7>") and the journal adds
// the time itself; otherwise each line starts with the local time in ISO 8601 with its zone
// and the level: "2026-03-01T14:05:09.120-03:00 info hox.rpc: ...".

#include <QString>
#include <QtGlobal>
#include <optional>

namespace appserver {

enum class LogStyle { Journal, Terminal };

// Journal when JOURNAL_STREAM ("DEVICE:INODE") is the file that stderr is.
LogStyle logStyleForStderr();

// One line as the log writes it (without the newline); `now` only for Terminal.
QString formatLogLine(LogStyle style, QtMsgType type, const char* category, const QString& message,
                      const QString& now);

// Installs the message handler that writes every Qt message to stderr in this form.
void installServerLog();

// The least important messages the log keeps: at info one line per client session (who,
// from where, how long, how it ended); debug adds each session's steps (connect, login, open,
// close) and the database's notices; warning keeps what needs the operator only.
enum class LogLevel { Debug, Info, Warning };

// "debug", "info" or "warning"; nothing for another text.
std::optional<LogLevel> logLevelNamed(const QString& name);
// Keeps the messages of `level` and above in every category (debug: the server's own, not
// Qt's); QT_LOGGING_RULES, when set, still has the last word.
void setServerLogLevel(LogLevel level);

}  // namespace appserver
