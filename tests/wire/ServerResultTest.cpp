// Server results: success with a packet, refusal with a message, and what is not a result.
#include <gtest/gtest.h>

#include "wire/Packet.h"
#include "wire/ServerResult.h"

using namespace wire;

TEST(ServerResult, RoundTrips) {
  // The packet has a format name but neither fields nor rows, and still comes back equal: a result
  // carries its packet without checking what is inside.
  const QJsonObject packet{{"format", "hox.recordset"}};
  const ServerResult ok = decodeServerResult(encodeServerResult(ServerResult::success(packet)));
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.packet, packet);
  // An empty packet is a valid success, unlike a missing one, which NotAResult expects to be
  // refused.
  const ServerResult empty = decodeServerResult(encodeServerResult(ServerResult::success({})));
  EXPECT_TRUE(empty.ok);
  EXPECT_TRUE(empty.packet.isEmpty());
  const ServerResult refused = decodeServerResult(
      encodeServerResult(ServerResult::refused("Registro alterado por outro usuário.")));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message, QString("Registro alterado por outro usuário."));
  EXPECT_EQ(refused.kind, RefusalKind::Unstated);
}

TEST(ServerResult, ARefusalCarriesItsKind) {
  // The optional members are written only when they say something: no kind for an unstated
  // refusal, and conflict only when the flag is true. Comparing whole objects also catches a
  // member that should have been left out.
  const struct {
    ServerResult result;
    QJsonObject encoded;
  } cases[] = {
      {ServerResult::refused("m", RefusalKind::Rule),
       {{"ok", false}, {"message", "m"}, {"kind", "rule"}}},
      {ServerResult::refused("m", RefusalKind::Rule, true),
       {{"ok", false}, {"message", "m"}, {"kind", "rule"}, {"conflict", true}}},
      {ServerResult::refused("m", RefusalKind::Conflict),
       {{"ok", false}, {"message", "m"}, {"kind", "conflict"}}},
      {ServerResult::refused("m"), {{"ok", false}, {"message", "m"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encodeServerResult(c.result), c.encoded);
    const ServerResult decoded = decodeServerResult(c.encoded);
    EXPECT_EQ(decoded.kind, c.result.kind);
    EXPECT_EQ(decoded.conflictToo, c.result.conflictToo);
  }
}

TEST(ServerResult, NotAResult) {
  // Members must have the right type and belong to the outcome: a success takes a packet but no
  // message or kind, and a refusal needs a message that is not empty. An unknown kind is an error
  // and is not read as Unstated.
  const QJsonObject cases[] = {
      {},
      {{"ok", "true"}, {"packet", QJsonObject{}}},
      {{"ok", true}},
      {{"ok", true}, {"packet", "x"}},
      {{"ok", true}, {"packet", QJsonObject{}}, {"message", "x"}},
      {{"ok", false}},
      {{"ok", false}, {"message", ""}},
      {{"ok", false}, {"message", 3}},
      {{"ok", false}, {"message", "m"}, {"kind", "other"}},
      {{"ok", false}, {"message", "m"}, {"kind", "rule"}, {"conflict", "yes"}},
      {{"ok", true}, {"packet", QJsonObject{}}, {"kind", "rule"}},
  };
  for (const QJsonObject& c : cases) EXPECT_THROW(decodeServerResult(c), PacketError) << c.size();
  // The encoder applies the same rule to empty messages, so it cannot produce a refusal that the
  // decoder would reject.
  EXPECT_THROW(encodeServerResult(ServerResult::refused("")), PacketError);
}
