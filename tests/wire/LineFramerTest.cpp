// The line framer: lines split over reads, several lines in one read, and overflow.
#include <gtest/gtest.h>

#include "wire/Rpc.h"

using wire::rpc::LineFramer;

namespace {

// Feeds bytes to the framer in pieces and checks which complete lines come out. Each append is
// followed by taking lines until none is left, which is what this helper does; an unfinished rest
// stays buffered for the next append. A line longer than the limit given at construction sets the
// overflow state, after which the stream yields no more lines.
QList<QByteArray> drain(LineFramer& framer) {
  QList<QByteArray> lines;
  while (std::optional<QByteArray> line = framer.nextLine()) lines.append(*line);
  return lines;
}

}  // namespace

TEST(LineFramer, LineSplitOverManyReads) {
  LineFramer framer(100);
  const QByteArray text = "{\"a\":1}\n";
  QList<QByteArray> lines;
  for (char byte : text) {
    // Eight reads of one byte each; only the last, the newline, completes a line.
    framer.append(QByteArray(1, byte));
    lines += drain(framer);
  }
  EXPECT_EQ(lines, (QList<QByteArray>{"{\"a\":1}"}));
  EXPECT_EQ(framer.bufferedSize(), 0);
}

TEST(LineFramer, SeveralLinesInOneReadKeepThePartialRest) {
  LineFramer framer(100);
  framer.append("one\ntwo\n\nthr");
  // The empty line counts as a line of its own, and the three bytes of "thr" wait until "ee"
  // completes them.
  EXPECT_EQ(drain(framer), (QList<QByteArray>{"one", "two", ""}));
  EXPECT_EQ(framer.bufferedSize(), 3);
  framer.append("ee\nfo");
  EXPECT_EQ(drain(framer), (QList<QByteArray>{"three"}));
  EXPECT_EQ(framer.bufferedSize(), 2);
  EXPECT_FALSE(framer.overflowed());
}

TEST(LineFramer, LineExactlyAtTheLimitPasses) {
  LineFramer framer(5);
  // Five bytes against a limit of five: the newline does not count.
  framer.append("12345\n");
  EXPECT_EQ(drain(framer), (QList<QByteArray>{"12345"}));
  EXPECT_FALSE(framer.overflowed());
}

TEST(LineFramer, OverflowWithoutNewlineDropsTheStream) {
  LineFramer framer(5);
  framer.append("ok\n1234");
  EXPECT_EQ(drain(framer), (QList<QByteArray>{"ok"}));
  // Four bytes were waiting and now there are six, over the limit of five, so the overflow shows
  // before a newline arrives.
  framer.append("56");
  EXPECT_EQ(drain(framer), QList<QByteArray>{});
  EXPECT_TRUE(framer.overflowed());
  EXPECT_EQ(framer.bufferedSize(), 0);
  // Nothing that follows is taken for a frame.
  framer.append("\nnext\n");
  EXPECT_EQ(drain(framer), QList<QByteArray>{});
  EXPECT_EQ(framer.bufferedSize(), 0);
}

TEST(LineFramer, OverflowOfACompleteLongLine) {
  LineFramer framer(5);
  framer.append("123456\nok\n");
  // The "ok" behind the six-byte line is lost as well, though it is complete and short enough.
  EXPECT_EQ(drain(framer), QList<QByteArray>{});
  EXPECT_TRUE(framer.overflowed());
}

// After "12345\r" six bytes are buffered, yet this is no overflow, since a newline may still
// follow. The next byte decides: a newline completes the line, an "x" makes it too long.
TEST(LineFramer, CarriageReturnBeforeTheNewlineIsNotCountedAgainstTheLimit) {
  const struct {
    const char* name;
    QList<QByteArray> reads;
    bool overflows;
  } cases[] = {
      {"limit then \\r\\n", {"12345\r\n"}, false},
      {"\\r and \\n in separate reads", {"12345\r", "\n"}, false},
      {"one over the limit before \\r\\n", {"123456\r\n"}, true},
      {"\\r past the limit followed by more text", {"12345\r", "x\n"}, true},
      {"limit plus two bytes without a newline", {"12345\rx"}, true},
  };
  for (const auto& c : cases) {
    LineFramer framer(5);
    QList<QByteArray> lines;
    for (const QByteArray& read : c.reads) {
      framer.append(read);
      lines += drain(framer);
    }
    EXPECT_EQ(framer.overflowed(), c.overflows) << c.name;
    // The carriage return is only left out of the count; it stays in the line that is handed out.
    EXPECT_EQ(lines, c.overflows ? QList<QByteArray>{} : QList<QByteArray>{"12345\r"}) << c.name;
  }
}
