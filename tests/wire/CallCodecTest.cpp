// The client's codec of calls on its own: arguments to request lines, reply lines to the value
// that the caller gets, and the replies that it must refuse.
#include <gtest/gtest.h>

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include "wire/CallCodec.h"
#include "wire/Packet.h"
#include "wire/Rpc.h"
#include "wire/RpcFault.h"

using namespace wire::rpc;

namespace {

// Runs the codec without a connection, one direction at a time. Going out, writeArguments turns a
// list of variants into JSON and encodeCall puts it into a request line; coming in,
// decodeCallReply turns a line into a CallReply or throws an RpcFault with an error code. Two
// tests hold both directions against the frame encoder and decoder, so that the two
// implementations cannot drift apart. The helper here fixes the id 7 and the method "m", which
// leaves the parameters as the only part that varies.
std::string line(const QVariantList& args) {
  return encodeCall(7, "m", writeArguments(args)).toStdString();
}

}  // namespace

// Numbers go out as doubles: 9007199254740993 is 2^53 + 1, which a double cannot hold, so it is
// written as 9007199254740992. 1e17 is written out without an exponent and -0.0 loses its sign. An
// invalid variant and a typed null both become null, while an empty text stays "". The members of
// a QJsonObject come out sorted by key, "a" before "b"; text that is already encoded keeps its own
// order, "z" before "a".
TEST(CallCodec, ArgumentsAreWrittenAsTheirJsonForm) {
  const struct {
    const char* name;
    QVariantList args;
    const char* params;
  } cases[] = {
      {"none", {}, "[]"},
      {"text, escaped", {QString("ção \"x\"\n")}, R"(["ção \"x\"\n"])"},
      {"empty text is not null", {QString("")}, R"([""])"},
      {"null and invalid", {QVariant(), QVariant(QMetaType::fromType<QString>())}, "[null,null]"},
      {"numbers",
       {2, 3.5, qint64(9007199254740993), 1e17, -0.0},
       "[2,3.5,9007199254740992,100000000000000000,0]"},
      {"bool", {true, false}, "[true,false]"},
      {"lists",
       {QVariantList{1, QString("a"), QVariantList{}}, QStringList{"x", "y"}},
       R"([[1,"a",[]],["x","y"]])"},
      {"JSON types",
       {QJsonObject{{"b", 1}, {"a", QJsonArray{true}}}, QJsonArray{"z"}, QJsonValue(2.5)},
       R"([{"a":[true],"b":1},["z"],2.5])"},
      {"a packet's own text, copied",
       {QVariant::fromValue(wire::JsonText::fromEncoded(R"({"z":1,"a":2})"))},
       R"([{"z":1,"a":2}])"},
  };
  for (const auto& c : cases) {
    // The whole line is compared, including the newline that ends a request.
    EXPECT_EQ(line(c.args),
              std::string(R"({"jsonrpc":"2.0","id":7,"method":"m","params":)") + c.params + "}\n")
        << c.name;
  }
}

TEST(CallCodec, ArgumentsWithoutAJsonFormAreRefused) {
  // The last value hides the byte array inside a list, so the check has to go down into nested
  // values.
  for (const QVariant& arg :
       {QVariant(QByteArray("x")), QVariant(QDate(2024, 1, 1)), QVariant(qQNaN()),
        QVariant(QVariantList{QVariant(QByteArray("nested"))})}) {
    try {
      // A good argument stands in front of the bad one, so that checking only the first would not
      // pass.
      writeArguments({QString("ok"), arg});
      ADD_FAILURE() << arg.typeName() << " was written";
    } catch (const UnsupportedArgument& error) {
      // The exception carries the name of the type that has no JSON form.
      EXPECT_FALSE(error.typeName().isEmpty());
    }
  }
}

// The same request as the frame encoder that the server's tests and tools use writes.
TEST(CallCodec, RequestLinesEqualTheFrameEncoders) {
  const QJsonObject packet{{"format", "hox.changelog"}, {"version", 1}};
  // Bytes are compared, not parsed values, so the order of members, the number format and the
  // final newline must agree as well.
  EXPECT_EQ(encodeCall(12, "GetTipoForn",
                       writeArguments({QString(""), QString("T"), 1.25, QVariant(packet)})),
            encodeRequest(12, "GetTipoForn", QJsonArray{"", "T", 1.25, packet}));
}

TEST(CallCodec, RepliesBecomeTheCallersValues) {
  const struct {
    const char* name;
    QByteArray line;
    QVariant result;
  } cases[] = {
      {"number", R"({"jsonrpc":"2.0","id":1,"result":5.5})", 5.5},
      {"integer as double", R"({"jsonrpc":"2.0","id":1,"result":3})", 3.0},
      {"text", R"({"jsonrpc":"2.0","id":1,"result":"ção\u00e7"})", QString("çãoç")},
      {"surrogate pair", R"({"jsonrpc":"2.0","id":1,"result":"\ud83d\ude00"})",
       QString::fromUtf8("\xF0\x9F\x98\x80")},
      {"bool", R"({"jsonrpc":"2.0","id":1,"result":false})", false},
      {"null", R"({"jsonrpc":"2.0","id":1,"result":null})", QVariant()},
      {"array", R"({"jsonrpc":"2.0","id":1,"result":["01",2,[null]]})",
       QVariantList{QString("01"), 2.0, QVariantList{QVariant()}}},
      {"object", R"({"jsonrpc":"2.0","id":1,"result":{"ok":true,"packet":{}}})",
       QVariant(QJsonObject{{"ok", true}, {"packet", QJsonObject{}}})},
      {"members in any order", R"({"result":1,"id":1,"jsonrpc":"2.0"})", 1.0},
  };
  for (const auto& c : cases) {
    const CallReply reply = decodeCallReply(c.line);
    EXPECT_FALSE(reply.isError) << c.name;
    EXPECT_EQ(reply.result, c.result) << c.name;
    // Compared on its own because equal numbers of different types make equal variants: a 3
    // delivered as an integer would pass the line above.
    EXPECT_EQ(reply.result.typeId(), c.result.typeId()) << c.name;
    EXPECT_TRUE(reply.answers(1)) << c.name;
    // The id of every case is 1, so a reply must not pass for the answer to another request.
    EXPECT_FALSE(reply.answers(2)) << c.name;
  }
}

// An error with a null id counts as the answer to request 7, since the server could not tell whose
// request it was. An id of 6 belongs to another call, and the text "7" is not the number 7.
TEST(CallCodec, ErrorRepliesAndWhichRequestTheyAnswer) {
  const struct {
    const char* name;
    QByteArray line;
    int code;
    const char* message;
    bool answersSeven;
  } cases[] = {
      {"its own", R"({"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"unknown"}})",
       kMethodNotFound, "unknown", true},
      {"a request whose id the server could not read",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"bad"}})", kParseError, "bad",
       true},
      {"another request's", R"({"jsonrpc":"2.0","id":6,"error":{"code":-32603,"message":"x"}})",
       kInternalError, "x", false},
      {"a text id", R"({"jsonrpc":"2.0","id":"7","error":{"code":-32004,"message":"login"}})",
       kAuthenticationRequired, "login", false},
  };
  for (const auto& c : cases) {
    const CallReply reply = decodeCallReply(c.line);
    EXPECT_TRUE(reply.isError) << c.name;
    EXPECT_EQ(reply.errorCode, c.code) << c.name;
    EXPECT_EQ(reply.errorMessage, QString(c.message)) << c.name;
    // An error for another request is still decoded in full; only this check tells the caller that
    // it is not meant for him.
    EXPECT_EQ(reply.answers(7), c.answersSeven) << c.name;
  }
  // A result with a null id answers nothing: only errors may lose their id.
  EXPECT_FALSE(decodeCallReply(R"({"jsonrpc":"2.0","id":null,"result":1})").answers(7));
}

// Two codes are kept apart: a line that is not valid JSON in valid UTF-8 is a parse error, while
// well-formed JSON without the shape of a reply is an invalid request. Of the byte cases, C3 needs
// a continuation byte and 28 is none, C0 AF is a two-byte form of "/", and ED A0 80 spells the
// surrogate D800. The error code 4294967296 is 2^32, one more than 32 bits can hold.
TEST(CallCodec, LinesThatAreNoReplyAreRefused) {
  const struct {
    const char* name;
    QByteArray line;
    int code;
  } cases[] = {
      {"not JSON", "this is not JSON", kParseError},
      {"cut short", R"({"jsonrpc":"2.0","id":1,"res)", kParseError},
      {"invalid UTF-8", "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":\"\xC3\x28\"}", kParseError},
      {"overlong UTF-8", "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":\"\xC0\xAF\"}", kParseError},
      {"UTF-8 of a surrogate", "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":\"\xED\xA0\x80\"}",
       kParseError},
      {"lone high surrogate", R"({"jsonrpc":"2.0","id":1,"result":"\ud800"})", kParseError},
      {"lone low surrogate in a nested key", R"({"jsonrpc":"2.0","id":1,"result":{"\udc00":1}})",
       kParseError},
      {"trailing garbage", R"({"jsonrpc":"2.0","id":1,"result":1} x)", kParseError},
      {"an array", "[1]", kInvalidRequest},
      {"a batch", R"([{"jsonrpc":"2.0","id":1,"result":1}])", kInvalidRequest},
      {"no version", R"({"id":1,"result":1})", kInvalidRequest},
      {"wrong version", R"({"jsonrpc":"1.0","id":1,"result":1})", kInvalidRequest},
      {"no id", R"({"jsonrpc":"2.0","result":1})", kInvalidRequest},
      {"an object as id", R"({"jsonrpc":"2.0","id":{},"result":1})", kInvalidRequest},
      {"neither result nor error", R"({"jsonrpc":"2.0","id":1})", kInvalidRequest},
      {"both", R"({"jsonrpc":"2.0","id":1,"result":1,"error":{"code":1,"message":"x"}})",
       kInvalidRequest},
      {"error code as text", R"({"jsonrpc":"2.0","id":1,"error":{"code":"1","message":"x"}})",
       kInvalidRequest},
      {"fractional error code", R"({"jsonrpc":"2.0","id":1,"error":{"code":1.5,"message":"x"}})",
       kInvalidRequest},
      {"error code out of range",
       R"({"jsonrpc":"2.0","id":1,"error":{"code":4294967296,"message":"x"}})", kInvalidRequest},
      {"error without message", R"({"jsonrpc":"2.0","id":1,"error":{"code":1}})", kInvalidRequest},
      {"error as text", R"({"jsonrpc":"2.0","id":1,"error":"x"})", kInvalidRequest},
  };
  for (const auto& c : cases) {
    try {
      decodeCallReply(c.line);
      // Reached only when no exception came; without it an accepted line would go unnoticed.
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const wire::RpcFault& fault) {
      // An exception of another type is not caught here and fails the test by itself.
      EXPECT_EQ(fault.code(), c.code) << c.name;
    }
  }
}

// What the server's own decoder accepts, the client's does, with the same result.
TEST(CallCodec, RepliesReadAsTheFrameDecoderReadsThem) {
  // Two results and two errors; the last error is written without an id, so the null id is
  // compared too.
  const QByteArray lines[] = {
      encodeResult(3, wire::JsonText(QJsonObject{{"ok", false}, {"message", "Recusado: ção"}})),
      encodeResult(4, wire::JsonText(QJsonArray{1, "a", QJsonValue::Null})),
      encodeError(5, kFrameTooLarge, "frame too large"),
      encodeError({}, kParseError, "invalid JSON"),
  };
  for (const QByteArray& frame : lines) {
    // The encoders end a frame with a newline, and both decoders are given the text without it.
    const QByteArray text = frame.chopped(1);
    const Reply expected = decodeReply(text);
    const CallReply reply = decodeCallReply(text);
    // The two reply types hold the id differently, so the frame decoder's is converted to a JSON
    // value first.
    EXPECT_EQ(reply.id, expected.id.toValue()) << text.data();
    EXPECT_EQ(reply.isError, expected.isError) << text.data();
    EXPECT_EQ(reply.errorCode, expected.errorCode) << text.data();
    EXPECT_EQ(reply.errorMessage, expected.errorMessage) << text.data();
    if (!expected.isError) {
      // The client's result is a variant; it is turned back into JSON because the frame decoder
      // keeps JSON.
      EXPECT_EQ(QJsonValue::fromVariant(reply.result), expected.result) << text.data();
    }
  }
}
