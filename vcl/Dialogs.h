#pragma once
// Message dialogs. Every dialog goes through the installed dialog service; with none
// installed the real ones show: modal Qt message boxes with standard buttons (so that the
// host's translations give them their Portuguese texts), over the application's main window.

#include <QFlags>
#include <QString>

#include "vcl/VclExport.h"

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn {
  mbYes = 0x1,
  mbNo = 0x2,
  mbOK = 0x4,
  mbCancel = 0x8,
  mbAbort = 0x10,
  mbRetry = 0x20,
  mbIgnore = 0x40
};
using TMsgDlgButtons = QFlags<TMsgDlgBtn>;
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgDlgButtons)

// The button a dialog was closed with.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

// Shows a dialog and returns the button pressed.
class VCL_EXPORT TDialogService {
 public:
  virtual ~TDialogService();
  virtual int MessageDlg(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons,
                         int helpContext) = 0;
};

// Installs the service (not owned); nullptr puts the real dialogs back.
VCL_EXPORT void SetDialogService(TDialogService* service);

// Shows the message with the buttons given and returns the button pressed (mrYes, ...).
VCL_EXPORT int MessageDlg(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons,
                          int helpContext);
// Shows the message with an OK button.
VCL_EXPORT void ShowMessage(const QString& msg);
