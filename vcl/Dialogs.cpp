/*
 * Shows message dialogs and translates the button pressed into an mr constant. MessageDlg hands
 * the request to the installed service, or to a Qt message box service built for that one call;
 * ShowMessage takes the same path, so an installed service receives it too. The service is held by
 * a bare pointer and must outlive its installation.
 */
#include "vcl/Dialogs.h"

#include <QMessageBox>
#include <QPushButton>
#include <utility>

#include "vcl/Forms.h"

namespace {

TDialogService* installedService = nullptr;

// The dialogs of the real platform: modal Qt message boxes.
class TQtDialogService : public TDialogService {
 public:
  int MessageDlg(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons,
                 int /*helpContext*/) override {
    // Without an application object the box simply has no parent.
    QWidget* parent = Application ? Application->MainWindow() : nullptr;
    QMessageBox box(Icon(type), Title(type), msg, QMessageBox::NoButton, parent);
    static const std::pair<TMsgDlgBtn, QMessageBox::StandardButton> kButtons[] = {
        {mbYes, QMessageBox::Yes},      {mbNo, QMessageBox::No},
        {mbOK, QMessageBox::Ok},        {mbCancel, QMessageBox::Cancel},
        {mbAbort, QMessageBox::Abort},  {mbRetry, QMessageBox::Retry},
        {mbIgnore, QMessageBox::Ignore}};
    QMessageBox::StandardButtons standard;
    // Each flag asked for adds its Qt counterpart: mbYes | mbNo gives the Yes and No buttons.
    for (const auto& [button, qtButton] : kButtons)
      if (buttons.testFlag(button)) standard |= qtButton;
    // With no button requested, OK is added so that there is one to close the box with.
    if (!standard) standard = QMessageBox::Ok;
    box.setStandardButtons(standard);
    // Yes becomes the default button whenever it is offered, whatever the dialog type.
    if (standard & QMessageBox::Yes) box.setDefaultButton(QMessageBox::Yes);
    switch (box.exec()) {
      case QMessageBox::Yes:
        return mrYes;
      case QMessageBox::No:
        return mrNo;
      case QMessageBox::Ok:
        return mrOk;
      case QMessageBox::Cancel:
        return mrCancel;
      case QMessageBox::Abort:
        return mrAbort;
      case QMessageBox::Retry:
        return mrRetry;
      case QMessageBox::Ignore:
        return mrIgnore;
      default:
        // Any other result counts as a cancel if Cancel was on offer, otherwise as no answer.
        return standard & QMessageBox::Cancel ? mrCancel : mrNone;
    }
  }

 private:
  static QMessageBox::Icon Icon(TMsgDlgType type) {
    switch (type) {
      case mtWarning:
        return QMessageBox::Warning;
      case mtError:
        return QMessageBox::Critical;
      case mtInformation:
        return QMessageBox::Information;
      case mtConfirmation:
        return QMessageBox::Question;
      default:
        return QMessageBox::NoIcon;
    }
  }
  static QString Title(TMsgDlgType type) {
    switch (type) {
      case mtWarning:
        return QStringLiteral("Aviso");
      case mtError:
        return QStringLiteral("Erro");
      case mtInformation:
        return QStringLiteral("Informação");
      case mtConfirmation:
        return QStringLiteral("Confirmação");
      default:
        // mtCustom has no title of its own and takes the application's, or none if there is no
        // application.
        return Application ? Application->Title() : QString();
    }
  }
};

}  // namespace

TDialogService::~TDialogService() = default;

void SetDialogService(TDialogService* service) {
  installedService = service;
}

int MessageDlg(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext) {
  if (installedService) return installedService->MessageDlg(msg, type, buttons, helpContext);
  TQtDialogService real;
  return real.MessageDlg(msg, type, buttons, helpContext);
}

// mtCustom means no icon and the application's title; the result is dropped because OK is the one
// button.
void ShowMessage(const QString& msg) {
  MessageDlg(msg, mtCustom, mbOK, 0);
}
