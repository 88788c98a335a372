// The socket transport on its own, without the component and its codec: request lines in,
// reply lines out, against a scripted server that breaks the connection at each point of a
// call, to see when the call is sent again and when it fails.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "ScriptedServer.h"
#include "common/WaitUntil.h"
#include "vcl/SocketTransport.h"
#include "vcl/SysUtils.h"

namespace {

using Step = ScriptedServer::Step;
namespace rpc = wire::rpc;

class SocketTransportTest : public ::testing::Test {
 protected:
  // Aims the transport at this server's port and installs handlers that count events, so it must
  // run before the first Connect or Call. The timeout test reads the 300 ms set here back as "0,3
  // s".
  void Use(ScriptedServer& server) {
    transport.SetHost("127.0.0.1");
    transport.SetPort(server.port());
    transport.SetServerName("Test.rdmEcho");
    transport.SetReplyTimeout(300);
    TSocketTransport::Events& events = transport.Notify();
    events.beforeConnect = [this] { ++connects; };
    events.afterDisconnect = [this] { ++disconnects; };
    events.login = [this](bool, QString& user, QString& password) {
      ++logins;
      user = "ana";
      password = "segredo";
      return TSocketTransport::LoginAnswer::Given;
    };
  }

  // One call of `method` through the transport; its result, or the message it failed with.
  QString Call(const QString& method, TResend resend) {
    QString result;
    try {
      transport.Exchange(
          [&](qint64 id) { return rpc::encodeRequest(id, method, QJsonArray{"01"}); },
          [&](QByteArrayView line, qint64 id) {
            const rpc::Reply reply = rpc::decodeReply(line);
            // A line with another id is refused with false and leaves the result untouched, so
            // only this call's own reply can be returned.
            if (reply.id != rpc::Id(id)) return false;
            result = reply.result.toString();
            return true;
          },
          resend);
    } catch (const Exception& error) {
      return error.Message();
    }
    return result;
  }

  TSocketTransport transport;
  int connects = 0;
  int disconnects = 0;
  int logins = 0;
};

}  // namespace

// Each case plays its script against a single Get. In "dropped twice" the first open is answered
// and its Get dropped, then the second open is answered and its Get cut mid-reply: two connects,
// two disconnects, and no third attempt even under rsRead.
TEST_F(SocketTransportTest, ABrokenCallIsSentAgainOnlyWhenItsPolicyAllows) {
  const struct {
    const char* name;
    // Requests past the end of the script are answered too: the first dropped read has two steps
    // for four requests and still succeeds.
    QList<Step> script;  // one step per request received, the first "open" included
    TResend resend;
    bool succeeds;
    QStringList received;
    // Counted before the connection is made, so a reconnect that breaks at its open or login adds
    // one here but none to disconnects.
    int connects;
    int logins;
    int disconnects;  // of open connections that broke
  } cases[] = {
      {"answered", {Step::Answer, Step::Answer}, TResend::rsUnsent, true, {"open", "Get"}, 1, 0, 0},
      {"a read dropped while its reply is awaited",
       {Step::Answer, Step::Drop},
       TResend::rsRead,
       true,
       {"open", "Get", "open", "Get"},
       2,
       0,
       1},
      {"a write dropped while its reply is awaited",
       {Step::Answer, Step::Drop},
       TResend::rsUnsent,
       false,
       {"open", "Get"},
       1,
       0,
       1},
      {"a read dropped in the middle of its reply",
       {Step::Answer, Step::DropMidReply},
       TResend::rsRead,
       true,
       {"open", "Get", "open", "Get"},
       2,
       0,
       1},
      {"a write dropped in the middle of its reply",
       {Step::Answer, Step::DropMidReply},
       TResend::rsUnsent,
       false,
       {"open", "Get"},
       1,
       0,
       1},
      {"a read dropped twice: sent again once only",
       {Step::Answer, Step::Drop, Step::Answer, Step::DropMidReply},
       TResend::rsRead,
       false,
       {"open", "Get", "open", "Get"},
       2,
       0,
       2},
      {"a read whose reconnect breaks at the open",
       {Step::Answer, Step::Drop, Step::Drop},
       TResend::rsRead,
       false,
       {"open", "Get", "open"},
       2,
       0,
       1},
      {"a read whose reconnect logs in again",
       {Step::AskLogin, Step::Answer, Step::Answer, Step::Drop, Step::AskLogin},
       TResend::rsRead,
       true,
       {"open", "login", "open", "Get", "open", "login", "open", "Get"},
       2,
       2,
       1},
      {"a read whose reconnect breaks at the login",
       {Step::AskLogin, Step::Answer, Step::Answer, Step::Drop, Step::AskLogin, Step::Drop},
       TResend::rsRead,
       false,
       {"open", "login", "open", "Get", "open", "login"},
       2,
       2,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server(c.script);
    // The cases share one fixture, and so one transport, which is why the counters start again for
    // each.
    connects = disconnects = logins = 0;
    Use(server);
    // Connecting outside Call keeps the first open, and any login, out of the call under test;
    // each script lets this step succeed.
    transport.Connect();
    const QString lost = QString("A conexão com o servidor de aplicação 127.0.0.1:%1 foi perdida.")
                             .arg(server.port());
    EXPECT_EQ(Call("Get", c.resend), c.succeeds ? QString("Get") : lost);
    EXPECT_EQ(transport.Connected(), c.succeeds);
    EXPECT_EQ(server.methods(), c.received);
    EXPECT_EQ(connects, c.connects);
    EXPECT_EQ(logins, c.logins);
    EXPECT_EQ(disconnects, c.disconnects);
    // Comes after the counts are compared, so closing here cannot alter them, and before this
    // case's server goes out of scope.
    transport.Disconnect(false);
  }
}

// A request not yet written can go out on a new connection under either policy, so even rsUnsent
// succeeds here.
TEST_F(SocketTransportTest, AConnectionClosedWhileIdleIsOpenedAgainBeforeAnyCallIsWritten) {
  for (const TResend resend : {TResend::rsUnsent, TResend::rsRead}) {
    SCOPED_TRACE(static_cast<int>(resend));
    // The two steps answer the open and First, then close; the second open and Second fall past
    // the script.
    ScriptedServer server({Step::Answer, Step::AnswerThenClose});
    connects = disconnects = 0;
    Use(server);
    EXPECT_EQ(Call("First", resend), QString("First"));
    // Without this wait Second might be written before the close, which would test a broken call
    // instead of an idle connection.
    ASSERT_TRUE(WaitUntil([&] { return server.closed() == 1; }));
    EXPECT_EQ(Call("Second", resend), QString("Second"));
    EXPECT_EQ(server.methods(), (QStringList{"open", "First", "open", "Second"}));
    EXPECT_EQ(connects, 2);
    EXPECT_EQ(disconnects, 1);
    transport.Disconnect(false);
  }
}

TEST_F(SocketTransportTest, AReplyTimeoutIsNeverFollowedByAResend) {
  ScriptedServer server({Step::Answer, Step::Silent});
  Use(server);
  // rsRead allows a resend after a drop, so the single Get received shows that the timeout itself
  // rules it out.
  EXPECT_EQ(
      Call("Get", TResend::rsRead),
      QString("O servidor de aplicação 127.0.0.1:%1 não respondeu em 0,3 s.").arg(server.port()));
  EXPECT_FALSE(transport.Connected());
  EXPECT_EQ(server.methods(), (QStringList{"open", "Get"}));
  EXPECT_EQ(connects, 1);
}

TEST_F(SocketTransportTest, AnUnreadableReplyClosesTheConnectionWithoutAResend) {
  ScriptedServer server({});
  Use(server);
  QString message;
  try {
    // The empty script still answers the open and Get, so the failure comes from the reader alone,
    // and the caller sees the transport's message instead of "unreadable". The reader names its
    // bool return type because a lambda that only throws would be deduced as void.
    transport.Exchange([](qint64 id) { return rpc::encodeRequest(id, "Get", {}); },
                       [](QByteArrayView, qint64) -> bool {
                         throw wire::RpcFault(rpc::kParseError, "unreadable");
                       },
                       TResend::rsRead);
  } catch (const Exception& error) {
    message = error.Message();
  }
  EXPECT_EQ(message,
            QString("Resposta inválida do servidor de aplicação 127.0.0.1:%1.").arg(server.port()));
  EXPECT_FALSE(transport.Connected());
  EXPECT_EQ(server.methods(), (QStringList{"open", "Get"}));
}
