#pragma once
// TNetConnection: the socket connection to the application server, with one more setting,
// ThrowException, that says who tells the user about a failed connect.
//
// - ThrowException false (the screens' setting): the connection shows the failure itself in
//   an error dialog and then ends the running operation with the silent abort (EAbort), so
//   the caller's error reporting shows nothing more: the user sees the message exactly once.
// - ThrowException true: the failure is raised as an Exception with the message, for the
//   caller to handle or report.
//
// The host's settings also say whether to speak TLS and which authorities to trust, and the
// host's services answer the server's request for a login (see THostServices::ServerLogin).
//
// Either way a failed connect raises: nothing after SetConnected(true) runs. Each failure is
// also written to the operator's log. Calls on AppServer() always raise their failures as
// Exception, whatever the setting: the screens undo their own work and re-raise them.
//
// The setting applies to connects made through this class (SetConnected, Open);
// TSocketConnection::SetConnected is not virtual, so code holding the connection as a
// TSocketConnection gets the raising behaviour.

#include "hal/HalExport.h"
#include "vcl/ScktComp.h"

class HAL_EXPORT TNetConnection : public TSocketConnection {
 public:
  explicit TNetConnection(TComponent* owner);

  bool ThrowException() const { return throwException_; }
  void SetThrowException(bool throwException) { throwException_ = throwException; }

  void SetConnected(bool connected);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  // What the user reads when they cancelled the server's login (the connect then ends with
  // the silent abort).
  static QString LoginCancelledText();

 private:
  bool throwException_ = false;
};
