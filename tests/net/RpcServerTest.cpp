// The real server on an ephemeral loopback port, with raw line clients.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "TestModule.h"
#include "appserver/net/RpcServer.h"
#include "support/FloodClients.h"
#include "support/LineClient.h"

using hoxtest::eventually;
using hoxtest::LineClient;
using namespace wire::rpc;

namespace {

std::unique_ptr<appserver::RpcServer> startServer(appserver::RpcServerOptions options = {},
                                                  appserver::WorkerHooks hooks = {}) {
  auto server = std::make_unique<appserver::RpcServer>(testRegistry(), options, hooks);
  server->start();
  return server;
}

}  // namespace

TEST(RpcServer, OpenThenCall) {
  auto server = startServer();
  ASSERT_NE(server->serverPort(), 0);
  LineClient client(server->serverPort());
  ASSERT_TRUE(client.connected());
  const Reply opened = client.call("open", {kTestServerName});
  ASSERT_FALSE(opened.isError) << opened.errorMessage.toStdString();
  EXPECT_EQ(opened.id, QJsonValue(1));
  EXPECT_EQ(client.call("sum", {2, 3}).result, QJsonValue(5));
  const QJsonObject packet{{"format", "hox.recordset"},
                           {"rows", QJsonArray{QJsonArray{"01", QJsonValue()}}}};
  EXPECT_EQ(client.call("echo", {packet}).result, QJsonValue(packet));
  // The module was made on, and is called on, the connection's worker thread.
  EXPECT_EQ(client.call("thread").result, QJsonValue(true));
}

TEST(RpcServer, ProtocolFaultsAreRepliesAndTheConnectionGoesOn) {
  auto server = startServer();
  LineClient client(server->serverPort());
  EXPECT_EQ(client.call("sum", {1}).errorCode, kServerObjectNotOpen);
  EXPECT_EQ(client.call("open", {"HOX00400.rdmNada"}).errorCode, kUnknownServerObject);
  client.sendRaw("garbage\n");
  const std::optional<Reply> parseError = client.reply();
  ASSERT_TRUE(parseError);
  EXPECT_EQ(parseError->errorCode, kParseError);
  EXPECT_TRUE(parseError->id.isNull());
  ASSERT_FALSE(client.call("open", {kTestServerName}).isError);
  EXPECT_EQ(client.call("GetNada").errorCode, kMethodNotFound);
  EXPECT_EQ(client.call("crash").errorCode, kInternalError);
  // A notification gets no reply: the next line read answers the request after it.
  client.sendRaw(R"({"jsonrpc":"2.0","method":"count"})"
                 "\n");
  EXPECT_EQ(client.call("count").result, QJsonValue(2));
}

TEST(RpcServer, SeveralRequestsInOneWriteAndOneSplitOverWrites) {
  auto server = startServer();
  LineClient client(server->serverPort());
  client.sendRaw(encodeRequest(1, "open", {kTestServerName}) + encodeRequest(2, "sum", {1, 1}));
  EXPECT_EQ(client.reply()->id, QJsonValue(1));
  EXPECT_EQ(client.reply()->result, QJsonValue(2));
  const QByteArray line = encodeRequest(3, "sum", {4, 4});
  client.sendRaw(line.left(10));
  client.sendRaw(line.mid(10));
  EXPECT_EQ(client.reply()->result, QJsonValue(8));
}

TEST(RpcServer, RepliesToRequestsSentTogetherComeBackInOneWrite) {
  auto server = startServer();
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server->serverPort());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  constexpr int kCalls = 30;
  QByteArray burst = encodeRequest(0, "open", {kTestServerName});
  for (int call = 1; call <= kCalls; ++call) burst += encodeRequest(call, "count", {});
  ASSERT_EQ(::send(fd, burst.constData(), size_t(burst.size()), 0), burst.size());
  // The first bytes that arrive hold every reply, in order.
  pollfd readable{fd, POLLIN, 0};
  ASSERT_EQ(::poll(&readable, 1, 10000), 1);
  char buffer[64 * 1024];
  const ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
  ::close(fd);
  ASSERT_GT(received, 0);
  const QList<QByteArray> lines = QByteArray(buffer, received).split('\n');
  ASSERT_EQ(lines.size(), kCalls + 2);  // the last, after the final "\n", is empty
  for (int call = 1; call <= kCalls; ++call)
    EXPECT_EQ(decodeReply(lines.at(call)).result, QJsonValue(call));
}

TEST(RpcServer, OversizeLineClosesThatConnectionOnly) {
  appserver::RpcServerOptions options;
  options.maxFrameSize = 1024;
  auto server = startServer(options);
  LineClient other(server->serverPort());
  ASSERT_FALSE(other.call("open", {kTestServerName}).isError);

  LineClient flooder(server->serverPort());
  flooder.sendRaw(QByteArray(4096, 'x'));  // no newline ever comes
  const std::optional<Reply> reply = flooder.reply();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->errorCode, kFrameTooLarge);
  EXPECT_TRUE(reply->id.isNull());
  EXPECT_TRUE(flooder.waitClosed());

  EXPECT_EQ(other.call("sum", {1, 2}).result, QJsonValue(3));
  LineClient newcomer(server->serverPort());
  EXPECT_FALSE(newcomer.call("open", {kTestServerName}).isError);
}

TEST(RpcServer, ClientThatStopsMidLine) {
  appserver::RpcServerOptions options;
  options.idleTimeoutMs = 300;
  auto server = startServer(options);
  {
    LineClient leaver(server->serverPort());
    leaver.sendRaw(R"({"jsonrpc":"2.0","id":1,"met)");
  }  // gone without finishing its line
  LineClient staller(server->serverPort());
  staller.sendRaw(R"({"jsonrpc":"2.0","id":1,"met)");
  // The silent one is closed for idleness; the server goes on serving.
  EXPECT_TRUE(staller.waitClosed());
  EXPECT_TRUE(eventually([&] { return server->connectionCount() == 0; }));
  LineClient client(server->serverPort());
  EXPECT_FALSE(client.call("open", {kTestServerName}).isError);
}

TEST(RpcServer, LineNeverFinishedIsClosedByEitherTimeout) {
  // One byte of a request now and then, never the end of the line: the frame timeout closes
  // it, and so does the idle timeout, which only a complete request resets.
  const struct {
    const char* what;
    int frameTimeoutMs;
    int idleTimeoutMs;
  } cases[] = {{"frame timeout", 600, 60000}, {"idle timeout", 60000, 600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    appserver::RpcServerOptions options;
    options.frameTimeoutMs = c.frameTimeoutMs;
    options.idleTimeoutMs = c.idleTimeoutMs;
    auto server = startServer(options);
    LineClient dribbler(server->serverPort());
    ASSERT_FALSE(dribbler.call("open", {kTestServerName}).isError);
    const QByteArray line = encodeRequest(2, "sum", {1, 2});
    bool closed = false;
    for (qsizetype i = 0; i + 1 < line.size() && !closed; ++i) {
      dribbler.sendRaw(line.mid(i, 1));
      closed = dribbler.waitClosed(200);  // the pause between two bytes
    }
    EXPECT_TRUE(closed);
    LineClient other(server->serverPort());
    EXPECT_FALSE(other.call("open", {kTestServerName}).isError);
  }
}

TEST(RpcServer, LineBegunBehindASlowCallIsNotTimedOut) {
  appserver::RpcServerOptions options;
  options.frameTimeoutMs = 500;
  auto server = startServer(options);
  LineClient client(server->serverPort());
  ASSERT_FALSE(client.call("open", {kTestServerName}).isError);
  // A slow call, then the first half of a line: its second half follows the slow call's
  // reply, long after the frame time, but the server could not read it any sooner.
  const QByteArray last = encodeRequest(3, "sum", {1, 2});
  client.sendRaw(encodeRequest(2, "slow", {1200}) + last.left(10));
  const std::optional<Reply> slow = client.reply();
  ASSERT_TRUE(slow);
  EXPECT_EQ(slow->result, QJsonValue(true));
  client.sendRaw(last.mid(10));
  const std::optional<Reply> sum = client.reply();
  ASSERT_TRUE(sum);
  EXPECT_EQ(sum->result, QJsonValue(3));
}

TEST(RpcServer, RequestsMoreOftenThanTheIdleTimeKeepTheConnection) {
  appserver::RpcServerOptions options;
  options.idleTimeoutMs = 500;
  auto server = startServer(options);
  LineClient client(server->serverPort());
  ASSERT_FALSE(client.call("open", {kTestServerName}).isError);
  // Each request comes within the idle time of the one before, for several idle times.
  for (int i = 1; i <= 8; ++i) {
    EXPECT_FALSE(client.waitClosed(200));
    EXPECT_EQ(client.call("count").result, QJsonValue(i));
  }
}

TEST(RpcServer, LinesBegunByManyClientsAreHeldToTheBufferBudget) {
  appserver::RpcServerOptions options;
  options.maxBufferedBytes = 2 * 1024 * 1024;
  // Then what is left of those lines is given back: a connection that stopped reading at the
  // budget does not see its client leave until it reads again.
  options.frameTimeoutMs = 2500;
  auto server = startServer(options);
  LineClient ordinary(server->serverPort());
  ASSERT_FALSE(ordinary.call("open", {kTestServerName}).isError);

  // 100 connections offer 512 KiB each of a line that never ends: 25 times the budget.
  constexpr int kSenders = 100;
  qint64 peak = 0;
  int served = 0;
  const hoxtest::PartialLines sent = hoxtest::sendPartialLines(
      server->serverPort(), kSenders, 512 * 1024,
      [&] {
        peak = std::max(peak, server->bufferedBytes());
        // An ordinary client is served while the buffers are full.
        if (peak > options.maxBufferedBytes && served < 3 &&
            ordinary.call("sum", {1, 2}).result == QJsonValue(3))
          ++served;
      },
      2000);
  // When the kernel took the senders' bytes faster than the server read them, the buffers
  // filled after the last send: they stay full until the frame timeout.
  for (int call = served; call < 3; ++call)
    if (ordinary.call("sum", {1, 2}).result == QJsonValue(3)) ++served;
  std::printf("budget %lld bytes, peak %lld bytes, %d senders closed by the server\n",
              qlonglong(options.maxBufferedBytes), qlonglong(peak), sent.closedByServer);
  // Whether some holders were closed or every line just waited depends on how the reads
  // fell (both keep the budget), so the number closed is printed, not checked.
  // Past the budget each worker may finish one read; new lines may begin (one read each).
  EXPECT_LE(peak, options.maxBufferedBytes + (options.workerThreads + kSenders) * 16 * 1024);
  EXPECT_EQ(served, 3);
  EXPECT_TRUE(eventually([&] { return server->bufferedBytes() == 0; }));
}

TEST(RpcServer, ClientThatNeverReadsIsClosed) {
  // 100 replies of 100 kB, never read: over the cap of one connection, or over the budget of
  // the whole server, whichever is the smaller.
  const struct {
    const char* what;
    qsizetype maxPendingOutput;
    qint64 maxBufferedBytes;
  } cases[] = {{"cap of one connection", 256 * 1024, 256 * 1024 * 1024},
               {"budget of the server", 16 * 1024 * 1024, 1024 * 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    appserver::RpcServerOptions options;
    options.maxPendingOutput = c.maxPendingOutput;
    options.maxBufferedBytes = c.maxBufferedBytes;
    auto server = startServer(options);
    // A raw socket with a small receive buffer that is never read.
    const int fd = hoxtest::connectLoopback(server->serverPort(), 4096);
    ASSERT_GE(fd, 0);
    QByteArray requests = encodeRequest(0, "open", {kTestServerName});
    for (int i = 1; i <= 100; ++i) requests += encodeRequest(i, "text", {100000});
    for (qsizetype sent = 0; sent < requests.size();) {
      const ssize_t n =
          ::send(fd, requests.constData() + sent, requests.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;  // the server has closed on us
      sent += n;
    }
    EXPECT_TRUE(eventually([&] { return server->connectionCount() == 0; }));
    EXPECT_TRUE(eventually([&] { return server->bufferedBytes() == 0; }));
    ::close(fd);
  }
}

TEST(RpcServer, ManyConcurrentClients) {
  appserver::RpcServerOptions options;
  options.workerThreads = 4;
  auto server = startServer(options);
  constexpr int kClients = 40;
  constexpr int kCalls = 25;
  std::vector<std::unique_ptr<LineClient>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<LineClient>(server->serverPort()));
    QByteArray burst = encodeRequest(0, "open", {kTestServerName});
    for (int call = 1; call <= kCalls; ++call) burst += encodeRequest(call, "count", {});
    clients.back()->sendRaw(burst);
  }
  EXPECT_TRUE(eventually([&] { return server->connectionCount() == kClients; }));
  for (auto& client : clients) {
    ASSERT_FALSE(client->reply()->isError);
    // Each connection has its own module instance, and sees its replies in order.
    for (int call = 1; call <= kCalls; ++call) {
      const std::optional<Reply> reply = client->reply();
      ASSERT_TRUE(reply);
      EXPECT_EQ(reply->id, QJsonValue(call));
      EXPECT_EQ(reply->result, QJsonValue(call));
    }
  }
}

TEST(RpcServer, WorkerHooksRunOnEachWorkerThread) {
  QMutex mutex;
  QSet<QThread*> started;
  QSet<QThread*> finished;
  appserver::WorkerHooks hooks;
  hooks.threadStarted = [&] {
    QMutexLocker lock(&mutex);
    started.insert(QThread::currentThread());
  };
  hooks.threadFinished = [&] {
    QMutexLocker lock(&mutex);
    // Modules of the thread are gone before its resources are released.
    EXPECT_EQ(TestModule::alive.load(), 0);
    finished.insert(QThread::currentThread());
  };
  appserver::RpcServerOptions options;
  options.workerThreads = 3;
  auto server = startServer(options, hooks);
  LineClient client(server->serverPort());
  ASSERT_FALSE(client.call("open", {kTestServerName}).isError);
  server->stop();
  EXPECT_EQ(started.size(), 3);
  EXPECT_FALSE(started.contains(QThread::currentThread()));
  EXPECT_EQ(finished, started);
  EXPECT_TRUE(client.waitClosed());
}

TEST(RpcServer, StartFailures) {
  appserver::WorkerHooks hooks;
  hooks.threadStarted = [] { throw std::runtime_error("cannot open the database"); };
  appserver::RpcServer failing(testRegistry(), {}, hooks);
  EXPECT_THROW(failing.start(), appserver::RpcServerError);
  EXPECT_FALSE(failing.isRunning());

  auto first = startServer();
  appserver::RpcServerOptions taken;
  taken.port = first->serverPort();
  appserver::RpcServer second(testRegistry(), taken);
  EXPECT_THROW(second.start(), appserver::RpcServerError);
}
