#pragma once
// A dialog service for tests: records every message dialog and answers with the next scripted
// button (mrOk when none is left), so that no test waits for a person. Installed for its
// lifetime.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "vcl/Dialogs.h"

class RecordingDialogs : public TDialogService {
 public:
  struct Shown {
    QString text;
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    int helpContext;
  };

  RecordingDialogs() { SetDialogService(this); }
  ~RecordingDialogs() override { SetDialogService(nullptr); }
  RecordingDialogs(const RecordingDialogs&) = delete;
  RecordingDialogs& operator=(const RecordingDialogs&) = delete;

  int MessageDlg(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons,
                 int helpContext) override {
    shown.append({msg, type, buttons, helpContext});
    if (onShow) onShow();
    return answers.isEmpty() ? mrOk : answers.takeFirst();
  }

  // The texts of the dialogs shown, in order.
  QStringList Texts() const {
    QStringList texts;
    for (const Shown& each : shown) texts.append(each.text);
    return texts;
  }
  // The types of the dialogs shown, in order.
  QList<TMsgDlgType> Types() const {
    QList<TMsgDlgType> types;
    for (const Shown& each : shown) types.append(each.type);
    return types;
  }

  QList<Shown> shown;
  QList<int> answers;
  // Runs while a dialog "is shown", before its answer is returned.
  std::function<void()> onShow;
};
