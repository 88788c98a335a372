#include "wire/JsonScan.h"

#include <algorithm>
#include <cstring>

namespace wire::json {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The UTF-16 unit of the "\uXXXX" escape at `p` (which points at the backslash), or -1.
int escapedUnit(const char* p, const char* end) {
  // The length test comes first, so an escape cut short at the end of the text is not read past.
  if (end - p < 6 || p[0] != '\\' || p[1] != 'u') return -1;
  int unit = 0;
  for (int i = 2; i < 6; ++i) {
    const int digit = hexDigit(p[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

// The length of the UTF-8 sequence of one character that begins at `p` (a byte of 0x80 or
// more), or 0 when the bytes are not one.
int utf8Length(const char* p, const char* end) {
  const auto byte = [](const char* at) { return static_cast<unsigned char>(*at); };
  const unsigned lead = byte(p);
  int length;
  char32_t character;
  char32_t smallest;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, character = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, character = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, character = lead & 0x07, smallest = 0x10000;
  } else {
    return 0;
  }
  if (end - p < length) return 0;
  for (int i = 1; i < length; ++i) {
    if ((byte(p + i) & 0xC0) != 0x80) return 0;
    character = (character << 6) | (byte(p + i) & 0x3F);
  }
  if (character < smallest || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF))
    return 0;
  return length;
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

ScanResult scan(QByteArrayView text, std::initializer_list<QLatin1StringView> members) {
  ScanResult result;
  result.members.resize(members.size());
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  int depth = 0;
  bool topIsObject = false;
  bool expectKey = false;    // the next string at depth 1 names a member
  qsizetype capturing = -1;  // which requested member's value is being read
  const char* valueStart = nullptr;
  const char* lastKey = nullptr;
  qsizetype lastKeySize = 0;

  auto finishCapture = [&](const char* stop) {
    if (capturing < 0) return;
    while (stop > valueStart && isSpace(stop[-1])) --stop;
    result.members[capturing] = QByteArrayView(valueStart, stop - valueStart);
    capturing = -1;
  };

  for (const char* p = begin; p < end; ++p) {
    const char c = *p;
    if (c == '"') {
      const char* stringStart = p + 1;
      ++p;
      while (p < end && *p != '"') {
        if (*p != '\\') {
          const unsigned char byte = static_cast<unsigned char>(*p);
          if (byte < 0x20) result.hasRawControl = true;
          if (byte < 0x80) {
            ++p;
            continue;
          }
          const int length = utf8Length(p, end);
          if (length == 0) result.hasInvalidUtf8 = true;
          p += std::max(1, length);
          continue;
        }
        if (p + 1 < end && p[1] == 'u') {
          const int unit = escapedUnit(p, end);
          if (unit >= 0xDC00 && unit <= 0xDFFF) {
            result.hasLoneSurrogate = true;
          } else if (unit >= 0xD800 && unit <= 0xDBFF) {
            const int next = escapedUnit(p + 6, end);
            if (next < 0xDC00 || next > 0xDFFF)
              result.hasLoneSurrogate = true;
            else
              p += 6;
          }
          p += 6;
        } else {
          // A lenient parser may take "\q" or a backslash before a raw line break; copied
          // as sent, such a string would not be JSON.
          if (p + 1 >= end || !std::strchr("\"\\/bfnrt", p[1]) || p[1] == '\0')
            result.hasInvalidEscape = true;
          p += 2;
        }
      }
      if (depth == 1 && topIsObject && expectKey) {
        lastKey = stringStart;
        lastKeySize = p - stringStart;
        expectKey = false;
      }
      continue;
    }
    switch (c) {
      case ':':
        if (depth == 1 && topIsObject && lastKey) {
          qsizetype index = 0;
          for (QLatin1StringView name : members) {
            if (QByteArrayView(lastKey, lastKeySize) == QByteArrayView(name.data(), name.size())) {
              capturing = index;
              valueStart = p + 1;
              while (valueStart < end && isSpace(*valueStart)) ++valueStart;
            }
            ++index;
          }
          lastKey = nullptr;
        }
        break;
      case ',':
        if (depth == 1 && topIsObject) {
          finishCapture(p);
          expectKey = true;
        }
        break;
      case '{':
      case '[':
        if (depth == 0) {
          topIsObject = c == '{';
          expectKey = topIsObject;
        }
        ++depth;
        break;
      case '}':
      case ']':
        --depth;
        if (depth == 0) finishCapture(p);
        break;
      default:
        // Outside strings, JSON text is ASCII.
        if (static_cast<unsigned char>(c) >= 0x80) result.hasInvalidUtf8 = true;
        break;
    }
  }
  return result;
}

}  // namespace wire::json
