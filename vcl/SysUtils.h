#pragma once
// Exceptions of the component layer. Every error that a user may see is an Exception with a
// message; EAbort is the silent one: error reporting shows nothing for it.

#include <QString>
#include <exception>

#include "vcl/VclExport.h"

class VCL_EXPORT Exception : public std::exception {
 public:
  explicit Exception(QString message);
  const QString& Message() const { return message_; }
  const char* what() const noexcept override { return utf8_.constData(); }

 private:
  QString message_;
  QByteArray utf8_;
};

// The silent abort: ends the running operation without any message.
class VCL_EXPORT EAbort : public Exception {
 public:
  EAbort();
};

// A text that does not convert to the value it should hold (a float field's text, say).
class VCL_EXPORT EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// Raises EAbort.
[[noreturn]] VCL_EXPORT void Abort();
