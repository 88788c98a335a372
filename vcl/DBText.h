#pragma once
// Text lengths as columns count them: in characters, so that a character outside the basic
// plane (a surrogate pair) counts once and is never cut in half.

#include <QString>

inline qsizetype CharacterCount(const QString& text) {
  qsizetype count = 0;
  for (qsizetype i = 0; i < text.size(); ++i)
    if (!text.at(i).isLowSurrogate() || i == 0 || !text.at(i - 1).isHighSurrogate()) ++count;
  return count;
}

// The first `limit` characters of the text.
inline QString LeftCharacters(const QString& text, qsizetype limit) {
  qsizetype count = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const bool continuesPair =
        text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate();
    if (continuesPair) continue;
    if (count == limit) return text.left(i);
    ++count;
  }
  return text;
}
