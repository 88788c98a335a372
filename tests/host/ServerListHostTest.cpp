// Two hox-appserver programs on one database, and the real host with both in its list of
// servers: the desk's calls go to the first; when it stops under the running host, the next
// call goes to the second, which serves the same data, and so does the history window; with
// both stopped, the message names each server. On SQLite and on the PostgreSQL database of
// HOX_TEST_PG_URL.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTableWidget>

#include "appserver/AppServerProcess.h"
#include "appserver/RdmSupport.h"
#include "common/HostHistoryWindow.h"
#include "common/RaisedMessage.h"
#include "common/WaitUntil.h"
#include "hal/Halvorn.h"
#include "hal/Netconnection.h"
#include "host/HostApplication.h"
#include "host/HostSettings.h"
#include "vcl/Forms.h"

namespace hoxtest {
namespace {

const int kMinimumColumn = 3;  // VRMINDEPBEM in the screen's field order

class ServerListHostTest : public EngineTest {
 protected:
  void TearDown() override {
    for (QProcess* server : {&first_, &second_}) stopServer(*server);
    EngineTest::TearDown();
  }

  // Starts the program on an ephemeral port over this test's database, with few database
  // connections (the test's PostgreSQL allows not many).
  quint16 startServer(QProcess& server, const QStringList& extra = {}) {
    server.start(programPath(), QStringList{"--listen", "127.0.0.1:0", "--db", locationText(),
                                            "--db-connections", "2"} +
                                    extra);
    EXPECT_TRUE(server.waitForStarted());
    QString log;
    const quint16 port = waitForListening(server, log);
    EXPECT_NE(port, 0) << log.toStdString();
    return port;
  }
  static void stopServer(QProcess& server) {
    if (server.state() == QProcess::NotRunning) return;
    server.terminate();
    EXPECT_TRUE(server.waitForFinished(10000));
  }

  // The company's parameter record as the server gives it.
  static wire::Row load(TNetConnection& net) {
    const wire::ServerResult result =
        wire::decodeServerResult(net.AppServer().Call("GetEmpresa", {"01"}).toJsonObject());
    EXPECT_TRUE(result.ok) << result.message.toStdString();
    return wire::decodeRecordSet(result.packet).rows.value(0);
  }
  static void saveMinimum(TNetConnection& net, const wire::Row& original, double minimum) {
    wire::Row changed = original;
    changed[kMinimumColumn] = minimum;
    const QVariant saved =
        net.AppServer().Call("SetParamEmpresa", {deltaPacket({modified(original, changed)})});
    const wire::ServerResult result = wire::decodeServerResult(saved.toJsonObject());
    EXPECT_TRUE(result.ok) << result.message.toStdString();
  }

  QProcess first_;
  QProcess second_;
};

TEST_P(ServerListHostTest, WhenTheFirstServerStopsTheNextCallGoesToTheSecondOnTheSameData) {
  const quint16 firstPort = startServer(first_, {"--demo"});
  const quint16 secondPort = startServer(second_);
  ASSERT_FALSE(HasFailure());
  // The second item takes the server port.
  host::HostSettings settings = host::loadHostSettings(
      {"hox-host", "--server-host", QStringLiteral("127.0.0.1:%1,127.0.0.1").arg(firstPort),
       "--server-port", QString::number(secondPort), "--db", locationText(), "--modules-dir",
       HOX_MODULES_DIR},
      {});
  host::HostApplication host(settings);
  host.start();
  // A connection made as the screen makes its own.
  TNetConnection net(nullptr);
  net.SetServerName(QStringLiteral("HOX00400.rdmParametroGestao"));
  net.SetThrowException(true);
  net.BeforeConnect = [&net](TObject*) {
    net.SetHost(Halvorn::WebURL());
    net.SetPort(Halvorn::WebPort());
  };
  const auto served = [](quint16 port) { return QStringLiteral("127.0.0.1:%1").arg(port); };

  saveMinimum(net, load(net), 777.5);
  EXPECT_EQ(net.Address(), served(firstPort));

  stopServer(first_);
  const wire::Row afterStop = load(net);
  EXPECT_EQ(net.Address(), served(secondPort));
  EXPECT_EQ(afterStop.value(kMinimumColumn).toDouble(), 777.5);
  saveMinimum(net, afterStop, 888.25);
  EXPECT_EQ(scalar("SELECT VRMINDEPBEM FROM PARAMEMPRESA WHERE CDEMPRESA = ?", {"01"}).toDouble(),
            888.25);

  // The history window connects through the same list: the changes made on both servers.
  TCustomForm* history = OpenHistoryWindow(host);
  ASSERT_NE(history, nullptr);
  ASSERT_TRUE(TypeCompanyCode(history, "01"));
  auto* grid = history->Widget()->findChild<QTableWidget*>(QStringLiteral("grdHistorico"));
  ASSERT_NE(grid, nullptr);
  EXPECT_TRUE(WaitUntil([&] { return grid->rowCount() == 2; })) << grid->rowCount();

  stopServer(second_);
  EXPECT_EQ(RaisedMessage([&] { net.AppServer().Call("GetEmpresa", {"01"}); }),
            QStringLiteral("Não foi possível conectar aos servidores de aplicação %1 (conexão "
                           "recusada) e %2 (conexão recusada).")
                .arg(served(secondPort), served(firstPort)));
}

INSTANTIATE_TEST_SUITE_P(Engines, ServerListHostTest,
                         testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

}  // namespace
}  // namespace hoxtest
