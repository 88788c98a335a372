// The hox-appserver program's users and protection: the "user" commands, a server that will
// not serve the network unprotected, --insecure said at start, and a protected server that a
// TLS client with the authority logs in to, with no password in the log or the process list.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "AuthTestSupport.h"
#include "vcl/ScktComp.h"
#include "vcl/SysUtils.h"

namespace hoxtest {
namespace {

// Longer than the eight characters the user commands demand. The same text is piped to the
// program, offered at login and then searched for in the log and the process list.
const QString kPassword = QStringLiteral("Tr0ub4dor&3 long enough");

// The macro has to expand to a string literal, since QStringLiteral takes nothing else.
QString programPath() {
  return QStringLiteral(HOX_APPSERVER_PROGRAM);
}

// An exit code of -1 stands until a run has ended, so a program that could not be started matches
// none of the codes 0, 1 and 2 that the command tests expect.
struct Outcome {
  int exitCode = -1;
  QString out;
  QString err;
};

// Runs the program to its end with `input` on its standard input (not a terminal).
Outcome runProgram(const QStringList& arguments, const QByteArray& input = {}) {
  QProcess process;
  process.start(programPath(), arguments);
  if (!process.waitForStarted()) return {};
  process.write(input);
  // Closing the channel after the input gives the program an end of file. With no input it meets
  // that at once, which the case of adding a user without typing a password relies on.
  process.closeWriteChannel();
  // A program that hangs, or a server that starts where it should have refused, is killed after 20
  // seconds. The second wait lets it really end before its QProcess is destroyed.
  if (!process.waitForFinished(20000)) {
    process.kill();
    process.waitForFinished();
  }
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

quint16 waitForListening(QProcess& process, QString& log) {
  static const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
  QDeadlineTimer deadline(15000);
  // start() has already moved the process out of NotRunning, so the loop may begin right after it.
  // A program that fails to start or exits early ends the loop without waiting for the deadline.
  while (!deadline.hasExpired() && process.state() != QProcess::NotRunning) {
    // This waits on the current read channel, which is standard output by default, while the line
    // comes on standard error. The short timeout is what brings the loop round to read it.
    process.waitForReadyRead(100);
    log += QString::fromUtf8(process.readAllStandardError());
    if (const QRegularExpressionMatch match = listening.match(log); match.hasMatch())
      return quint16(match.captured(1).toUInt());
  }
  return 0;
}

// GoogleTest makes a new fixture for each test, so each has its own folder and database file.
// Inside a test the program runs share that file, which is the only thing that carries users and
// grants from one run to the next.
class AppServerAuthProgramTest : public testing::Test {
 protected:
  QString db() const { return dir_.filePath("hox.db"); }
  QTemporaryDir dir_;
};

TEST_F(AppServerAuthProgramTest, UserCommandsManageUsersWithPasswordsFromStandardInput) {
  // The newline ends the password and is not part of it: the protected server test logs in with
  // kPassword alone after adding its user this way.
  Outcome added = runProgram({"--db", db(), "user", "add", "ana"}, kPassword.toUtf8() + "\n");
  EXPECT_EQ(added.exitCode, 0) << added.err.toStdString();
  EXPECT_EQ(runProgram({"--db", db(), "user", "add", "bruno"}, "other password\n").exitCode, 0);
  Outcome listed = runProgram({"--db", db(), "user", "list"});
  EXPECT_EQ(listed.out, "ana (no grants)\nbruno (no grants)\n") << listed.err.toStdString();

  // The codes separate a command that was understood but refused (1) from a command line that is
  // itself wrong (2). `message` is a part of standard error, not the whole of it.
  struct Case {
    QStringList arguments;
    QByteArray input;
    int exitCode;
    const char* message;
  };
  // The inputs are chosen so that one check answers. "seven c" has 7 characters, one short of the
  // minimum. "CAROLINA" has 8, so it passes the length check and is refused as the user's name,
  // whatever the case of its letters. "bruno" has 5, so the length is reported before the name.
  // "again" is short too, but the existing user is reported first.
  const QList<Case> cases = {
      {{"user", "add", "ana"}, "again\n", 1, "user \"ana\" already exists"},
      {{"user", "passwd", "carla"}, "x\n", 1, "there is no user \"carla\""},
      {{"user", "remove", "carla"}, {}, 1, "there is no user \"carla\""},
      {{"user", "add", "carla"}, "\n", 1, "a password cannot be empty"},
      {{"user", "add", "carla"},
       "seven c\n",
       1,
       "a password needs at least 8 characters; nothing changed"},
      {{"user", "add", "carolina"}, "CAROLINA\n", 1, "a password cannot be the user's name"},
      {{"user", "passwd", "bruno"}, "bruno\n", 1, "a password needs at least 8 characters"},
      {{"user", "add", "carla"}, {}, 1, "a password cannot be empty"},
      {{"user", "add", "carla", "s3cret"}, {}, 2, "a password never goes on the command line"},
      {{"user", "rename", "ana"}, {}, 2, "expected 'user add NAME'"},
      {{"user", "add", "two words"}, "x\n", 2, "blanks"},
      {{"user", "passwd", "bruno"}, "changed it\n", 0, "password of user \"bruno\" changed"},
      {{"user", "remove", "bruno"}, {}, 0, "user \"bruno\" removed"},
  };
  // The cases run in order on one database. Bruno's password can be changed only because his
  // removal comes last, and a new case must allow for the users left by those before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const Outcome outcome = runProgram(QStringList{"--db", db()} + c.arguments, c.input);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.contains(c.message)) << outcome.err.toStdString();
    // This matters for the case that passes the password as an argument: the refusal must not echo
    // it.
    EXPECT_FALSE(outcome.err.contains("s3cret"));
  }
  // An exact match, so it also shows that none of the refused additions left a user behind.
  EXPECT_EQ(runProgram({"--db", db(), "user", "list"}).out, "ana (no grants)\n");
}

TEST_F(AppServerAuthProgramTest, UserCommandsKeepEachUsersGrants) {
  // Company 3 is given without its leading zero and comes back as 03 in the message below. Three
  // digits are not shortened in the same way: "003" is refused among the cases.
  const Outcome added = runProgram(
      {"--db", db(), "user", "add", "auditor", "--grant", "*:consultar", "--grant", "3:alterar"},
      kPassword.toUtf8() + "\n");
  EXPECT_EQ(added.exitCode, 0) << added.err.toStdString();
  EXPECT_TRUE(added.err.contains("user \"auditor\" added (* consultar, 03 alterar)"))
      << added.err.toStdString();
  // Fatal when it fails, because most of the cases below act on this user.
  ASSERT_EQ(
      runProgram({"--db", db(), "user", "add", "contador"}, kPassword.toUtf8() + "\n").exitCode, 0);

  struct Case {
    QStringList arguments;
    int exitCode;
    const char* message;
  };
  // Order matters here too. The second grant to contador on company 03 replaces the first instead
  // of adding to it, and revoking auditor's 03 works once and then fails with 1, as nothing is
  // left to revoke. The last case has no user command at all, so the program has to refuse the
  // option instead of starting to serve.
  const QList<Case> cases = {
      {{"user", "grant", "contador", "03", "consultar"},
       0,
       "user \"contador\" may now consultar company 03"},
      {{"user", "grant", "contador", "03", "alterar"},
       0,
       "user \"contador\" may now alterar company 03"},
      {{"user", "grant", "contador", "05", "consultar"}, 0, "may now consultar company 05"},
      {{"user", "revoke", "auditor", "03"}, 0, "grant of user \"auditor\" on company 03 revoked"},
      {{"user", "revoke", "auditor", "03"}, 1, "user \"auditor\" has no grant on company 03"},
      {{"user", "grant", "carla", "03", "alterar"}, 1, "there is no user \"carla\""},
      {{"user", "rights", "carla"}, 1, "there is no user \"carla\""},
      {{"user", "grant", "contador", "003", "alterar"}, 2, "'003' is not a company"},
      {{"user", "grant", "contador", "03", "gravar"}, 2, "'gravar' is not a right"},
      {{"user", "grant", "contador", "03"}, 2, "expected 'user add NAME'"},
      {{"user", "passwd", "contador", "--grant", "03:alterar"}, 2, "--grant goes with 'user add'"},
      {{"user", "add", "dora", "--grant", "03"}, 2, "--grant expects COMPANY:RIGHT"},
      {{"--grant", "*:alterar"}, 2, "--grant goes with 'user add' only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    // Each case gets an acceptable password, even where none is read, so that the refused "add"
    // and "passwd" fail for their arguments and not for an empty password.
    const Outcome outcome = runProgram(QStringList{"--db", db()} + c.arguments, "long enough\n");
    EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.contains(c.message)) << outcome.err.toStdString();
  }
  // Company 03 was granted consultar and then alterar, which leaves one line with the later right;
  // 05 was granted once.
  EXPECT_EQ(runProgram({"--db", db(), "user", "rights", "contador"}).out,
            "03 alterar\n05 consultar\n");
  // The malformed grant stopped the whole command, so dora was not added without it.
  EXPECT_TRUE(runProgram({"--db", db(), "user", "rights", "dora"}).err.contains("no user"));
  // Revoking company 03 left auditor's grant on "*" in place.
  EXPECT_EQ(runProgram({"--db", db(), "user", "list"}).out,
            "auditor * consultar\ncontador 03 alterar, 05 consultar\n");
  // A removed user's grants go too; a new user of the same name starts without any.
  ASSERT_EQ(runProgram({"--db", db(), "user", "remove", "contador"}).exitCode, 0);
  ASSERT_EQ(
      runProgram({"--db", db(), "user", "add", "contador"}, kPassword.toUtf8() + "\n").exitCode, 0);
  EXPECT_TRUE(runProgram({"--db", db(), "user", "rights", "contador"})
                  .err.contains("user \"contador\" has no grants"));
}

// No case adds a user, so the database stays without users throughout. The second case has TLS and
// still fails, which shows that an address open to the network requires login even without
// --require-login.
TEST_F(AppServerAuthProgramTest, RefusesToServeTheNetworkUnprotectedInOneLine) {
  TestCertificates certificates;
  ASSERT_TRUE(certificates.ok());
  // Shared by the case that must get past the TLS check to reach the one for users.
  const QStringList tls = {"--tls-cert", certificates.certificateFile(), "--tls-key",
                           certificates.keyFile()};
  struct Case {
    QStringList arguments;
    const char* reason;
  };
  // 0.0.0.0 is refused before anything listens.
  const QList<Case> cases = {
      {{"--listen", "0.0.0.0:0"}, "refusing to serve 0.0.0.0 without TLS"},
      {QStringList{"--listen", "0.0.0.0:0"} + tls,
       "login is required but the database has no users"},
      {{"--listen", "127.0.0.1:0", "--require-login"}, "the database has no users"},
      {{"--listen", "127.0.0.1:0", "--tls-cert", certificates.certificateFile()},
       "--tls-cert and --tls-key go together"},
      {{"--listen", "127.0.0.1:0", "--tls-cert", certificates.keyFile(), "--tls-key",
        certificates.keyFile()},
       "holds no PEM certificate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const Outcome outcome = runProgram(QStringList{"--db", db()} + c.arguments);
    // A program that never started would pass this with -1; the reason line checked next is what
    // shows that it ran and refused.
    EXPECT_NE(outcome.exitCode, 0);
    const QStringList lines = outcome.err.split('\n', Qt::SkipEmptyParts);
    // filter() keeps the lines that contain the reason, so a size of 1 means that it was given,
    // and given on one line only.
    const auto reasonLines = lines.filter(QString::fromUtf8(c.reason));
    EXPECT_EQ(reasonLines.size(), 1) << outcome.err.toStdString();
    EXPECT_FALSE(outcome.err.contains("listening on")) << outcome.err.toStdString();
  }
}

TEST_F(AppServerAuthProgramTest, InsecureStartsAndSaysSo) {
  // Tests listen on loopback only; what --insecure allows elsewhere is the same rule, which
  // ServerProtectionTest covers address by address.
  QProcess process;
  // Port 0 lets the system choose a free port, so test runs side by side do not collide. The
  // number chosen is known only from the log.
  process.start(programPath(), {"--db", db(), "--listen", "127.0.0.1:0", "--insecure"});
  QString log;
  // The log then holds what was read up to the listening line, so the notice has to be out by the
  // time the server listens.
  ASSERT_NE(waitForListening(process, log), 0) << log.toStdString();
  EXPECT_TRUE(
      log.contains("INSECURE (--insecure): serving 127.0.0.1 without TLS and without login"))
      << log.toStdString();
  process.terminate();
  EXPECT_TRUE(process.waitForFinished(10000));
}

TEST_F(AppServerAuthProgramTest, AProtectedServerServesATlsClientThatLogsIn) {
  TestCertificates certificates;
  ASSERT_TRUE(certificates.ok());
  ASSERT_EQ(runProgram({"--db", db(), "user", "add", "ana", "--grant", "*:consultar"},
                       kPassword.toUtf8() + "\n")
                .exitCode,
            0);
  QProcess server;
  server.start(programPath(),
               {"--db", db(), "--demo", "--listen", "127.0.0.1:0", "--require-login", "--tls-cert",
                certificates.certificateFile(), "--tls-key", certificates.keyFile()});
  QString log;
  const quint16 port = waitForListening(server, log);
  ASSERT_NE(port, 0) << log.toStdString();
  EXPECT_TRUE(log.contains("TLS on, login required")) << log.toStdString();

  TSocketConnection connection(nullptr);
  connection.SetHost("localhost");
  connection.SetPort(port);
  connection.SetServerName("HOX00400.rdmParametroGestao");
  connection.SetUseTls(true);
  connection.SetCaFile(certificates.caFile());
  QStringList offered = {"wrong password", kPassword};
  QList<bool> rejections;
  connection.OnLogin = [&](TSocketConnection*, bool rejected, QString& user, QString& password) {
    rejections.append(rejected);
    if (offered.isEmpty()) return false;
    user = "ana";
    password = offered.takeFirst();
    return true;
  };
  ASSERT_NO_THROW(connection.Open());
  EXPECT_EQ(rejections, (QList<bool>{false, true}));
  EXPECT_TRUE(connection.AppServer().Call("GetEmpresa", {"01"}).isValid());

  // The process list shows the server's arguments: no password there.
  QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(server.processId()));
  ASSERT_TRUE(commandLine.open(QIODevice::ReadOnly));
  const QByteArray arguments = commandLine.readAll();
  EXPECT_TRUE(arguments.contains("--require-login"));
  EXPECT_FALSE(arguments.contains(kPassword.toUtf8()));

  connection.Close();
  server.terminate();
  ASSERT_TRUE(server.waitForFinished(10000));
  log += QString::fromUtf8(server.readAllStandardError());
  EXPECT_TRUE(log.contains("login refused for user \"ana\"")) << log.toStdString();
  EXPECT_TRUE(log.contains(" of ana from 127.0.0.1:")) << log.toStdString();
  EXPECT_FALSE(log.contains("wrong password")) << log.toStdString();
  EXPECT_FALSE(log.contains(kPassword)) << log.toStdString();
}

// A certificate for "localhost" that the test authority signed for one day in 2020.
QString expiredCertificate(const TestCertificates& certificates, const QTemporaryDir& dir) {
  QFile(dir.filePath("index.txt")).open(QIODevice::WriteOnly);
  QFile serial(dir.filePath("serial"));
  if (serial.open(QIODevice::WriteOnly)) serial.write("01\n");
  serial.close();
  QFile config(dir.filePath("ca.cnf"));
  if (config.open(QIODevice::WriteOnly))
    config.write(QStringLiteral("[ca]\ndefault_ca=x\n[x]\ndir=%1\ndatabase=%1/index.txt\n"
                                "new_certs_dir=%1\nserial=%1/serial\ndefault_md=sha256\n"
                                "policy=p\n[p]\ncommonName=supplied\n")
                     .arg(dir.path())
                     .toUtf8());
  config.close();
  const QString csr = QFileInfo(certificates.certificateFile()).dir().filePath("server.csr");
  const QString caKey = QFileInfo(certificates.caFile()).dir().filePath("ca.key");
  QProcess::execute("openssl", {"ca", "-batch", "-config", dir.filePath("ca.cnf"), "-cert",
                                certificates.caFile(), "-keyfile", caKey, "-in", csr,
                                "-startdate", "20200101000000Z", "-enddate", "20200102000000Z",
                                "-out", dir.filePath("expired.pem")});
  return dir.filePath("expired.pem");
}

TEST_F(AppServerAuthProgramTest, AKeyOfAnotherCertificateStopsTheStartAndAnExpiredOneWarns) {
  TestCertificates certificates;
  ASSERT_TRUE(certificates.ok());
  ASSERT_EQ(runProgram({"--db", db(), "user", "add", "ana"}, kPassword.toUtf8() + "\n").exitCode,
            0);
  const QString caKey = QFileInfo(certificates.caFile()).dir().filePath("ca.key");
  const Outcome mismatched =
      runProgram({"--db", db(), "--listen", "127.0.0.1:0", "--require-login", "--tls-cert",
                  certificates.certificateFile(), "--tls-key", caKey});
  EXPECT_EQ(mismatched.exitCode, 1);
  EXPECT_TRUE(mismatched.err.contains("does not belong to the certificate"))
      << mismatched.err.toStdString();

  QTemporaryDir dir;
  const QString expired = expiredCertificate(certificates, dir);
  ASSERT_TRUE(QFile::exists(expired));
  QProcess server;
  server.start(programPath(), {"--db", db(), "--listen", "127.0.0.1:0", "--require-login",
                               "--tls-cert", expired, "--tls-key", certificates.keyFile()});
  QString log;
  ASSERT_NE(waitForListening(server, log), 0) << log.toStdString();
  EXPECT_TRUE(log.contains("WARNING: the TLS certificate " + expired + " EXPIRED on 2020-01-02"))
      << log.toStdString();
  server.terminate();
  EXPECT_TRUE(server.waitForFinished(10000));
}

}  // namespace
}  // namespace hoxtest
