/*
 * Looks up message texts by key in a list of strings and shows them as dialogs.
 */
#include "hal/Hal_msg.h"

#include "vcl/SysUtils.h"

TMessages::TMessages(TComponent* owner) : TComponent(owner) {}

QString TMessages::Msg(const QString& key) const {
  for (const QString& entry : messages_) {
    // Only the first bar separates: "K|a|b" yields "a|b". Entries without a bar are skipped, and
    // the first of duplicate keys wins.
    const qsizetype bar = entry.indexOf(QLatin1Char('|'));
    if (bar >= 0 && QStringView(entry).left(bar) == key) return entry.mid(bar + 1);
  }
  throw Exception(
      QStringLiteral("Mensagem \"%1\" não encontrada na tabela de mensagens.").arg(key));
}

int TMessages::ShowMsg(const QString& key, TMsgDlgType type, TMsgDlgButtons buttons,
                       int helpContext) const {
  return MessageDlg(Msg(key), type, buttons, helpContext);
}
