// The session's dispatch without a socket: exact error codes for each kind of fault.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "appserver/net/Dispatcher.h"
#include "TestModule.h"

using namespace wire::rpc;

namespace {

// Builds a request that is already decoded, so that dispatch can be tested without JSON text. The
// default id of 1 is what the answer has to repeat.
Request request(const QString& method, const QJsonArray& params = {}, QJsonValue id = 1) {
  return Request{true, id, method, params};
}

// Returns the answer of the open, so that a test can assert on it where the rest depends on an
// open session.
Answer openTestModule(appserver::Dispatcher& dispatcher) {
  return dispatcher.dispatch(request("open", {kTestServerName}));
}

}  // namespace

TEST(Dispatcher, ErrorCodes) {
  const appserver::ServerRegistry registry = testRegistry();
  const struct {
    const char* name;
    // Whether the session is opened before the request. The same "sum" with {1, 2} gives
    // kServerObjectNotOpen without it and succeeds with it.
    bool openFirst;
    Request request;
    int code;  // 0: success
  } cases[] = {
      {"call before open", false, request("sum", {1, 2}), kServerObjectNotOpen},
      {"open of an unknown name", false, request("open", {"HOX00400.rdmOutro"}),
       kUnknownServerObject},
      {"open of a name in another case", false, request("open", {"test.rdmecho"}),
       kUnknownServerObject},
      {"open without a name", false, request("open"), kInvalidParams},
      {"open with a number", false, request("open", {4}), kInvalidParams},
      {"open with two names", false, request("open", {kTestServerName, "x"}), kInvalidParams},
      {"open with a user that is no text", false,
       request("open", {kTestServerName, QJsonObject{{"user", 7}}}), kInvalidParams},
      {"open with three parameters", false,
       request("open", {kTestServerName, QJsonObject{}, QJsonObject{}}), kInvalidParams},
      {"open twice", true, request("open", {kTestServerName}), kInvalidRequest},
      {"unknown method", true, request("GetNada"), kMethodNotFound},
      {"wrong parameters", true, request("sum", {"a"}), kInvalidParams},
      {"internal fault", true, request("internal"), kInternalError},
      {"other exception", true, request("crash"), kInternalError},
      {"good call", true, request("sum", {1, 2}), 0},
  };
  for (const auto& c : cases) {
    // Each case needs a session of its own: in a shared one, the preparing open of a later case
    // would be a second open and be refused, as "open twice" shows.
    appserver::Dispatcher dispatcher(registry, "test");
    if (c.openFirst) {
      ASSERT_FALSE(openTestModule(dispatcher).isError) << c.name;
    }
    const Answer reply = dispatcher.dispatch(c.request);
    // A success counts as 0 whatever errorCode holds, so one comparison covers good and failing
    // cases.
    EXPECT_EQ(reply.isError ? reply.errorCode : 0, c.code)
        << c.name << ": " << reply.errorMessage.toStdString();
    // The id has to come back with errors too, or a client could not match them to its calls.
    EXPECT_EQ(reply.id, c.request.id) << c.name;
  }
}

TEST(Dispatcher, OpenThenCallsReachTheSessionsOwnModule) {
  const appserver::ServerRegistry registry = testRegistry();
  appserver::Dispatcher first(registry, "a");
  appserver::Dispatcher second(registry, "b");
  const Answer opened = openTestModule(first);
  ASSERT_FALSE(opened.isError);
  // The answer to "open" is an object that names the server object opened.
  EXPECT_EQ(opened.result.toValue().toObject().value("server"), QJsonValue(kTestServerName));
  EXPECT_TRUE(first.isOpen());
  EXPECT_FALSE(second.isOpen());
  openTestModule(second);
  // Two opens on one registry make two modules. The counter is shared by the whole process, so
  // this holds only while no other test leaves a session alive.
  EXPECT_EQ(TestModule::alive.load(), 2);
  // The first session counts 1, 2 and the second starts again at 1, so the state belongs to the
  // session and not to the registry.
  EXPECT_EQ(first.dispatch(request("count")).result, QJsonValue(1));
  EXPECT_EQ(first.dispatch(request("count")).result, QJsonValue(2));
  EXPECT_EQ(second.dispatch(request("count")).result, QJsonValue(1));
  // 1.5 + 2 must give 3.5: numbers are not cut to integers on the way.
  EXPECT_EQ(first.dispatch(request("sum", {1.5, 2})).result, QJsonValue(3.5));
}

TEST(Dispatcher, AFailedOpenLeavesTheSessionUsable) {
  const appserver::ServerRegistry registry = testRegistry();
  appserver::Dispatcher dispatcher(registry, "test");
  // The failed open must not mark the session as open, or the good open after it would be refused
  // as a second one.
  EXPECT_EQ(dispatcher.dispatch(request("open", {"nada"})).errorCode, kUnknownServerObject);
  EXPECT_FALSE(openTestModule(dispatcher).isError);
  EXPECT_FALSE(dispatcher.dispatch(request("sum", {1})).isError);
}

TEST(Dispatcher, InternalErrorsDoNotReachTheClient) {
  const appserver::ServerRegistry registry = testRegistry();
  appserver::Dispatcher dispatcher(registry, "test");
  openTestModule(dispatcher);
  // Both methods fail inside the module, and each must give the same fixed text instead of the
  // fault's own message.
  for (const char* method : {"crash", "internal"}) {
    const Answer reply = dispatcher.dispatch(request(method));
    EXPECT_EQ(reply.errorMessage, QString("internal server error")) << method;
  }
  // Other faults keep their message.
  EXPECT_EQ(dispatcher.dispatch(request("nada")).errorMessage, QString("unknown method \"nada\""));
}

TEST(Dispatcher, Frames) {
  const appserver::ServerRegistry registry = testRegistry();
  // The third argument is the frame limit, set to 200 so that a short text can exceed it.
  appserver::Dispatcher dispatcher(registry, "test", 200);
  // Runs one raw frame and decodes the reply without its closing newline; no value means that the
  // dispatcher sent nothing.
  const auto replyTo = [&](const QByteArray& line) {
    std::optional<QByteArray> bytes = dispatcher.handleFrame(line);
    return bytes ? std::optional<Reply>(decodeReply(bytes->chopped(1))) : std::nullopt;
  };
  // Unreadable frames get an error with a null id.
  std::optional<Reply> reply = replyTo("{nope");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->errorCode, kParseError);
  EXPECT_TRUE(reply->id.isNull());
  // This frame is readable JSON with a method of the wrong type, so its id "k" is known and comes
  // back, unlike the null above.
  reply = replyTo(R"({"jsonrpc":"2.0","id":"k","method":7})");
  EXPECT_EQ(reply->errorCode, kInvalidRequest);
  EXPECT_EQ(reply->id, QJsonValue("k"));
  // A notification runs but gets no reply, not even an error.
  EXPECT_FALSE(replyTo(R"({"jsonrpc":"2.0","method":"open","params":["Test.rdmEcho"]})"));
  // With no reply to look at, the open session is the proof that the notification ran.
  EXPECT_TRUE(dispatcher.isOpen());
  EXPECT_FALSE(replyTo(R"({"jsonrpc":"2.0","method":"nada"})"));
  // A reply over the frame limit is replaced by an internal error.
  reply = replyTo(R"({"jsonrpc":"2.0","id":2,"method":"text","params":[500]})");
  EXPECT_EQ(reply->errorCode, kInternalError);
  EXPECT_EQ(reply->errorMessage, QString("internal server error"));
  EXPECT_EQ(reply->id, QJsonValue(2));
  // A text of 50 fits the limit with its envelope, and the session opened by the notification
  // still serves calls after the replaced reply.
  reply = replyTo(R"({"jsonrpc":"2.0","id":3,"method":"text","params":[50]})");
  EXPECT_EQ(reply->result, QJsonValue(QString(50, 'x')));
}

TEST(Dispatcher, RepliesCarryTheIdAsSent) {
  const appserver::ServerRegistry registry = testRegistry();
  appserver::Dispatcher dispatcher(registry, "test");
  // Ids that would change if they were parsed and printed again: the 23 digits exceed a double's
  // precision, and 1.50 could become 1.5. An explicit null id still gets a reply, unlike a missing
  // one.
  for (const QByteArray id :
       {"12345678901234567890123", "-0", "1.50", "7E-3", "\"\\u00e7\"", "null"}) {
    // No open comes first, so these replies are errors; the id must survive there as well.
    const QByteArray line = R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"sum","params":[1]})";
    const std::optional<QByteArray> bytes = dispatcher.handleFrame(line);
    ASSERT_TRUE(bytes) << id.data();
    // Compares raw bytes, since decoding would hide a change of form. The comma after the id makes
    // sure that it ends there and is not just the start of a longer one.
    EXPECT_TRUE(bytes->contains(R"("id":)" + id + ",")) << bytes->data();
  }
}
