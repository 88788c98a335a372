// TSocketConnection against the real server, and against fakes for the failures.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <memory>

#include "FakeServer.h"
#include "HangingListener.h"
#include "TestModule.h"
#include "appserver/net/RpcServer.h"
#include "common/RaisedMessage.h"
#include "support/LineClient.h"
#include "vcl/ScktComp.h"
#include "vcl/SysUtils.h"

namespace {

class SocketConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hook is set outside the fixture and captures this, so TearDown has to replace it with an
    // empty one before the fixture dies.
    SetSocketWaitHook([this] { ++waits; });
  }
  void TearDown() override { SetSocketWaitHook({}); }

  void startServer(appserver::RpcServerOptions options = {}) {
    server = std::make_unique<appserver::RpcServer>(testRegistry(), options);
    server->start();
  }
  // A connection whose BeforeConnect points it at `port`, as the host's settings would.
  std::unique_ptr<TSocketConnection> connectionTo(quint16 port) {
    auto connection = std::make_unique<TSocketConnection>(nullptr);
    connection->SetServerName(kTestServerName);
    connection->BeforeConnect = [this, connection = connection.get(), port](TObject* sender) {
      EXPECT_EQ(sender, connection);
      ++beforeConnects;
      connection->SetHost("127.0.0.1");
      connection->SetPort(port);
    };
    connection->AfterConnect = [this](TObject*) { ++afterConnects; };
    connection->AfterDisconnect = [this](TObject*) { ++afterDisconnects; };
    return connection;
  }

  std::unique_ptr<appserver::RpcServer> server;
  // Counts calls of the wait hook over the whole test, connects included; a test interested in one
  // wait sets it back to 0 first.
  int waits = 0;
  int beforeConnects = 0;
  int afterConnects = 0;
  int afterDisconnects = 0;
};

// Builds the host and port as the client's messages show them. Ports are picked at run time, so
// expected texts can't hold them as literals.
QString address(quint16 port) {
  return QString("127.0.0.1:%1").arg(port);
}

}  // namespace

TEST_F(SocketConnectionTest, BeforeConnectRunsBeforeEveryConnect) {
  startServer();
  auto connection = connectionTo(server->serverPort());
  EXPECT_EQ(connection->ConnectTimeout(), 5000);
  EXPECT_EQ(connection->ReplyTimeout(), 30000);
  connection->SetConnected(true);
  EXPECT_TRUE(connection->Connected());
  connection->SetConnected(true);  // already connected: nothing happens
  connection->Close();
  EXPECT_FALSE(connection->Connected());
  connection->Open();
  // Open, Close, Open gives two connects. The repeated SetConnected(true) adds none, and the
  // second session is still open here, so only one disconnect has been counted.
  EXPECT_EQ(beforeConnects, 2);
  EXPECT_EQ(afterConnects, 2);
  EXPECT_EQ(afterDisconnects, 1);
}

TEST_F(SocketConnectionTest, CallsReturnValuesAndPacketsUnchanged) {
  startServer();
  auto connection = connectionTo(server->serverPort());
  connection->Open();
  TAppServer& appServer = connection->AppServer();
  // Numbers travel as JSON, so they are expected back as doubles even when whole, as in the 2.0
  // and 3.0 of other tests.
  EXPECT_EQ(appServer.Call("sum", {2, 3.5}), QVariant(5.5));
  EXPECT_EQ(appServer.Call("echo", {QString("ção")}), QVariant(QString("ção")));
  // An empty string must stay a string, while the null sent on the next line must come back as an
  // invalid QVariant. Merging the two would lose the difference between empty and null fields.
  EXPECT_EQ(appServer.Call("echo", {QString("")}), QVariant(QString("")));
  EXPECT_FALSE(appServer.Call("echo", {QVariant()}).isValid());
  EXPECT_EQ(appServer.Call("echo", {true}), QVariant(true));
  EXPECT_EQ(appServer.Call("params", {QString("01"), QString("T")}),
            QVariant(QVariantList{QString("01"), QString("T")}));
  const QJsonObject packet{{"format", "hox.changelog"},
                           {"changes", QJsonArray{QJsonObject{{"kind", "inserted"}}}}};
  const QVariant echoed = appServer.Call("echo", {QVariant(packet)});
  // The type is checked first because toJsonObject() on another type gives an empty object, which
  // would hide what really came back.
  ASSERT_EQ(echoed.typeId(), QMetaType::QJsonObject);
  EXPECT_EQ(echoed.toJsonObject(), packet);
}

// Requests and replies longer than what one write or read carries, with characters of several
// bytes cut across the pieces, arrive whole and in order.
TEST_F(SocketConnectionTest, LongRequestsAndRepliesArriveWhole) {
  startServer();
  auto connection = connectionTo(server->serverPort());
  connection->Open();
  for (const int length : {16 * 1024 - 40, 16 * 1024, 16 * 1024 + 1, 100 * 1000, 3 * 1000 * 1000}) {
    SCOPED_TRACE(length);
    QString text;
    text.reserve(length);
    // Every third character takes two bytes in UTF-8, so three characters make four bytes:
    // 3,000,000 characters become 4,000,000 bytes. The text starts ç, b, c, ç, e.
    for (int i = 0; i < length; ++i) text.append(i % 3 == 0 ? QChar(u'ç') : QChar(u'a' + i % 26));
    EXPECT_EQ(connection->AppServer().Call("echo", {text}), QVariant(text));
    // A short call straight after the long one: bytes left over from the long reply would be read
    // here in place of the 3.
    EXPECT_EQ(connection->AppServer().Call("sum", {1, 2}), QVariant(3.0));
  }
}

TEST_F(SocketConnectionTest, ErrorRepliesRaiseAndTheConnectionStaysUsable) {
  startServer();
  auto connection = connectionTo(server->serverPort());
  connection->Open();
  EXPECT_EQ(RaisedMessage([&] { connection->AppServer().Call("GetNada", {}); }),
            QString("O servidor de aplicação %1 recusou a chamada GetNada: método desconhecido "
                    "(unknown method \"GetNada\").")
                .arg(address(server->serverPort())));
  EXPECT_TRUE(connection->Connected());
  EXPECT_EQ(connection->AppServer().Call("sum", {1, 1}), QVariant(2.0));
}

TEST_F(SocketConnectionTest, UnknownServerNameIsRefusedAtConnect) {
  startServer();
  auto connection = connectionTo(server->serverPort());
  connection->SetServerName("HOX00400.rdmNada");
  EXPECT_EQ(RaisedMessage([&] { connection->Open(); }),
            QString("O servidor de aplicação %1 recusou a abertura de \"HOX00400.rdmNada\": "
                    "objeto servidor desconhecido (unknown server object \"HOX00400.rdmNada\").")
                .arg(address(server->serverPort())));
  EXPECT_FALSE(connection->Connected());
  EXPECT_EQ(afterConnects, 0);
}

TEST_F(SocketConnectionTest, CallOnAClosedConnectionConnectsFirst) {
  startServer();
  auto connection = connectionTo(server->serverPort());
  EXPECT_EQ(connection->AppServer().Call("count", {}), QVariant(1.0));
  EXPECT_TRUE(connection->Connected());
  EXPECT_EQ(beforeConnects, 1);
}

TEST_F(SocketConnectionTest, RefusedConnect) {
  quint16 port = 0;
  {
    QTcpServer probe;  // a port that was free a moment ago, with nothing listening now
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    port = probe.serverPort();
  }
  auto connection = connectionTo(port);
  EXPECT_EQ(RaisedMessage([&] { connection->Open(); }),
            QString("Não foi possível conectar ao servidor de aplicação %1: conexão recusada.")
                .arg(address(port)));
  EXPECT_FALSE(connection->Connected());
  EXPECT_EQ(afterDisconnects, 0);
}

TEST_F(SocketConnectionTest, ConnectTimeout) {
  HangingListener hanging;
  auto connection = connectionTo(hanging.port());
  connection->SetConnectTimeout(300);
  EXPECT_EQ(RaisedMessage([&] { connection->Open(); }),
            QString("Não foi possível conectar ao servidor de aplicação %1: o servidor não "
                    "respondeu em 0,3 s.")
                .arg(address(hanging.port())));
  EXPECT_GT(waits, 0);
}

TEST_F(SocketConnectionTest, DroppedConnection) {
  FakeServer fake(FakeServer::Mode::CloseOnCall);
  auto connection = connectionTo(fake.port());
  connection->Open();
  EXPECT_EQ(
      RaisedMessage([&] { connection->AppServer().Call("GetEmpresa", {QString("01")}); }),
      QString("A conexão com o servidor de aplicação %1 foi perdida.").arg(address(fake.port())));
  EXPECT_FALSE(connection->Connected());
  EXPECT_EQ(afterDisconnects, 1);
}

TEST_F(SocketConnectionTest, ServerThatClosesAtOnce) {
  FakeServer fake(FakeServer::Mode::CloseAtOnce);
  auto connection = connectionTo(fake.port());
  EXPECT_EQ(
      RaisedMessage([&] { connection->Open(); }),
      QString("A conexão com o servidor de aplicação %1 foi perdida.").arg(address(fake.port())));
  EXPECT_FALSE(connection->Connected());
}

TEST_F(SocketConnectionTest, GarbageReply) {
  FakeServer fake(FakeServer::Mode::GarbageOnCall);
  auto connection = connectionTo(fake.port());
  connection->Open();
  EXPECT_EQ(RaisedMessage([&] { connection->AppServer().Call("GetEmpresa", {QString("01")}); }),
            QString("Resposta inválida do servidor de aplicação %1.").arg(address(fake.port())));
  EXPECT_FALSE(connection->Connected());
}

TEST_F(SocketConnectionTest, ReplyTimeoutCallsTheWaitHookAndProcessesNoEvents) {
  FakeServer fake(FakeServer::Mode::SilentOnCall);
  auto connection = connectionTo(fake.port());
  connection->SetReplyTimeout(250);
  connection->Open();
  bool eventDelivered = false;
  QMetaObject::invokeMethod(
      qApp, [&] { eventDelivered = true; }, Qt::QueuedConnection);
  waits = 0;
  EXPECT_EQ(
      RaisedMessage([&] { connection->AppServer().Call("GetMaskJaCad", {QString("01")}); }),
      QString("O servidor de aplicação %1 não respondeu em 0,25 s.").arg(address(fake.port())));
  EXPECT_FALSE(connection->Connected());
  EXPECT_GE(waits, 2);
  EXPECT_FALSE(eventDelivered);
  QCoreApplication::processEvents();
  EXPECT_TRUE(eventDelivered);
}

TEST_F(SocketConnectionTest, ConnectionClosedByTheServerIsOpenedAgainBeforeTheCall) {
  appserver::RpcServerOptions options;
  options.idleTimeoutMs = 200;
  startServer(options);
  auto connection = connectionTo(server->serverPort());
  connection->Open();
  EXPECT_EQ(connection->AppServer().Call("count", {}), QVariant(1.0));
  for (int pause = 1; pause <= 2; ++pause) {
    ASSERT_TRUE(hoxtest::eventually([&] { return server->connectionCount() == 0; }));
    // A call that changes data goes through too: it had not been written when the closed
    // connection was found. The count restarts with each new session.
    EXPECT_EQ(connection->AppServer().Call("count", {}, TResend::rsUnsent), QVariant(1.0));
    EXPECT_TRUE(connection->Connected());
    // On the first pass this is 2 connects and 1 disconnect, on the second 3 and 2: one reconnect
    // for each idle close.
    EXPECT_EQ(beforeConnects, 1 + pause);
    EXPECT_EQ(afterDisconnects, pause);
  }
}

TEST_F(SocketConnectionTest, ServerGoneBeforeTheCallFailsAtTheReconnect) {
  startServer();
  const quint16 port = server->serverPort();
  auto connection = connectionTo(port);
  connection->Open();
  server->stop();
  EXPECT_EQ(RaisedMessage([&] { connection->AppServer().Call("count", {}); }),
            QString("Não foi possível conectar ao servidor de aplicação %1: conexão recusada.")
                .arg(address(port)));
  EXPECT_FALSE(connection->Connected());
  EXPECT_EQ(beforeConnects, 2);
}

TEST_F(SocketConnectionTest, BreakWhileWaitingResendsOnlyAReadOnce) {
  struct Case {
    FakeServer::Mode mode;
    TResend resend;
    QString result;  // empty: the call fails with the loss message
    int callsReceived;
    int connects;
  };
  const Case cases[] = {
      {FakeServer::Mode::CloseOnFirstCall, TResend::rsRead, "GetEmpresa", 2, 2},
      {FakeServer::Mode::CloseOnFirstCall, TResend::rsUnsent, "", 1, 1},
      {FakeServer::Mode::CloseOnCall, TResend::rsRead, "", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.resend));
    FakeServer fake(c.mode);
    beforeConnects = 0;
    auto connection = connectionTo(fake.port());
    connection->Open();
    const QString lost =
        QString("A conexão com o servidor de aplicação %1 foi perdida.").arg(address(fake.port()));
    if (c.result.isEmpty()) {
      EXPECT_EQ(
          RaisedMessage([&] { connection->AppServer().Call("GetEmpresa", {"01"}, c.resend); }),
          lost);
      EXPECT_FALSE(connection->Connected());
    } else {
      EXPECT_EQ(connection->AppServer().Call("GetEmpresa", {"01"}, c.resend), QVariant(c.result));
      EXPECT_TRUE(connection->Connected());
    }
    EXPECT_EQ(fake.calls(), c.callsReceived);
    EXPECT_EQ(beforeConnects, c.connects);
  }
}

TEST_F(SocketConnectionTest, UnsupportedArgumentIsRefusedBeforeSending) {
  startServer();
  auto connection = connectionTo(server->serverPort());
  connection->Open();
  EXPECT_FALSE(RaisedMessage([&] {
                 connection->AppServer().Call("echo", {QVariant(QByteArray("x"))});
               }).isEmpty());
  EXPECT_TRUE(connection->Connected());
  EXPECT_EQ(connection->AppServer().Call("count", {}), QVariant(1.0));
}
