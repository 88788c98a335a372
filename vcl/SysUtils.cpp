/*
 * Builds exceptions that keep UTF-8 text for what().
 */
#include "vcl/SysUtils.h"

// message_ must be declared before utf8_, which reads it.
Exception::Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

EAbort::EAbort() : Exception(QStringLiteral("Operation aborted")) {}

void Abort() {
  throw EAbort();
}
