// The protocol's edges against the real server on loopback: ids given back as sent, lone
// surrogates refused as parse errors, and a "\r" at the frame limit.
#include <gtest/gtest.h>

#include "support/LineClient.h"
#include "appserver/net/RpcServer.h"
#include "TestModule.h"

using hoxtest::LineClient;
using namespace wire::rpc;

namespace {

constexpr qsizetype kFrameLimit = 1000;

std::unique_ptr<appserver::RpcServer> startServer() {
  appserver::RpcServerOptions options;
  options.maxFrameSize = kFrameLimit;
  auto server = std::make_unique<appserver::RpcServer>(testRegistry(), options);
  server->start();
  return server;
}

// A "sum" request padded with spaces inside the object to `size` bytes, without its ending.
QByteArray sumRequestOfSize(qsizetype size) {
  QByteArray line = R"({"jsonrpc":"2.0","id":9,"method":"sum","params":[1]})";
  line.insert(1, QByteArray(size - line.size(), ' '));
  return line;
}

}  // namespace

TEST(ProtocolEdges, IdsComeBackAsSent) {
  auto server = startServer();
  LineClient client(server->serverPort());
  ASSERT_FALSE(client.call("open", {kTestServerName}).isError);
  for (const QByteArray id : {"12345678901234567890123", "-12.50", "\"\\u00e7\""}) {
    client.sendRaw(R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"sum","params":[2]})" + "\n");
    const std::optional<Reply> reply = client.reply();
    ASSERT_TRUE(reply) << id.data();
    EXPECT_FALSE(reply->isError) << id.data();
    EXPECT_EQ(reply->id.json(), id);
  }
}

TEST(ProtocolEdges, LoneSurrogatesAreParseErrorsAndTheConnectionGoesOn) {
  auto server = startServer();
  LineClient client(server->serverPort());
  ASSERT_FALSE(client.call("open", {kTestServerName}).isError);
  for (const char* text : {R"(\ud800)", R"(x\udfff)", R"(\ud800\ud800)"}) {
    client.sendRaw(QByteArray(R"({"jsonrpc":"2.0","id":2,"method":"echo","params":[")") + text +
                "\"]}\n");
    const std::optional<Reply> reply = client.reply();
    ASSERT_TRUE(reply) << text;
    EXPECT_EQ(reply->errorCode, kParseError) << text;
    EXPECT_TRUE(reply->id.isNull()) << text;
  }
  client.sendRaw(R"({"jsonrpc":"2.0","id":3,"method":"echo","params":["\ud83d\ude00"]})"
              "\n");
  const std::optional<Reply> pair = client.reply();
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->result, QJsonValue(QString::fromUtf8("\xF0\x9F\x98\x80")));
}

TEST(ProtocolEdges, CarriageReturnIsNotCountedAgainstTheFrameLimit) {
  auto server = startServer();
  LineClient client(server->serverPort());
  ASSERT_FALSE(client.call("open", {kTestServerName}).isError);
  client.sendRaw(sumRequestOfSize(kFrameLimit) + "\r\n");
  std::optional<Reply> reply = client.reply();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result, QJsonValue(1));
  // The "\r" arriving alone, at the limit, still waits for its "\n".
  client.sendRaw(sumRequestOfSize(kFrameLimit) + "\r");
  client.sendRaw("\n");
  reply = client.reply();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result, QJsonValue(1));
  // One byte more is over the limit, "\r" or not.
  client.sendRaw(sumRequestOfSize(kFrameLimit + 1) + "\r\n");
  reply = client.reply();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->errorCode, kFrameTooLarge);
  EXPECT_TRUE(client.waitClosed());
}
