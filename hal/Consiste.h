#pragma once
// Checks and conversions that every screen uses.

#include <QString>
#include <QVariant>

#include "hal/HalExport.h"
#include "vcl/SysUtils.h"
#include "wire/ServerResult.h"

namespace Consiste {

// What CheckResultServ raises for a result in which the server refused the operation, apart
// from the failures of getting an answer at all; the message is the server's, and so is the
// kind of refusal when the server says it (a rule, another user's change, or both).
class HAL_EXPORT EResultRefused : public Exception {
 public:
  explicit EResultRefused(const QString& message,
                          wire::RefusalKind kind = wire::RefusalKind::Unstated,
                          bool conflictToo = false)
      : Exception(message), kind_(kind), conflictToo_(conflictToo) {}
  wire::RefusalKind Kind() const { return kind_; }
  // A rule refusal whose record another user has changed as well.
  bool ConflictToo() const { return conflictToo_; }

 private:
  wire::RefusalKind kind_;
  bool conflictToo_;
};

// The code right-aligned in `width` characters, padded on the left with "0" ("1" -> "01").
// Blanks around the typed code are dropped first, so a masked edit's "7 " also becomes "07".
// A text already as wide or wider comes back without its blanks, never cut.
HAL_EXPORT QString Ajusta(const QString& text, int width);

// True when the text holds nothing but blanks (or nothing at all).
HAL_EXPORT bool EmptyString(const QString& text);

// Shows the text as an error message. With `abort` true it then ends the running operation
// with the silent abort: nothing after the call runs, enclosing handlers that re-raise do.
HAL_EXPORT void MensErro(const QString& text, bool abort);

// Reads a remote method's result. A successful result yields its data packet. A refused
// result raises: with `raise` true an EResultRefused carrying the server's message (reported
// by the caller's error handling), with `raise` false the message is shown here and the
// operation ends with the silent abort. `helpContext` goes with the message dialog.
HAL_EXPORT QVariant CheckResultServ(const QVariant& result, bool raise, int helpContext);

}  // namespace Consiste
