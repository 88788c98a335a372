#include "wire/JsonWriter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace wire::json {

namespace {

constexpr double kMaxExactInteger = 9007199254740992.0;  // 2^53
constexpr char kHex[] = "0123456789abcdef";

// Writes one ASCII character at `p`, escaped where JSON needs it; returns the end.
char* writeAscii(char* p, char c) {
  // Only ASCII comes in here, so c is not negative whether or not char is signed.
  if (c >= 0x20 && c != '"' && c != '\\') {
    *p++ = c;
    return p;
  }
  *p++ = '\\';
  switch (c) {
    case '"':
      *p++ = '"';
      break;
    case '\\':
      *p++ = '\\';
      break;
    case '\b':
      *p++ = 'b';
      break;
    case '\f':
      *p++ = 'f';
      break;
    case '\n':
      *p++ = 'n';
      break;
    case '\r':
      *p++ = 'r';
      break;
    case '\t':
      *p++ = 't';
      break;
    default:
      *p++ = 'u';
      *p++ = '0';
      *p++ = '0';
      *p++ = kHex[c >> 4];
      *p++ = kHex[c & 0xF];
  }
  return p;
}

// Writes the escaped UTF-8 form of one UTF-16 unit sequence at `p`; returns the end. A lone
// surrogate cannot be written as UTF-8 and becomes U+FFFD, so the output is always valid.
char* writeEscaped(char* p, QStringView text) {
  const char16_t* s = text.utf16();
  const char16_t* end = s + text.size();
  while (s < end) {
    char32_t c = *s++;
    if (c < 0x80) {
      p = writeAscii(p, static_cast<char>(c));
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
      // A pair is joined into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600,
      // written as four bytes.
      if (c <= 0xDBFF && s < end && *s >= 0xDC00 && *s <= 0xDFFF)
        c = 0x10000 + ((c - 0xD800) << 10) + (*s++ - 0xDC00);
      else
        c = 0xFFFD;
    }
    if (c < 0x800) {
      *p++ = static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      *p++ = static_cast<char>(0xE0 | (c >> 12));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
      *p++ = static_cast<char>(0xF0 | (c >> 18));
      *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return p;
}

}  // namespace

Writer::Writer(qsizetype reserve) {
  out_.reserve(reserve);
}

void Writer::separate() {
  if (needsComma_) out_.append(',');
  needsComma_ = true;
}

Writer& Writer::beginObject() {
  separate();
  out_.append('{');
  needsComma_ = false;
  return *this;
}

Writer& Writer::endObject() {
  out_.append('}');
  needsComma_ = true;
  return *this;
}

Writer& Writer::beginArray() {
  separate();
  out_.append('[');
  needsComma_ = false;
  return *this;
}

Writer& Writer::endArray() {
  out_.append(']');
  needsComma_ = true;
  return *this;
}

Writer& Writer::key(QLatin1StringView name) {
  separate();
  out_.append('"').append(name.data(), name.size()).append("\":", 2);
  // With the flag cleared, the member's value follows its colon without a comma.
  needsComma_ = false;
  return *this;
}

Writer& Writer::null() {
  separate();
  out_.append("null", 4);
  return *this;
}

Writer& Writer::boolean(bool value) {
  separate();
  if (value)
    out_.append("true", 4);
  else
    out_.append("false", 5);
  return *this;
}

Writer& Writer::number(double value) {
  // null() places its own comma, as integer() does below, so both are called before separate().
  if (!std::isfinite(value)) return null();
  if (value == std::floor(value) && std::abs(value) <= kMaxExactInteger)
    return integer(static_cast<qint64>(value));
  separate();
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, result.ptr - buffer);
  return *this;
}

Writer& Writer::integer(qint64 value) {
  separate();
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, result.ptr - buffer);
  return *this;
}

Writer& Writer::string(QStringView text) {
  separate();
  appendString(text);
  return *this;
}

void Writer::appendString(QStringView text) {
  // Worst case per UTF-16 unit: six bytes for an escaped control character.
  const qsizetype start = out_.size();
  // Other units need less: at most three bytes each, or four for a surrogate pair. The 2 is for
  // the quotes.
  out_.resize(start + text.size() * 6 + 2);
  char* p = out_.data() + start;
  *p++ = '"';
  p = writeEscaped(p, text);
  *p++ = '"';
  out_.truncate(p - out_.constData());
}

bool Writer::isPlain(QByteArrayView text) {
  // Eight bytes at a time: a word holds a special byte when one is at or above 0x80, below
  // 0x20, or equal to a quote or a backslash (a byte below 1 after xor with it).
  constexpr quint64 kOnes = 0x0101010101010101;
  constexpr quint64 kHighs = kOnes * 0x80;
  const auto anyBelow = [](quint64 word, quint64 n) { return (word - kOnes * n) & ~word & kHighs; };
  const char* p = text.data();
  qsizetype left = text.size();
  quint64 special = 0;
  for (; left >= 8; p += 8, left -= 8) {
    quint64 word;
    std::memcpy(&word, p, sizeof word);
    special |= (word & kHighs) | anyBelow(word, 0x20) | anyBelow(word ^ (kOnes * '"'), 1) |
               anyBelow(word ^ (kOnes * '\\'), 1);
  }
  for (; left > 0; ++p, --left) {
    const auto byte = static_cast<unsigned char>(*p);
    special |= (byte < 0x20) | (byte >= 0x80) | (byte == '"') | (byte == '\\');
  }
  return special == 0;
}

Writer& Writer::plainString(QByteArrayView text) {
  separate();
  const qsizetype start = out_.size();
  out_.resize(start + text.size() + 2);
  char* p = out_.data() + start;
  *p++ = '"';
  if (!text.isEmpty()) std::memcpy(p, text.data(), size_t(text.size()));
  p[text.size()] = '"';
  return *this;
}

Writer& Writer::stringUtf8(QByteArrayView utf8) {
  if (isPlain(utf8)) return plainString(utf8);
  const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  if (!std::all_of(utf8.begin(), utf8.end(), ascii)) return string(QString::fromUtf8(utf8));
  separate();
  // Worst case per byte: six bytes for an escaped control character.
  const qsizetype start = out_.size();
  out_.resize(start + utf8.size() * 6 + 2);
  char* p = out_.data() + start;
  *p++ = '"';
  for (const char c : utf8) p = writeAscii(p, c);
  *p++ = '"';
  out_.truncate(p - out_.constData());
  return *this;
}

Writer& Writer::string(QLatin1StringView text) {
  return string(QString(text));
}

Writer& Writer::opening(QByteArrayView json) {
  separate();
  out_.append(json);
  needsComma_ = false;
  return *this;
}

// The flag cannot be told from the size alone, so the caller gives it: [1,2 cut to size 2 with
// true and followed by 3 gives [1,3 while size 1 with false gives [3.
void Writer::truncate(qsizetype size, bool afterValue) {
  out_.truncate(size);
  needsComma_ = afterValue;
}

Writer& Writer::value(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::Bool:
      return boolean(value.toBool());
    case QJsonValue::Double: {
      // Integers the document holds exactly (beyond 2^53 too) are written digit for digit.
      const double number = value.toDouble();
      if (number == std::floor(number) && std::abs(number) < 9.2e18)
        return integer(value.toInteger());
      return this->number(number);
    }
    case QJsonValue::String:
      return string(value.toString());
    case QJsonValue::Array: {
      beginArray();
      for (const QJsonValue& item : value.toArray()) this->value(item);
      return endArray();
    }
    case QJsonValue::Object: {
      const QJsonObject object = value.toObject();
      beginObject();
      for (auto it = object.begin(); it != object.end(); ++it) {
        // Names here can hold any text, so they are escaped, unlike those given to key().
        separate();
        appendString(it.key());
        out_.append(':');
        needsComma_ = false;
        this->value(it.value());
      }
      return endObject();
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
      break;
  }
  return null();
}

Writer& Writer::raw(QByteArrayView json) {
  separate();
  out_.append(json);
  return *this;
}

}  // namespace wire::json
