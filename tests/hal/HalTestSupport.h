#pragma once
// Shared pieces of the client library's tests: a recording dialog service with scripted
// answers, and printing of Qt texts in failure messages.

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <ostream>

#include "vcl/Dialogs.h"

inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

// Records every dialog and answers with the next scripted button (mrOk when none is left).
// Installed for its lifetime.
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

  int MessageDlg(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons,
                 int helpContext) override {
    shown.append({msg, type, buttons, helpContext});
    return answers.isEmpty() ? mrOk : answers.takeFirst();
  }

  QList<Shown> shown;
  QList<int> answers;
};
