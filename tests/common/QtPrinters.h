#pragma once
// Readable test failure messages for Qt values.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& texts, std::ostream* out) {
  *out << '[' << texts.join(QStringLiteral(", ")).toStdString() << ']';
}

inline void PrintTo(const QVariant& value, std::ostream* out) {
  if (value.isNull())
    *out << "null";
  else
    *out << value.typeName() << ' ' << value.toString().toStdString();
}
