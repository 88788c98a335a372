#pragma once
// The message of the Exception that an action raises, for tests that compare it whole.

#include <QString>

#include "vcl/SysUtils.h"

template <class Action>
QString RaisedMessage(Action action) {
  try {
    action();
  } catch (const Exception& error) {
    return error.Message();
  }
  return QStringLiteral("(no exception)");
}
