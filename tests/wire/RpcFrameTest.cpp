// JSON-RPC frames: what a request line decodes to, or which error its reply carries.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "wire/RecordSetReply.h"
#include "wire/Rpc.h"

using namespace wire::rpc;

// A request that leaves out params decodes to an empty array, and hasId is what tells a request
// with a null id from a notification.
TEST(RpcFrame, ValidRequests) {
  const Request call =
      decodeRequest(R"({"jsonrpc":"2.0","id":7,"method":"GetTipoForn","params":["","T"]})");
  // hasId is checked apart from the id's value, because a null id is a real id and its value alone
  // could not show that one was sent.
  EXPECT_TRUE(call.hasId);
  EXPECT_EQ(call.id, QJsonValue(7));
  // The empty string stays in its place as the first parameter, so positions in params match what
  // the caller sent.
  EXPECT_EQ(call.method, QString("GetTipoForn"));
  EXPECT_EQ(call.params, (QJsonArray{"", "T"}));

  const Request stringId = decodeRequest(R"({"jsonrpc":"2.0","id":"a1","method":"open"})");
  EXPECT_EQ(stringId.id, QJsonValue("a1"));
  EXPECT_TRUE(stringId.params.isEmpty());

  // With "id":null the member is present, so hasId is true although the id itself is null.
  const Request nullId = decodeRequest(R"({"jsonrpc":"2.0","id":null,"method":"m","params":[]})");
  EXPECT_TRUE(nullId.hasId);
  EXPECT_TRUE(nullId.id.isNull());

  // No id member at all makes this a notification.
  const Request notification = decodeRequest(R"({"jsonrpc":"2.0","method":"m","params":[1]})");
  EXPECT_FALSE(notification.hasId);
}

TEST(RpcFrame, InvalidRequestsAndTheirReplies) {
  const struct {
    const char* name;
    QByteArray line;
    int code;
    QJsonValue id;  // the id the error reply carries
  } cases[] = {
      {"not JSON", "{\"jsonrpc\":\"2.0\",", kParseError, QJsonValue::Null},
      {"garbage", "hello", kParseError, QJsonValue::Null},
      {"invalid UTF-8 in a string",
       "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"m\",\"params\":[\"\xC3\x28\"]}", kParseError,
       QJsonValue::Null},
      {"overlong UTF-8", "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"\xC0\xAF\"}", kParseError,
       QJsonValue::Null},
      {"UTF-8 of a surrogate", "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"\xED\xA0\x80\"}",
       kParseError, QJsonValue::Null},
      {"UTF-8 beyond U+10FFFF", "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"\xF4\x90\x80\x80\"}",
       kParseError, QJsonValue::Null},
      {"UTF-8 cut short before the quote",
       "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"m\",\"params\":[\"\xE2\x82\"]}", kParseError,
       QJsonValue::Null},
      {"a number, not an object", "42", kParseError, QJsonValue::Null},
      {"lone high surrogate", R"({"jsonrpc":"2.0","id":1,"method":"m","params":["\ud800"]})",
       kParseError, QJsonValue::Null},
      {"lone low surrogate", R"({"jsonrpc":"2.0","id":1,"method":"m","params":["a\uDC00"]})",
       kParseError, QJsonValue::Null},
      {"high surrogate before a plain character",
       R"({"jsonrpc":"2.0","id":1,"method":"m","params":["\ud800\u0041"]})", kParseError,
       QJsonValue::Null},
      {"lone surrogate in a nested key",
       R"({"jsonrpc":"2.0","id":1,"method":"m","params":[{"\udfff":1}]})", kParseError,
       QJsonValue::Null},
      {"raw control character in the id", "{\"jsonrpc\":\"2.0\",\"id\":\"a\tb\",\"method\":\"m\"}",
       kParseError, QJsonValue::Null},
      {"backslash before a raw line break in the id",
       "{\"jsonrpc\":\"2.0\",\"id\":\"\\\nD\",\"method\":\"login\",\"params\":[\"x\"]}", kParseError,
       QJsonValue::Null},
      {"unknown escape in a parameter", R"({"jsonrpc":"2.0","id":1,"method":"m","params":["\q"]})",
       kParseError, QJsonValue::Null},
      {"batch", R"([{"jsonrpc":"2.0","id":1,"method":"m"}])", kInvalidRequest, QJsonValue::Null},
      {"missing jsonrpc", R"({"id":3,"method":"m","params":[]})", kInvalidRequest, 3},
      {"wrong jsonrpc", R"({"jsonrpc":"1.0","id":3,"method":"m"})", kInvalidRequest, 3},
      {"missing method", R"({"jsonrpc":"2.0","id":"x","params":[]})", kInvalidRequest, "x"},
      {"method not text", R"({"jsonrpc":"2.0","id":4,"method":5})", kInvalidRequest, 4},
      {"empty method", R"({"jsonrpc":"2.0","id":4,"method":""})", kInvalidRequest, 4},
      {"params a string", R"({"jsonrpc":"2.0","id":5,"method":"m","params":"a"})", kInvalidRequest,
       5},
      {"params an object", R"({"jsonrpc":"2.0","id":5,"method":"m","params":{"a":1}})",
       kInvalidParams, 5},
      {"id an object", R"({"jsonrpc":"2.0","id":{},"method":"m"})", kInvalidRequest,
       QJsonValue::Null},
      {"id a boolean", R"({"jsonrpc":"2.0","id":true,"method":"m"})", kInvalidRequest,
       QJsonValue::Null},
      {"invalid notification", R"({"jsonrpc":"2.0","method":7})", kInvalidRequest,
       QJsonValue::Null},
  };
  for (const auto& c : cases) {
    try {
      decodeRequest(c.line);
      ADD_FAILURE() << c.name << ": decoded";
    } catch (const InvalidRequest& e) {
      EXPECT_EQ(e.code(), c.code) << c.name << ": " << e.what();
      EXPECT_EQ(e.id(), c.id) << c.name;
      // The error reply to it is itself a valid reply carrying that id and code.
      const Reply reply = decodeReply(encodeError(e.id(), e.code(), e.message()).chopped(1));
      EXPECT_TRUE(reply.isError);
      EXPECT_EQ(reply.id, c.id) << c.name;
      EXPECT_EQ(reply.errorCode, c.code);
    }
  }
}

TEST(RpcFrame, EncodedLinesAreSingleLinesOfUtf8) {
  // The first parameter holds a real line break. It has to be written as an escape, or the one
  // request would reach a reader of lines as two broken ones.
  const QByteArray line = encodeRequest(1, "GetEmpresa", {"linha\num", "ção"});
  // An assertion that stops the test, since chopped(1) below would otherwise cut off the closing
  // brace instead of the line end.
  ASSERT_TRUE(line.endsWith('\n'));
  EXPECT_EQ(line.count('\n'), 1);
  const Request request = decodeRequest(line.chopped(1));
  EXPECT_EQ(request.params, (QJsonArray{"linha\num", "ção"}));
}

TEST(RpcFrame, Replies) {
  const Reply result = decodeReply(encodeResult(9, QJsonObject{{"ok", true}}).chopped(1));
  EXPECT_FALSE(result.isError);
  EXPECT_EQ(result.id, QJsonValue(9));
  EXPECT_EQ(result.result.toObject().value("ok"), QJsonValue(true));

  // JSON has no way to write Undefined, so it goes out as null. Leaving the member out would not
  // do: a reply with neither result nor error is refused below.
  const Reply nullResult = decodeReply(encodeResult(1, QJsonValue::Undefined).chopped(1));
  EXPECT_TRUE(nullResult.result.isNull());

  const Reply error = decodeReply(encodeError(2, kMethodNotFound, "unknown method").chopped(1));
  EXPECT_TRUE(error.isError);
  EXPECT_EQ(error.errorCode, kMethodNotFound);
  EXPECT_EQ(error.errorMessage, QString("unknown method"));

  // A reply needs version 2.0, an id, and either a result or an error but not both. An error has
  // to be an object whose code is a whole number, so "1" and 1.5 both fail.
  const QByteArray bad[] = {
      "not json",
      R"({"id":1,"result":1})",
      R"({"jsonrpc":"2.0","result":1})",
      R"({"jsonrpc":"2.0","id":1})",
      R"({"jsonrpc":"2.0","id":1,"result":1,"error":{"code":1,"message":"x"}})",
      R"({"jsonrpc":"2.0","id":1,"error":{"code":"1","message":"x"}})",
      R"({"jsonrpc":"2.0","id":1,"error":{"code":1.5,"message":"x"}})",
      R"({"jsonrpc":"2.0","id":1,"error":"x"})",
      "[1]",
  };
  for (const QByteArray& line : bad) EXPECT_THROW(decodeReply(line), wire::RpcFault) << line.data();
}

TEST(RpcFrame, SurrogatePairsAreText) {
  const Request request =
      decodeRequest(R"({"jsonrpc":"2.0","id":1,"method":"m","params":["\ud83d\ude00 \\ud800"]})");
  EXPECT_EQ(request.params.at(0).toString(), QString::fromUtf8("\xF0\x9F\x98\x80 \\ud800"));
}

TEST(RpcFrame, IdsComeBackAsSent) {
  const QByteArray ids[] = {
      "12345678901234567890123", "-1", "0.10", "1E+2", "\"a\\u00e7\"", "null"};
  for (const QByteArray& id : ids) {
    const Request request =
        decodeRequest(R"({"id" : )" + id + R"( ,"jsonrpc":"2.0","method":"m"})");
    // The spaces around the id in the request are not part of it.
    EXPECT_EQ(request.id.json(), id);
    const QByteArray result = encodeResult(request.id, QJsonValue(true));
    // The comma in the expected prefix proves that nothing was added after the id's own text.
    EXPECT_TRUE(result.startsWith(R"({"jsonrpc":"2.0","id":)" + id + ",")) << result.data();
    EXPECT_EQ(decodeReply(result.chopped(1)).id, request.id) << id.data();
    EXPECT_TRUE(encodeError(request.id, kMethodNotFound, "x").contains(R"("id":)" + id + ","));
  }
  // An id member nested deeper is not the request's id.
  const Request nested =
      decodeRequest(R"({"jsonrpc":"2.0","params":[{"id":5}],"method":"m","id":"top"})");
  // The nested id 5 comes first in the text, so taking the first "id" found would give the wrong
  // one.
  EXPECT_EQ(nested.id, Id("top"));
  // Ids made here compare with the ones read back.
  EXPECT_EQ(decodeReply(encodeResult(42, {}).chopped(1)).id, Id(42));
}

TEST(RpcFrame, AnAnswerWrittenAroundItsResultIsTheSameLineAsOneCopied) {
  // A page as the server writes it: in a buffer with room to spare, moved into the line.
  const wire::RecordSetReplyKind kind({{"TEXTO", wire::FieldKind::Text, 40, {}}});
  const auto page = [&](qsizetype reserve) {
    wire::RecordSetReply reply(kind, reserve);
    for (int row = 0; row < 1000; ++row) {
      reply.beginRow();
      reply.text(QByteArray::number(row) + " ação \"x\"");
      reply.endRow();
    }
    return reply.finish();
  };
  const wire::JsonText shared = page(16);
  const QByteArray sharedBefore = shared.bytes();
  const wire::JsonText results[] = {page(256 * 1001), page(16), shared, {},
                                    wire::JsonText(QJsonObject{{"ok", true}})};
  const Id ids[] = {Id(7), Id("a\"b"), Id(), Id::fromJson("12345678901234567890")};
  for (const Id& id : ids) {
    for (const wire::JsonText& result : results) {
      Answer answer;
      answer.id = id;
      answer.result = result;
      const QByteArray copied = encodeAnswer(answer);
      EXPECT_EQ(encodeAnswer(std::move(answer)), copied);
      EXPECT_EQ(copied, encodeResult(id, result));
    }
    Answer error;
    error.id = id;
    error.isError = true;
    error.errorCode = kInternalError;
    error.errorMessage = QStringLiteral("falha \"interna\"");
    const QByteArray copied = encodeAnswer(error);
    EXPECT_EQ(encodeAnswer(std::move(error)), copied);
  }
  EXPECT_EQ(shared.bytes(), sharedBefore);
}
