// The JSON writer: what it writes reads back as the same values, and is always valid UTF-8.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <cmath>
#include <limits>

#include "wire/JsonText.h"
#include "wire/JsonWriter.h"

using wire::json::Writer;

namespace {

// Writes values with the writer and reads them back with Qt's own JSON parser, so most checks
// compare values and leave the exact spelling free. Bytes are compared only where the spelling
// itself matters, as for whole numbers, values that are not finite and large integers. The helper
// returns the document's array, so a test has to wrap its values in one; a parse error is reported
// together with the bytes that caused it.
QJsonArray readBack(const Writer& writer) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(writer.bytes(), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << writer.bytes().data();
  return document.array();
}

}  // namespace

TEST(JsonWriter, StringsReadBackUnchanged) {
  // Besides quotes and backslashes, the cases hold control characters, a character beyond the
  // 16-bit range and a zero in the middle, behind which "meio" must not be lost.
  const QString cases[] = {
      "",
      "plain",
      "aspas \" e barra \\ e /",
      QString::fromUtf8("ação Ω €"),
      QString::fromUtf8("\xF0\x9F\x98\x80 fora do plano básico"),
      QString("controles \n\r\t\b\f") + QChar(0x01) + QChar(0x1F) + QChar(0x7F),
      QString("nulo") + QChar(0) + "meio",
  };
  for (const QString& text : cases) {
    Writer writer;
    writer.beginArray().string(text).endArray();
    // A newline ends a frame on the wire, so one inside a text has to be written as an escape.
    EXPECT_FALSE(writer.bytes().contains('\n'));
    EXPECT_EQ(readBack(writer).at(0).toString(), text) << writer.bytes().data();
    // The same text given as UTF-8, as a database hands it out, is written the same.
    Writer fromUtf8;
    fromUtf8.beginArray().stringUtf8(text.toUtf8()).endArray();
    EXPECT_EQ(fromUtf8.bytes(), writer.bytes());
  }
  // Bytes that are no UTF-8 become the replacement character.
  Writer invalid;
  // The byte FF occurs nowhere in UTF-8; the "a" in front of it has to survive.
  invalid.beginArray().stringUtf8("a\xff").endArray();
  EXPECT_EQ(readBack(invalid).at(0).toString(), QString("a") + QChar(0xFFFD));
}

TEST(JsonWriter, ALoneSurrogateBecomesTheReplacementCharacter) {
  // The first unit needs a low surrogate after it and the second a high one before it; between "a"
  // and "b" neither has its partner.
  for (const char16_t unit : {char16_t(0xD800), char16_t(0xDC00)}) {
    Writer writer;
    writer.beginArray().string(QString("a") + QChar(unit) + "b").endArray();
    // Stateless, so that a sequence cut off at the end counts as an error instead of being kept
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder.decode(writer.bytes());
    EXPECT_FALSE(decoder.hasError());
    EXPECT_EQ(readBack(writer).at(0).toString(), QString("a") + QChar(0xFFFD) + "b");
  }
}

TEST(JsonWriter, NumbersReadBackAsTheSameDouble) {
  // The literal 9007199254740993.0 is already rounded to 2^53, so that case is 2^55. The last two
  // are the largest double and the smallest one above zero.
  const double cases[] = {0,
                          -0.5,
                          150,
                          150.25,
                          0.1,
                          1.0 / 3,
                          1e22,
                          1e-7,
                          -123456.789,
                          9007199254740992.0,
                          9007199254740993.0 * 4,
                          std::numeric_limits<double>::max(),
                          std::numeric_limits<double>::denorm_min()};
  for (const double number : cases) {
    Writer writer;
    writer.beginArray().number(number).endArray();
    // Compared for equality without a tolerance, so enough digits must be written to tell
    // neighbouring doubles apart, as for 0.1 or a third.
    EXPECT_EQ(readBack(writer).at(0).toDouble(), number) << writer.bytes().data();
  }
  Writer integral;
  integral.beginArray().number(150.0).number(-7).endArray();
  // Whole numbers carry no decimal point, also when they are given as doubles.
  EXPECT_EQ(integral.bytes(), "[150,-7]");
  Writer notFinite;
  notFinite.beginArray().number(std::nan("")).number(INFINITY).endArray();
  // JSON has no spelling for NaN or infinity; null keeps the document readable.
  EXPECT_EQ(notFinite.bytes(), "[null,null]");
}

TEST(JsonWriter, NestingAndDocumentValues) {
  const QJsonObject object{{"b", QJsonArray{1, "dois", QJsonValue::Null, true}},
                           {"a", QJsonObject{{"x", 2.5}, {"y", QJsonObject{}}}},
                           {"c", QJsonArray{}}};
  Writer writer;
  // Puts a ready-made value next to an object built step by step, so the writer has to separate
  // the two itself.
  writer.beginArray().value(object).beginObject().key(QLatin1StringView("k")).null().endObject();
  writer.endArray();
  const QJsonArray read = readBack(writer);
  EXPECT_EQ(read.at(0).toObject(), object);
  EXPECT_EQ(read.at(1).toObject(), (QJsonObject{{"k", QJsonValue::Null}}));
  // Integers the document holds exactly beyond 2^53 are written digit for digit.
  EXPECT_EQ(wire::JsonText(QJsonValue(qint64(1) << 62)).bytes(), "4611686018427387904");
  EXPECT_EQ(wire::JsonText(object).toValue(), QJsonValue(object));
}

TEST(JsonWriter, PlainIsTextWithNoByteToEscapeAtAnyPlaceInTheText) {
  // Each byte value at each place of texts that end inside a word of eight and on its edge.
  for (const int length : {1, 7, 8, 9, 17}) {
    for (int place = 0; place < length; ++place) {
      for (int value = 0; value < 256; ++value) {
        QByteArray text(length, 'a');
        text[place] = char(value);
        const bool plain = value >= 0x20 && value < 0x80 && value != '"' && value != '\\';
        ASSERT_EQ(Writer::isPlain(text), plain) << "length " << length << " place " << place
                                                << " byte " << value;
      }
    }
  }
  EXPECT_TRUE(Writer::isPlain(""));
}
