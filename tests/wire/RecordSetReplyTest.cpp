// A record set reply written row by row: the same text as the reply written from a RecordSet,
// the same checks on its values, and rows cut back to a mark.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "wire/Packet.h"
#include "wire/RecordSetReply.h"
#include "wire/ServerResult.h"

using namespace wire;

namespace {

const QList<FieldDef> kFields = {{"NOME", FieldKind::Text, 4, {}},
                                 {"VALOR", FieldKind::Float, 0, {}}};

void writeRows(RecordSetReply& reply, const QList<std::pair<QByteArray, double>>& rows) {
  for (const auto& [text, number] : rows) {
    reply.beginRow();
    reply.text(text);
    reply.number(number);
    reply.endRow();
  }
}

}  // namespace

TEST(RecordSetReply, WritesWhatTheRecordSetReplyWrites) {
  const RecordSetReplyKind kind(kFields);
  RecordSetReply reply(kind);
  writeRows(reply, {{"a\"\\\n", 1.0}, {"ção€", 0.1}});
  reply.beginRow();
  reply.null();
  reply.null();
  reply.endRow();

  RecordSet records;
  records.fields = kFields;
  records.rows = {{QString("a\"\\\n"), 1.0}, {QString("ção€"), 0.1}, {QVariant(), QVariant()}};
  EXPECT_EQ(reply.finish(), writeServerResult(records));
  const RecordSetReplyKind noRows(kFields);
  EXPECT_EQ(RecordSetReply(noRows).finish(), writeServerResult(RecordSet{kFields, {}}));
}

TEST(RecordSetReply, RefusesWhatAPacketRefuses) {
  const RecordSetReplyKind kind(kFields);
  const std::function<void(RecordSetReply&)> cases[] = {
      [](RecordSetReply& r) { r.text("cinco"); },  // five characters in a field of four
      [](RecordSetReply& r) { r.number(1); },      // a number in a text field
      [](RecordSetReply& r) {
        r.text("ok");
        r.number(std::numeric_limits<double>::infinity());
      },
      [](RecordSetReply& r) {
        r.text("ok");
        r.endRow();  // one value short
      },
      [](RecordSetReply& r) {
        r.null();
        r.null();
        r.null();  // one value too many
      },
  };
  for (const auto& write : cases) {
    RecordSetReply reply(kind);
    reply.beginRow();
    EXPECT_THROW(
        {
          write(reply);
          reply.endRow();
        },
        PacketError);
  }
  // Four characters of several bytes each fit a field of four.
  RecordSetReply reply(kind);
  EXPECT_NO_THROW(writeRows(reply, {{"ãéíõ", 2}}));
}

TEST(RecordSetReply, CutBackDropsTheRowsSinceTheMark) {
  const RecordSetReplyKind kind(kFields);
  RecordSetReply expected(kind);
  writeRows(expected, {{"a", 1}});

  RecordSetReply reply(kind);
  writeRows(reply, {{"a", 1}});
  const RecordSetReply::Mark mark = reply.mark();
  writeRows(reply, {{"b", 2}, {"c", 3}});
  reply.cutBack(mark);
  EXPECT_EQ(reply.rowCount(), 1);
  EXPECT_EQ(reply.finish(), expected.finish());

  RecordSetReply empty(kind);
  const RecordSetReply::Mark start = empty.mark();
  writeRows(empty, {{"b", 2}});
  empty.cutBack(start);
  writeRows(empty, {{"a", 1}});
  RecordSetReply again(kind);
  writeRows(again, {{"a", 1}});
  EXPECT_EQ(empty.finish(), again.finish());
}

TEST(RecordSetReply, TextsOfEveryKindAreWrittenAsTheRecordSetWritesThem) {
  // Plain ASCII is copied as it is; anything else takes the escaping path. Both must give the
  // bytes that the reply written from a RecordSet gives.
  const QList<FieldDef> fields = {{"TEXTO", FieldKind::Text, 40, {}}};
  const QByteArray texts[] = {
      "",
      "plain text 0123456789 ~}|{",
      "quote \" inside",
      "back\\slash",
      "tab\tnewline\ncarriage\rform\fback\b",
      QByteArray("nul \0 and \x01 \x1f", 14),
      "\x7f delete is not escaped",
      "ação às 10:00 — €",
      "𝄞 outside the basic plane",
      "invalid \xff\xfe bytes",
      "cut short \xe2\x82",
      "2026-01-02T03:04:05.678Z",
  };
  const RecordSetReplyKind kind(fields);
  RecordSetReply reply(kind);
  RecordSet records;
  records.fields = fields;
  for (const QByteArray& text : texts) {
    reply.beginRow();
    reply.text(text);
    reply.endRow();
    records.rows.append({QString::fromUtf8(text)});
  }
  EXPECT_EQ(reply.finish(), writeServerResult(records));
}

TEST(RecordSetReply, CountsCharactersOfPlainAndOtherTextsAlike) {
  const QList<FieldDef> fields = {{"TEXTO", FieldKind::Text, 3, {}}};
  const RecordSetReplyKind kind(fields);
  const struct {
    QByteArray text;
    bool fits;
  } cases[] = {{"abc", true}, {"abcd", false}, {"a\"c", true}, {"a\"cd", false},
               {"ção", true}, {"çãoo", false}, {"\n\n\n", true}, {"\n\n\n\n", false}};
  for (const auto& c : cases) {
    RecordSetReply reply(kind);
    reply.beginRow();
    if (c.fits)
      EXPECT_NO_THROW(reply.text(c.text)) << c.text.toStdString();
    else
      EXPECT_THROW(reply.text(c.text), PacketError) << c.text.toStdString();
  }
}
