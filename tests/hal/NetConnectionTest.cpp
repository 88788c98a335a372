// TNetConnection against a real application server on a loopback port: connects, the
// ThrowException setting on failed connects, and server results read with CheckResultServ.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <memory>

#include "common/QtPrinters.h"
#include "common/RecordingDialogs.h"
#include "appserver/net/RpcServer.h"
#include "hal/Consiste.h"
#include "hal/Halvorn.h"
#include "hal/Netconnection.h"
#include "vcl/SysUtils.h"
#include "wire/Packet.h"
#include "wire/RpcFault.h"
#include "wire/ServerResult.h"

namespace {

// Starts an application server with one small module for each test and connects a TNetConnection
// to it over loopback. The address is set in BeforeConnect from the fixture's `port`, so a test
// sends the next connect elsewhere just by changing that member. Failed connects are tried with
// ThrowException on and off, and calls to the module return good, refused and senseless results
// for CheckResultServ to sort out. The last test installs host services and reads back the
// timeouts they supply.
constexpr char kServerName[] = "HalTest.rdmResults";

// Methods that answer with server results: "ok" with a one-row packet, "refuse" with a
// refusal carrying the first parameter as its message, "garbage" with a plain number.
class ResultModule : public appserver::RemoteDataModule {
 public:
  wire::JsonText call(const QString& method, const QJsonArray& params) override {
    if (method == "ok") {
      wire::RecordSet records;
      records.fields = {{QStringLiteral("CDEMPRESA"), wire::FieldKind::Text, 2, {}}};
      // The first parameter becomes the record's only value, so a caller can check that its
      // argument made the whole trip.
      records.rows = {{params.at(0).toString()}};
      return wire::encodeServerResult(wire::ServerResult::success(wire::encodeRecordSet(records)));
    }
    if (method == "refuse")
      return wire::encodeServerResult(wire::ServerResult::refused(params.at(0).toString()));
    if (method == "garbage") return 42;
    // Any other method name becomes a fault of the call itself, not a server result.
    throw wire::RpcFault(wire::rpc::kMethodNotFound, QStringLiteral("unknown method"));
  }
};

class NetConnectionTest : public ::testing::Test {
 protected:
  // The server has to be started before its port can be read. The handler is installed earlier but
  // looks at `port` only when a connect runs, so filling it in at the end is early enough.
  void SetUp() override {
    appserver::ServerRegistry registry;
    registry.add(kServerName, [] { return std::make_unique<ResultModule>(); });
    server = std::make_unique<appserver::RpcServer>(registry);
    server->start();
    connection = std::make_unique<TNetConnection>(nullptr);
    connection->SetServerName(kServerName);
    connection->SetConnectTimeout(2000);
    connection->BeforeConnect = [this](TObject*) {
      ++beforeConnects;
      connection->SetHost(QStringLiteral("127.0.0.1"));
      connection->SetPort(port);
    };
    port = server->serverPort();
  }

  // A loopback port that nothing listens on.
  static quint16 ClosedPort() {
    // Listening on port 0 makes the system pick a free port; its number is read before close(),
    // which gives it up.
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closed = probe.serverPort();
    probe.close();
    return closed;
  }

  // Members are destroyed in reverse order, so the connection goes before the server it talks to,
  // and the dialog recorder goes last.
  RecordingDialogs dialogs;
  std::unique_ptr<appserver::RpcServer> server;
  std::unique_ptr<TNetConnection> connection;
  quint16 port = 0;
  int beforeConnects = 0;
};

TEST_F(NetConnectionTest, ThrowExceptionIsOffByDefault) {
  EXPECT_FALSE(connection->ThrowException());
}

TEST_F(NetConnectionTest, ConnectsAndDisconnects) {
  connection->SetConnected(true);
  EXPECT_TRUE(connection->Connected());
  // Counts one handler run per connect: disconnecting adds none, and Open() brings the count to 2.
  EXPECT_EQ(beforeConnects, 1);
  connection->SetConnected(false);
  EXPECT_FALSE(connection->Connected());
  connection->Open();
  EXPECT_TRUE(connection->Connected());
  EXPECT_EQ(beforeConnects, 2);
  EXPECT_TRUE(dialogs.shown.isEmpty());
}

// A connect that fails must stop the caller in both settings; the setting only says who
// tells the user.
struct FailureCase {
  // Used as the test's name, so it must be unique and made of letters, digits and underscores.
  const char* what;
  bool throwException;
  bool unknownServer;  // else: nothing listens on the port
};

class NetConnectionFailureTest : public NetConnectionTest,
                                 public ::testing::WithParamInterface<FailureCase> {};

TEST_P(NetConnectionFailureTest, FailedConnectRaises) {
  const FailureCase& c = GetParam();
  connection->SetThrowException(c.throwException);
  if (c.unknownServer)
    connection->SetServerName(QStringLiteral("HalTest.naoExiste"));
  else
    port = ClosedPort();

  // Exactly one outcome is expected: `after` for a normal return, `silent` for an abort, `raised`
  // for an error with its text. EAbort is caught first because the handler for Exception would
  // take it as well.
  bool after = false;
  QString raised;
  bool silent = false;
  try {
    connection->SetConnected(true);
    after = true;
  } catch (const EAbort&) {
    silent = true;
  } catch (const Exception& e) {
    raised = e.Message();
  }
  EXPECT_FALSE(after);
  EXPECT_FALSE(connection->Connected());
  // `port` is the closed one or the running server's, depending on the case; the message has to
  // name whichever was tried.
  const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
  if (c.throwException) {
    EXPECT_FALSE(silent);
    EXPECT_TRUE(raised.contains(address)) << raised.toStdString();
    // The caller gets the message, so showing it here too would tell the user twice.
    EXPECT_TRUE(dialogs.shown.isEmpty());
  } else {
    // The other way round: the dialog has told the user, and the abort only stops the caller.
    EXPECT_TRUE(silent) << "raised " << raised.toStdString();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].type, mtError);
    EXPECT_TRUE(dialogs.shown[0].text.contains(address)) << dialogs.shown[0].text.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, NetConnectionFailureTest,
                         ::testing::Values(FailureCase{"refused_shown", false, false},
                                           FailureCase{"refused_raised", true, false},
                                           FailureCase{"unknown_server_shown", false, true},
                                           FailureCase{"unknown_server_raised", true, true}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(NetConnectionTest, AbortInBeforeConnectPassesOnSilently) {
  // An abort by the handler is a deliberate stop and not a failed connect, so no dialog appears
  // even though ThrowException is off.
  connection->BeforeConnect = [](TObject*) { Abort(); };
  EXPECT_THROW(connection->SetConnected(true), EAbort);
  EXPECT_TRUE(dialogs.shown.isEmpty());
  EXPECT_FALSE(connection->Connected());
}

TEST_F(NetConnectionTest, ReconnectsAfterAFailure) {
  // Kept so that the same connection object can be pointed back at the running server after the
  // failure.
  const quint16 good = port;
  port = ClosedPort();
  // EAbort, because ThrowException is off unless a test turns it on.
  EXPECT_THROW(connection->SetConnected(true), EAbort);
  port = good;
  connection->SetConnected(true);
  EXPECT_TRUE(connection->Connected());
}

TEST_F(NetConnectionTest, ServerResultsGoThroughCheckResultServ) {
  connection->Open();
  const QVariant ok = connection->AppServer().Call(QStringLiteral("ok"), {QStringLiteral("07")});
  // The "07" sent as a parameter has to survive server, wire, CheckResultServ and decoding.
  const QVariant packet = Consiste::CheckResultServ(ok, true, 0);
  const wire::RecordSet records = wire::decodeRecordSet(packet.toJsonObject());
  ASSERT_EQ(records.rows.size(), 1);
  EXPECT_EQ(records.rows[0][0].toString(), QStringLiteral("07"));

  const QVariant refused = connection->AppServer().Call(
      QStringLiteral("refuse"), {QStringLiteral("Empresa sem parâmetros.")});
  try {
    Consiste::CheckResultServ(refused, true, 0);
    FAIL() << "a refused result returned normally";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Empresa sem parâmetros."));
  }

  // The call itself succeeds and returns a plain number; only CheckResultServ turns that into an
  // error.
  const QVariant garbage = connection->AppServer().Call(QStringLiteral("garbage"), {});
  EXPECT_THROW(Consiste::CheckResultServ(garbage, true, 0), Exception);
}

TEST_F(NetConnectionTest, CallFailuresRaiseWhateverTheSetting) {
  connection->Open();
  // ThrowException is still off here, yet the error is raised and no dialog is shown: the setting
  // covers connecting, not calls.
  EXPECT_THROW(connection->AppServer().Call(QStringLiteral("naoExiste"), {}), Exception);
  EXPECT_TRUE(dialogs.shown.isEmpty());
}

}  // namespace

// The host's settings say how long a connection waits; without a host the defaults hold.
class TimeoutServices : public THostServices {
 public:
  QString WebURL() override { return QStringLiteral("127.0.0.1"); }
  int WebPort() override { return 0; }
  void AtualizaLocalCache(const QVariantList&) override {}
  void SetUnloadBPL(TClass, TObject*) override {}
  // Differs from the 2000 given in SetUp and from the reply timeout, so a mix-up of the values
  // would show.
  int ConnectTimeoutMs() override { return 1234; }
  int ReplyTimeoutMs() override { return 4321; }
};

TEST_F(NetConnectionTest, ConnectTakesTheTimeoutsFromTheHost) {
  TimeoutServices services;
  Halvorn::InstallHostServices(&services);
  connection->SetConnected(true);
  // Taken out before `services` goes out of scope, so that no pointer to it remains and later
  // tests run without a host.
  Halvorn::InstallHostServices(nullptr);
  // The host's 1234 has replaced the 2000 that SetUp had put on the connection.
  EXPECT_EQ(connection->ConnectTimeout(), 1234);
  EXPECT_EQ(connection->ReplyTimeout(), 4321);
}
