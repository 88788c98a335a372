// The real host against a real server with TLS and required login on a loopback port: the
// login dialog at the first connection, the user name remembered and the password not, a
// reconnect that logs in without asking, a company loaded and saved, servers whose
// certificate the host must not trust, and a list of servers whose first one refuses.

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include "AuthTestSupport.h"
#include "appserver/RdmSupport.h"
#include "common/HostHistoryWindow.h"
#include "common/ModalScript.h"
#include "common/WaitUntil.h"
#include "hal/Halvorn.h"
#include "hal/Netconnection.h"
#include "host/HostApplication.h"
#include "host/HostSettings.h"
#include "host/LoginDialog.h"
#include "host/MainWindow.h"
#include "vcl/Forms.h"
#include "vcl/SysUtils.h"
#include "wire/Packet.h"
#include "wire/ServerResult.h"

namespace hoxtest {
namespace {

const QString kPassword = QStringLiteral("senha forte 2024");

// Types into the login dialog and presses one of its buttons.
void answerLogin(QDialog* dialog, const QString& user, const QString& password,
                 const QString& button = QStringLiteral("Entrar")) {
  // A dialog of another kind gives null. The ASSERT then leaves only this function and presses
  // nothing.
  auto* login = qobject_cast<host::LoginDialog*>(dialog);
  ASSERT_NE(login, nullptr) << "not the login dialog";
  login->userEdit()->setText(user);
  login->passwordEdit()->setText(password);
  // The button is found by its visible text, so a text that no button has would leave the dialog
  // open.
  for (QAbstractButton* candidate : login->buttons()->buttons())
    if (candidate->text() == button) candidate->click();
}

// Each test gets its own database, certificates and server. The host is not started in SetUp: a
// test adjusts settings_ first and then calls connection(), which builds the host from them.
class HostLoginTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(certificates_.ok());
    const QString database = dir_.filePath("hox00400.db");
    // Before the server, which expects the tables and the user to be there.
    prepareDemoDatabase(database, "ana", kPassword.toUtf8(), appserver::Right::Alterar);
    server_ = std::make_unique<AuthTestServer>(database, AuthServerSetup{.tls = &certificates_});
    settings_.database = database;
    settings_.serverHost = QStringLiteral("localhost");
    // The port is chosen by the system, so it can be asked for only once the server has started.
    settings_.serverPort = server_->port();
    settings_.serverTls = true;
    settings_.serverCaFile = certificates_.caFile();
    settings_.rememberFile = dir_.filePath("hox-host.ini");
  }
  // Client side first: the connection, then the host whose services it uses, then the server.
  void TearDown() override {
    connection_.reset();
    host_.reset();
    server_.reset();
  }

  // The host started with the settings, and a connection made as the screen makes its own.
  TNetConnection& connection() {
    // Each call replaces both the host and the connection, so a reference from an earlier call is
    // dead afterwards, and a login typed into the earlier host is not carried over.
    connection_.reset();
    host_.reset();  // uninstalls its services before the next host installs its own
    host_ = std::make_unique<host::HostApplication>(settings_);
    connection_ = std::make_unique<TNetConnection>(nullptr);
    connection_->SetServerName(QStringLiteral("HOX00400.rdmParametroGestao"));
    // openFailure depends on a failed connect arriving as an exception.
    connection_->SetThrowException(true);
    // The address is asked for at connect time through Halvorn, as installed by the host, and not
    // copied from settings_, so the test covers that path too.
    connection_->BeforeConnect = [this](TObject*) {
      connection_->SetHost(Halvorn::WebURL());
      connection_->SetPort(Halvorn::WebPort());
    };
    return *connection_;
  }
  // Turns the result of Open into text that can be compared: empty for success, "<abort>" for a
  // silent cancel, otherwise the message. EAbort is caught first because it is itself an Exception
  // and the broader handler would take it.
  static QString openFailure(TNetConnection& connection) {
    try {
      connection.Open();
    } catch (const EAbort&) {
      return QStringLiteral("<abort>");
    } catch (const Exception& error) {
      return error.Message();
    }
    return {};
  }
  // A file that does not exist reads as empty, so a test must also look for something that should
  // be there.
  QByteArray settingsFileText() const {
    QFile file(settings_.rememberFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  TestCertificates certificates_;
  QTemporaryDir dir_;
  std::unique_ptr<AuthTestServer> server_;
  host::HostSettings settings_;
  std::unique_ptr<host::HostApplication> host_;
  std::unique_ptr<TNetConnection> connection_;
};

TEST_F(HostLoginTest, TheFirstConnectAsksOnceThenTheHostLoadsAndSavesACompany) {
  TNetConnection& net = connection();
  // Differs from an empty user field, so "never asked" cannot pass for "asked with no name to
  // offer".
  QString offeredUser = QStringLiteral("<none>");
  ModalScript script([&](QDialog* dialog) {
    if (auto* login = qobject_cast<host::LoginDialog*>(dialog))
      offeredUser = login->userEdit()->text();
    answerLogin(dialog, "ana", kPassword);
  });
  ASSERT_EQ(openFailure(net), QString());
  EXPECT_TRUE(script.Ran());
  EXPECT_EQ(offeredUser, QString());

  // Used before the save and again over the second connection. The checks are EXPECT because a
  // lambda that returns a row cannot hold an ASSERT; with no rows it returns an empty one.
  const auto load = [&] {
    const QVariant answer = net.AppServer().Call("GetEmpresa", {"01"});
    const wire::ServerResult result = wire::decodeServerResult(answer.toJsonObject());
    EXPECT_TRUE(result.ok) << result.message.toStdString();
    const wire::RecordSet records = wire::decodeRecordSet(result.packet);
    EXPECT_EQ(records.rows.size(), 1);
    return records.rows.value(0);
  };
  const wire::Row original = load();
  wire::Row changed = original;
  const int minimumColumn = 3;  // VRMINDEPBEM in the screen's field order
  changed[minimumColumn] = 777.5;
  const QVariant saved =
      net.AppServer().Call("SetParamEmpresa", {deltaPacket({modified(original, changed)})});
  const wire::ServerResult result = wire::decodeServerResult(saved.toJsonObject());
  EXPECT_TRUE(result.ok) << result.message.toStdString();

  // A new connection in this run logs in with what was typed, without asking.
  net.Close();
  ModalScript noDialog([](QDialog*) { ADD_FAILURE() << "the login was asked again"; });
  ASSERT_EQ(openFailure(net), QString());
  EXPECT_FALSE(noDialog.Ran());
  // The row is loaded again through the new connection, so 777.5 comes from what the server stored
  // and not from the local copy.
  EXPECT_EQ(load().value(minimumColumn).toDouble(), 777.5);

  const QByteArray stored = settingsFileText();
  // Finding the user name proves that the file was written, which gives the password check below
  // its meaning.
  EXPECT_TRUE(stored.contains("user=ana")) << stored.toStdString();
  EXPECT_FALSE(stored.contains(kPassword.toUtf8())) << stored.toStdString();
}

TEST_F(HostLoginTest, AConnectionTheServerDroppedLogsInAgainWithoutAsking) {
  server_.reset();
  // The idle limit falls from five minutes to two seconds so that the test can wait for it. The
  // new server has a new port, so the settings are updated before connection() builds the host;
  // the certificate is the same one.
  server_ = std::make_unique<AuthTestServer>(
      settings_.database, AuthServerSetup{.tls = &certificates_, .idleTimeoutMs = 2000});
  settings_.serverPort = server_->port();
  TNetConnection& net = connection();
  int asked = 0;
  ModalScript script([&](QDialog* dialog) {
    ++asked;
    answerLogin(dialog, "ana", kPassword);
  });
  ASSERT_EQ(openFailure(net), QString());
  // The server closes the idle connection; the next call connects, and logs in, again.
  ASSERT_TRUE(WaitUntil([&] { return server_->connectionCount() == 0; }));
  ModalScript noDialog([&](QDialog*) { ++asked; });
  EXPECT_TRUE(net.AppServer().Call("GetEmpresa", {"01"}, TResend::rsRead).isValid());
  // Both scripts add to the same counter, so 1 means the first connect asked and the reconnect did
  // not.
  EXPECT_EQ(asked, 1);
}

TEST_F(HostLoginTest, ARefusedLoginAsksAgainSayingSoAndOffersTheRememberedUser) {
  {
    // The inner block closes the file, and so flushes it, before the settings are loaded from it.
    QFile file(settings_.rememberFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[server]\nuser=ana\n");
  }
  // Replaces the fixture's settings as a whole, so all that the host needs to reach this server
  // must be among these arguments. The user comes from the file alone.
  settings_ =
      host::loadHostSettings({"hox-host", "--settings", settings_.rememberFile, "--server-host",
                              "localhost", "--server-port", QString::number(server_->port()),
                              "--server-ca", certificates_.caFile(), "--db", settings_.database},
                             {});
  EXPECT_TRUE(settings_.serverCaFile == certificates_.caFile());
  EXPECT_EQ(settings_.serverUser, "ana");
  TNetConnection& net = connection();

  QStringList offered;
  QList<bool> saidRefused;
  // Declared before `first`, whose handler fills it, so that it outlives that script.
  std::unique_ptr<ModalScript> second;
  ModalScript first([&](QDialog* dialog) {
    auto* login = qobject_cast<host::LoginDialog*>(dialog);
    ASSERT_NE(login, nullptr);
    offered << login->userEdit()->text();
    saidRefused << (login->findChild<QLabel*>("lblRecusado") != nullptr);
    // Set up before the wrong password is sent, because the refusal brings up the second dialog
    // while the same Open is still running.
    second = std::make_unique<ModalScript>([&](QDialog* again) {
      auto* retry = qobject_cast<host::LoginDialog*>(again);
      ASSERT_NE(retry, nullptr);
      offered << retry->userEdit()->text();
      saidRefused << (retry->findChild<QLabel*>("lblRecusado") != nullptr);
      answerLogin(again, "ana", kPassword);
    });
    answerLogin(dialog, "ana", "senha errada");
  });
  ASSERT_EQ(openFailure(net), QString());
  EXPECT_EQ(offered, (QStringList{"ana", "ana"}));
  // The label that tells of a refusal is absent the first time and present the second, which gives
  // false and then true.
  EXPECT_EQ(saidRefused, (QList<bool>{false, true}));
}

TEST_F(HostLoginTest, CancellingTheLoginEndsTheConnectSilently) {
  TNetConnection& net = connection();
  ModalScript script([](QDialog* dialog) { answerLogin(dialog, "ana", "", "Cancelar"); });
  // A cancel arrives as EAbort, so there is no message for the user to dismiss.
  EXPECT_EQ(openFailure(net), "<abort>");
  EXPECT_FALSE(net.Connected());
}

TEST_F(HostLoginTest, CancellingTheLoginSaysSoOnTheStatusBarAndInTheHistoryWindow) {
  settings_.modulesDir = QStringLiteral(HOX_MODULES_DIR);
  connection();
  host_->start();
  TCustomForm* history = OpenHistoryWindow(*host_);
  ASSERT_NE(history, nullptr);
  const QString cancelled =
      QStringLiteral("Conexão cancelada: é preciso entrar no servidor para usar esta tela.");
  ModalScript script([](QDialog* dialog) { answerLogin(dialog, "ana", "", "Cancelar"); });
  ASSERT_TRUE(TypeCompanyCode(history, "02"));
  EXPECT_TRUE(script.Ran());
  EXPECT_EQ(host_->mainWindow().statusText(), cancelled);
  auto* status = history->Widget()->findChild<QLabel*>(QStringLiteral("lblSituacao"));
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->text(), cancelled);
  auto* grid = history->Widget()->findChild<QTableWidget*>(QStringLiteral("grdHistorico"));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->rowCount(), 0);
}

TEST_F(HostLoginTest, AServerWhoseCertificateTheHostCannotTrustIsRefusedWithAClearMessage) {
  struct Case {
    const char* host;
    QString caFile;
    const char* message;
  };
  // Each case breaks one thing. The first two have the right name but an authority that did not
  // sign the certificate; the third trusts the right authority but connects by an address the
  // certificate does not name, though it reaches the same server; the fourth names a file that
  // does not exist.
  const Case cases[] = {
      {"localhost", certificates_.otherCaFile(), "não é de uma autoridade confiável"},
      {"localhost", QString(), "não é de uma autoridade confiável"},  // the system's authorities
      {"127.0.0.1", certificates_.caFile(), "não vale para o nome \"127.0.0.1\""},
      {"localhost", dir_.filePath("missing.pem"), "não pôde ser lido"},
  };
  for (const Case& c : cases) {
    // The parentheses make a std::string first; two plain character pointers could not be added.
    SCOPED_TRACE(c.host + (" " + c.caFile.toStdString()));
    settings_.serverHost = c.host;
    settings_.serverCaFile = c.caFile;
    // A new host per case, since the changed settings count only when one is built.
    TNetConnection& net = connection();
    // The certificate has to be accepted before anyone is asked for a password, or it could be
    // typed for an unknown server.
    ModalScript noDialog(
        [](QDialog*) { ADD_FAILURE() << "a login before the server was trusted"; });
    const QString failure = openFailure(net);
    EXPECT_TRUE(failure.contains(c.message)) << failure.toStdString();
    EXPECT_TRUE(failure.contains("TLS") || failure.contains("certificados"))
        << failure.toStdString();
    EXPECT_FALSE(net.Connected());
    EXPECT_FALSE(noDialog.Ran());
  }
}

// With a list of servers, a TLS failure or a refused login is the answer of the server that
// accepted the connect: the next server of the list is not tried and gets no password.
TEST_F(HostLoginTest, ATlsFailureOrARefusedLoginOnAServerDoesNotMoveOnToTheNextOne) {
  AuthTestServer next(settings_.database, AuthServerSetup{.tls = &certificates_});
  const QString nextItem = QStringLiteral(",localhost:%1").arg(next.port());

  // The first server's certificate does not name 127.0.0.1.
  settings_.serverHost = QStringLiteral("127.0.0.1:%1").arg(server_->port()) + nextItem;
  std::optional<ModalScript> noDialog(
      std::in_place, [](QDialog*) { ADD_FAILURE() << "a login after the TLS failure"; });
  const QString untrusted = openFailure(connection());
  EXPECT_FALSE(noDialog->Ran());
  noDialog.reset();
  EXPECT_TRUE(untrusted.contains(QStringLiteral("não vale para o nome \"127.0.0.1\"")))
      << untrusted.toStdString();
  EXPECT_EQ(next.connectionCount(), 0);

  // A wrong password is asked again of the same server; giving up ends the connect.
  settings_.serverHost = QStringLiteral("localhost:%1").arg(server_->port()) + nextItem;
  TNetConnection& net = connection();
  int asked = 0;
  std::unique_ptr<ModalScript> retry;
  ModalScript first([&](QDialog* dialog) {
    ++asked;
    retry = std::make_unique<ModalScript>([&](QDialog* again) {
      ++asked;
      answerLogin(again, "ana", "", "Cancelar");
    });
    answerLogin(dialog, "ana", "senha errada");
  });
  EXPECT_EQ(openFailure(net), "<abort>");
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(next.connectionCount(), 0);
}

}  // namespace
}  // namespace hoxtest
