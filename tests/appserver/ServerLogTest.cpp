// The operator log's lines: the priority for the journal, else the time with its zone and the
// level; one record is one line. The level kept holds for the server's categories and Qt's.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLoggingCategory>

#include "appserver/ServerLog.h"
#include "common/QtPrinters.h"

namespace {

using appserver::formatLogLine;
using appserver::LogStyle;

TEST(ServerLogTest, JournalLinesCarryThePriorityTerminalLinesTheTimeAndLevel) {
  struct Case {
    LogStyle style;
    QtMsgType type;
    const char* expected;
  };
  // The time is passed in as text, so whole lines can be compared.
  const QString now = QStringLiteral("2026-03-01T14:05:09.120-03:00");
  // The numbers are syslog priorities, where a lower one is more severe: 3 is an error, 4 a
  // warning, 6 information and 7 debugging. Journal lines leave the time out.
  const QList<Case> cases = {
      {LogStyle::Journal, QtCriticalMsg, "<3>hox.appserver: cannot start: x"},
      {LogStyle::Journal, QtWarningMsg, "<4>hox.appserver: cannot start: x"},
      {LogStyle::Journal, QtInfoMsg, "<6>hox.appserver: cannot start: x"},
      {LogStyle::Journal, QtDebugMsg, "<7>hox.appserver: cannot start: x"},
      {LogStyle::Terminal, QtCriticalMsg,
       "2026-03-01T14:05:09.120-03:00 error hox.appserver: cannot start: x"},
      {LogStyle::Terminal, QtInfoMsg,
       "2026-03-01T14:05:09.120-03:00 info hox.appserver: cannot start: x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(formatLogLine(c.style, c.type, "hox.appserver", "cannot start: x", now), c.expected);
  // The journal takes every line as a record of its own, so a line break would split the message
  // and leave its second half without the priority.
  EXPECT_EQ(formatLogLine(LogStyle::Journal, QtWarningMsg, "hox.db", "first\nsecond", now),
            "<4>hox.db: first | second");
}

TEST(ServerLogTest, TheLevelKeepsItsMessagesAndThoseAbove) {
  struct Case {
    const char* name;
    bool debug;  // the server's own debug messages
    bool info;
  };
  const Case cases[] = {{"debug", true, true}, {"info", false, true}, {"warning", false, false}};
  QLoggingCategory server("hox.rpc");
  QLoggingCategory qt("qt.network.ssl");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<appserver::LogLevel> level = appserver::logLevelNamed(c.name);
    ASSERT_TRUE(level);
    appserver::setServerLogLevel(*level);
    EXPECT_EQ(server.isDebugEnabled(), c.debug);
    EXPECT_EQ(server.isInfoEnabled(), c.info);
    EXPECT_TRUE(server.isWarningEnabled());
    EXPECT_FALSE(qt.isDebugEnabled());
    EXPECT_EQ(qt.isInfoEnabled(), c.info);
  }
  EXPECT_FALSE(appserver::logLevelNamed("verbose"));
  QLoggingCategory::setFilterRules({});
}

TEST(ServerLogTest, TheJournalIsUsedOnlyWhenStderrIsTheStreamItNames) {
  // The variable may already be set where the tests run, as it is under systemd.
  qunsetenv("JOURNAL_STREAM");
  EXPECT_EQ(appserver::logStyleForStderr(), LogStyle::Terminal);
  // Has the right form, device and inode, but names another stream than stderr.
  qputenv("JOURNAL_STREAM", "1:2");
  EXPECT_EQ(appserver::logStyleForStderr(), LogStyle::Terminal);
  qputenv("JOURNAL_STREAM", "garbage");
  EXPECT_EQ(appserver::logStyleForStderr(), LogStyle::Terminal);
  // Descriptor 2 is stderr; its own device and inode make the one value that selects the journal.
  struct stat info {};
  ASSERT_EQ(fstat(2, &info), 0);
  qputenv("JOURNAL_STREAM", QByteArray::number(qulonglong(info.st_dev)) + ':' +
                                QByteArray::number(qulonglong(info.st_ino)));
  EXPECT_EQ(appserver::logStyleForStderr(), LogStyle::Journal);
  qunsetenv("JOURNAL_STREAM");
}

}  // namespace
