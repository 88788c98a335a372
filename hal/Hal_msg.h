#pragma once
// TMessages: a screen's message table. Each entry of Messages is "key|text"; handlers look
// texts up by key, exactly as stored.

#include <QStringList>

#include "vcl/Classes.h"
#include "vcl/Dialogs.h"
#include "hal/HalExport.h"

class HAL_EXPORT TMessages : public TComponent {
 public:
  explicit TMessages(TComponent* owner);

  const QStringList& Messages() const { return messages_; }
  void SetMessages(const QStringList& messages) { messages_ = messages; }

  // The text stored for the key. An unknown key raises Exception naming it.
  QString Msg(const QString& key) const;
  // Shows the key's text as a dialog and returns the pressed button (mrYes is 6).
  int ShowMsg(const QString& key, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext) const;

 private:
  QStringList messages_;
};
