// A connection to a list of application servers: the list as written, the connect to the
// first server that accepts it (also after the one in use went away), the message when none
// does. Real servers on loopback ports; a hanging port for the connect timeout.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <memory>

#include "HangingListener.h"
#include "TestModule.h"
#include "appserver/net/RpcServer.h"
#include "common/RaisedMessage.h"
#include "support/LineClient.h"
#include "vcl/ScktComp.h"
#include "vcl/ServerList.h"

namespace {

TEST(ServerListParseTest, ItemsTakeTheirOwnPortOrTheDefault) {
  struct Case {
    QString text;
    int defaultPort;
    QStringList servers;  // Text() of each; empty: invalid
    QString invalidAddress;
  };
  const QList<Case> cases{
      {"assets.lan", 4000, {"assets.lan:4000"}, ""},
      {"a,b:4001", 4000, {"a:4000", "b:4001"}, ""},
      {" a:4002 ,  b ", 4000, {"a:4002", "b:4000"}, ""},
      {"::1", 4000, {"[::1]:4000"}, ""},
      {"[::1]:4001,[fe80::1],10.0.0.5:4003",
       4000,
       {"[::1]:4001", "[fe80::1]:4000", "10.0.0.5:4003"},
       ""},
      {"a,a", 4000, {"a:4000", "a:4000"}, ""},
      {"a,,b", 4000, {}, ":4000"},
      {"a,", 4000, {}, ":4000"},
      {"", 4000, {}, ":4000"},
      {"a:", 4000, {}, "a:"},
      {"a:0", 4000, {}, "a:0"},
      {"a:65536", 4000, {}, "a:65536"},
      {"a:http", 4000, {}, "a:http"},
      {"a b", 4000, {}, "a b:4000"},
      {"[::1", 4000, {}, "[[::1]:4000"},
      {"[::1]4001", 4000, {}, "[[::1]4001]:4000"},
      {"1:2:x", 4000, {}, "[1:2:x]:4000"},
      {"localhost", 0, {}, "localhost:0"},
      {"b,localhost:4001", 0, {}, "b:0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const TServerList list = ParseServerList(c.text, c.defaultPort);
    QStringList texts;
    for (const TServerAddress& server : list.servers) texts << server.Text();
    EXPECT_EQ(texts, c.servers);
    EXPECT_EQ(list.invalid, c.servers.isEmpty());
    EXPECT_EQ(list.invalidAddress, c.invalidAddress);
  }
  EXPECT_EQ(ServerListText("a,b:4001", 4000), "a:4000, b:4001");
}

TEST(ServerListParseTest, TheServerThatAnsweredLastGoesFirstAndTheOthersKeepTheirOrder) {
  const QList<TServerAddress> servers = ParseServerList("a,b,c", 4000).servers;
  const auto hosts = [](const QList<TServerAddress>& inTurn) {
    QStringList names;
    for (const TServerAddress& server : inTurn) names << server.host;
    return names.join(',');
  };
  EXPECT_EQ(hosts(ServersInTurn(servers, {})), "a,b,c");
  EXPECT_EQ(hosts(ServersInTurn(servers, {"c", 4000})), "c,a,b");
  EXPECT_EQ(hosts(ServersInTurn(servers, {"b", 4000})), "b,a,c");
  EXPECT_EQ(hosts(ServersInTurn(servers, {"b", 4001})), "a,b,c");  // not one of the list
}

// A port with nothing listening on it (free a moment ago).
quint16 closedPort() {
  QTcpServer probe;
  EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  return probe.serverPort();
}

QString address(quint16 port) {
  return QString("127.0.0.1:%1").arg(port);
}

class ServerListConnectionTest : public ::testing::Test {
 protected:
  // A real server on `port` (0: a new ephemeral one).
  static std::unique_ptr<appserver::RpcServer> startServer(quint16 port = 0) {
    appserver::RpcServerOptions options;
    options.port = port;
    auto server = std::make_unique<appserver::RpcServer>(testRegistry(), options);
    server->start();
    return server;
  }
  // A connection whose BeforeConnect gives it `servers`, as the host's settings would.
  std::unique_ptr<TSocketConnection> connectionTo(const QList<quint16>& ports) {
    QStringList items;
    for (const quint16 port : ports) items << address(port);
    auto connection = std::make_unique<TSocketConnection>(nullptr);
    connection->SetServerName(kTestServerName);
    connection->BeforeConnect = [this, connection = connection.get(), items](TObject*) {
      ++beforeConnects;
      connection->SetHost(items.join(','));
      connection->SetPort(4000);
    };
    return connection;
  }

  int beforeConnects = 0;
};

TEST_F(ServerListConnectionTest, TheFirstServerThatAcceptsTheConnectIsUsed) {
  auto second = startServer();
  auto third = startServer();
  auto connection = connectionTo({closedPort(), second->serverPort(), third->serverPort()});
  connection->Open();
  EXPECT_EQ(connection->Address(), address(second->serverPort()));
  EXPECT_EQ(connection->AppServer().Call("count", {}), QVariant(1.0));
  EXPECT_EQ(second->connectionCount(), 1);
  EXPECT_EQ(third->connectionCount(), 0);
}

// The server in use stops under an open connection: the next call connects to the next
// server of the list and is served there. Later connects go to the server that answered
// last first, also when the first one is back; when that one stops, to the first again.
TEST_F(ServerListConnectionTest, WhenTheServerInUseStopsTheNextCallGoesToTheNextServer) {
  auto first = startServer();
  auto second = startServer();
  const quint16 firstPort = first->serverPort();
  auto connection = connectionTo({firstPort, second->serverPort()});
  EXPECT_EQ(connection->AppServer().Call("count", {}), QVariant(1.0));
  EXPECT_EQ(connection->AppServer().Call("count", {}), QVariant(2.0));
  EXPECT_EQ(connection->Address(), address(firstPort));

  first->stop();
  // A new session on the second server: its count starts again.
  EXPECT_EQ(connection->AppServer().Call("count", {}, TResend::rsUnsent), QVariant(1.0));
  EXPECT_EQ(connection->Address(), address(second->serverPort()));
  EXPECT_EQ(beforeConnects, 2);

  first = startServer(firstPort);
  connection->Close();
  connection->Open();
  EXPECT_EQ(connection->Address(), address(second->serverPort()));

  second->stop();
  EXPECT_EQ(connection->AppServer().Call("count", {}), QVariant(1.0));
  EXPECT_EQ(connection->Address(), address(firstPort));
  EXPECT_EQ(first->connectionCount(), 1);
}

TEST_F(ServerListConnectionTest, WhenNoServerAcceptsEachOneIsNamedWithItsReason) {
  HangingListener hanging;
  const quint16 refused = closedPort();
  struct Case {
    QList<quint16> ports;
    QString message;
  };
  const QList<Case> cases{
      {{refused},
       QString("Não foi possível conectar ao servidor de aplicação %1: conexão recusada.")
           .arg(address(refused))},
      {{refused, hanging.port()},
       QString("Não foi possível conectar aos servidores de aplicação %1 (conexão recusada) e %2 "
               "(o servidor não respondeu em 0,3 s).")
           .arg(address(refused), address(hanging.port()))},
      // Servers in the order tried, a server listed twice tried twice.
      {{hanging.port(), hanging.port(), refused},
       QString("Não foi possível conectar aos servidores de aplicação %1 (o servidor não "
               "respondeu em 0,3 s), %1 (o servidor não respondeu em 0,3 s) e %2 (conexão "
               "recusada).")
           .arg(address(hanging.port()), address(refused))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    auto connection = connectionTo(c.ports);
    connection->SetConnectTimeout(300);
    EXPECT_EQ(RaisedMessage([&] { connection->AppServer().Call("count", {}); }), c.message);
    EXPECT_FALSE(connection->Connected());
  }
}

TEST_F(ServerListConnectionTest, AServerThatHangsIsLeftForTheNextOneAfterItsTimeout) {
  HangingListener hanging;
  auto server = startServer();
  auto connection = connectionTo({hanging.port(), server->serverPort()});
  connection->SetConnectTimeout(300);
  EXPECT_EQ(connection->AppServer().Call("sum", {1, 2}), QVariant(3.0));
  EXPECT_EQ(connection->Address(), address(server->serverPort()));
}

TEST_F(ServerListConnectionTest, AnInvalidListIsRefusedBeforeAnyConnect) {
  auto server = startServer();
  TSocketConnection connection(nullptr);
  connection.SetServerName(kTestServerName);
  connection.SetPort(4000);
  connection.SetHost(address(server->serverPort()) + ",,b");
  EXPECT_EQ(RaisedMessage([&] { connection.Open(); }),
            "O endereço do servidor de aplicação (:4000) não é válido.");
  EXPECT_EQ(server->connectionCount(), 0);
}

}  // namespace
