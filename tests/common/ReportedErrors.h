#pragma once
// Errors that reach the application's error reporting from the event loop, kept for a test.

#include <QString>
#include <QStringList>
#include <exception>

#include "vcl/Forms.h"
#include "vcl/SysUtils.h"

// Makes the application object append the message of every error it reports to `reported`.
inline void RecordReportedErrors(QStringList& reported) {
  Application->OnException = [&reported](const std::exception& error) {
    const auto* vclError = dynamic_cast<const Exception*>(&error);
    reported.append(vclError ? vclError->Message() : QString::fromUtf8(error.what()));
  };
}
